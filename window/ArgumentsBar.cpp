/*
 * Takes the arguments for a run in a bar with a text field and a hint beside it. Open fills the
 * field; Enter or Shift+Enter there comes back as a message, and text that splits without error
 * goes on to the window.
 */
#include "ArgumentsBar.h"

#include <string>
#include <vector>

#include <Message.h>
#include <StringView.h>
#include <Window.h>

#include <RunArguments.h>

#include "BarField.h"
#include "ScrivletMessages.h"

namespace {

enum {
	kGo = 'abGo',
};

const char kHint[] = "Blanks part them; quotes keep them: \"two words\" is one.";

}  // namespace

ArgumentsBar::ArgumentsBar(float width, float bottom, BTextView* text, BView* text_scroller)
	:
	TextBar(kHeight, width, bottom, "arguments_bar", text, text_scroller)
{
	// Just over half the width, but at least 200: a width of 300 gives 200, not 165.
	float field_right = width * 0.55f < 200 ? 200 : width * 0.55f;
	field = new BarField(BRect(2, 2, field_right, 19), "arguments", "Arguments:",
		new BMessage(kGo), this);
	field->SetResizingMode(B_FOLLOW_LEFT | B_FOLLOW_TOP);
	field->SetDivider(70);
	field->SetTarget(this);
	AddChild(field);
	hint_view = new BStringView(BRect(field_right + 6, 2, width - 2, 19), "arguments_hint",
		kHint, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	AddChild(hint_view);
}

void ArgumentsBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kGo:
		case kBarFieldShiftEnter: {
			std::vector<std::string> words;
			std::string error;
			// Split only checks the text here: words is dropped and the field's text is sent on as
			// typed.
			if (!RunArguments::Split(field->Text(), &words, &error)) {
				hint_view->SetText(error.c_str());
				break;
			}
			BMessage given(MSG_ARGUMENTS_GIVEN);
			given.AddString("arguments", field->Text());
			Close();
			if (Window() != nullptr)
				Window()->PostMessage(&given);
			break;
		}
		case kBarFieldEscape:
			Close();
			break;
		default:
			TextBar::MessageReceived(message);
			break;
	}
}

void ArgumentsBar::Open(const char* arguments)
{
	Reveal();
	// An earlier failed split may have left its error here.
	hint_view->SetText(kHint);
	field->SetText(arguments != nullptr ? arguments : "");
	field->MakeFocus(true);
	BMessage select_all(B_SELECT_ALL);
	field->MessageReceived(&select_all);
}

