/*
 * Filters what is typed down to digits, then turns the script line number into the text view's
 * zero-based line index, moves the caret there and closes the bar.
 */
#include "GoToLineBar.h"

#include <cstdlib>
#include <string>

#include <Message.h>
#include <StringView.h>
#include <TextView.h>

#include "BarField.h"

namespace {

enum {
	kGo = 'glGo',
	kTyped = 'glTy',
};

// More digits than any text has lines.
const size_t kMostDigits = 9;

}  // namespace

GoToLineBar::GoToLineBar(float width, float bottom, BTextView* text, BView* text_scroller)
	:
	TextBar(kHeight, width, bottom, "line_bar", text, text_scroller)
{
	line_field = new BarField(BRect(2, 2, 150, 19), "line", "Go to line:", new BMessage(kGo),
		this);
	line_field->SetResizingMode(B_FOLLOW_LEFT | B_FOLLOW_TOP);
	line_field->SetDivider(70);
	line_field->SetTarget(this);
	line_field->SetModificationMessage(new BMessage(kTyped));
	AddChild(line_field);
	hint_view = new BStringView(BRect(156, 2, width - 2, 19), "line_hint",
		"The \"#!\" line is line 1.", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	AddChild(hint_view);
}

void GoToLineBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kTyped: {
			// Only digits go in: anything else typed or pasted is taken out again.
			std::string typed = line_field->Text();
			std::string digits;
			// At most nine digits are kept, so the number fits a 32-bit long; "12x3" becomes
			// "123". The field is set only when something was dropped, so a further kTyped caused
			// by that finds nothing left to change.
			for (char c : typed) {
				if (c >= '0' && c <= '9' && digits.size() < kMostDigits)
					digits += c;
			}
			if (digits != typed)
				line_field->SetText(digits.c_str());
			break;
		}
		case kGo: {
			const char* typed = line_field->Text();
			if (typed[0] == '\0')
				break;
			GoTo(strtol(typed, nullptr, 10));
			Close();
			break;
		}
		case kBarFieldEscape:
			Close();
			break;
		case kBarFieldShiftEnter: {
			BMessage go(kGo);
			MessageReceived(&go);
			break;
		}
		default:
			TextBar::MessageReceived(message);
			break;
	}
}

void GoToLineBar::Open()
{
	Reveal();
	line_field->MakeFocus(true);
	BMessage select_all(B_SELECT_ALL);
	line_field->MessageReceived(&select_all);
}

void GoToLineBar::GoTo(long line)
{
	long index = line - 2;
	long last = text_->CountLines() - 1;
	if (index > last)
		index = last;
	if (index < 0)
		index = 0;
	text_->GoToLine(static_cast<int32>(index));
	text_->ScrollToSelection();
}
