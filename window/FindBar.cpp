#include "FindBar.h"

#include <Button.h>
#include <CheckBox.h>
#include <Message.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <Window.h>

#include "BarField.h"

namespace {

enum {
	kFindNext = 'fbNx',
	kFindPrevious = 'fbPv',
	kReplaceOne = 'fbRp',
	kReplaceEvery = 'fbRA',
	kOptionChanged = 'fbOp',
};

// The longest selection taken over as the text to find.
const int32 kLongestPattern = 1000;

}  // namespace

FindBar::FindBar(float width, float bottom, BTextView* text, BView* text_scroller)
	:
	BBox(BRect(0, bottom - kHeight, width, bottom), "find_bar",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_FRAME_EVENTS, B_PLAIN_BORDER),
	text_(text),
	scroller_(text_scroller)
{
	float W = width;
	float y = 2;
	find_field = new BarField(BRect(2, y, W - 150, y + 17), "find", "Find:",
		new BMessage(kFindNext), this);
	find_field->SetDivider(52);
	find_field->SetTarget(this);
	AddChild(find_field);
	BButton* next = new BButton(BRect(W - 146, y, W - 76, y + 18), "next", "Next",
		new BMessage(kFindNext), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
	BButton* previous = new BButton(BRect(W - 72, y, W - 2, y + 18), "previous", "Previous",
		new BMessage(kFindPrevious), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
	next->SetTarget(this);
	previous->SetTarget(this);
	AddChild(next);
	AddChild(previous);

	y = 22;
	replace_field = new BarField(BRect(2, y, W - 150, y + 17), "replace", "Replace:",
		new BMessage(kReplaceOne), this);
	replace_field->SetDivider(52);
	replace_field->SetTarget(this);
	AddChild(replace_field);
	BButton* replace = new BButton(BRect(W - 146, y, W - 76, y + 18), "replace_one", "Replace",
		new BMessage(kReplaceOne), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
	BButton* all = new BButton(BRect(W - 72, y, W - 2, y + 18), "replace_all", "Replace All",
		new BMessage(kReplaceEvery), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
	replace->SetTarget(this);
	all->SetTarget(this);
	AddChild(replace);
	AddChild(all);

	y = 42;
	match_case_box = new BCheckBox(BRect(2, y, 88, y + 16), "case", "Match case",
		new BMessage(kOptionChanged));
	whole_word_box = new BCheckBox(BRect(90, y, 180, y + 16), "word", "Whole word",
		new BMessage(kOptionChanged));
	wrap_box = new BCheckBox(BRect(182, y, 276, y + 16), "wrap", "Wrap around",
		new BMessage(kOptionChanged));
	wrap_box->SetValue(B_CONTROL_ON);
	for (BCheckBox* box : {match_case_box, whole_word_box, wrap_box}) {
		box->SetTarget(this);
		AddChild(box);
	}
	status_view = new BStringView(BRect(280, y, W - 2, y + 16), "find_status", "",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	AddChild(status_view);
}

void FindBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kFindNext:
			Find(true);
			break;
		case kFindPrevious:
			Find(false);
			break;
		case kReplaceOne:
			Replace();
			break;
		case kReplaceEvery:
			ReplaceAll();
			break;
		case kOptionChanged:
			SetStatus("");
			break;
		case kBarFieldShiftEnter:
			Find(false);
			break;
		case kBarFieldEscape:
			Close();
			break;
		default:
			BBox::MessageReceived(message);
			break;
	}
}

void FindBar::Open(bool replace)
{
	int32 start, end;
	text_->GetSelection(&start, &end);
	if (end > start && end - start <= kLongestPattern) {
		std::string selected(text_->Text() + start, static_cast<size_t>(end - start));
		if (selected.find('\n') == std::string::npos)
			find_field->SetText(selected.c_str());
	}
	if (IsHidden()) {
		// The bar takes the bottom of the text's room.
		BRect room = scroller_->Frame();
		scroller_->ResizeBy(0, -kHeight - 1);
		MoveTo(room.left, room.bottom - kHeight);
		ResizeTo(room.Width(), kHeight);
		Show();
	}
	SetStatus("");
	BTextControl* field = replace && find_field->Text()[0] != '\0' ? replace_field : find_field;
	field->MakeFocus(true);
	BMessage select_all(B_SELECT_ALL);
	field->MessageReceived(&select_all);
}

void FindBar::Close()
{
	if (!IsHidden()) {
		Hide();
		scroller_->ResizeBy(0, kHeight + 1);
	}
	text_->MakeFocus(true);
}

SearchOptions FindBar::Options() const
{
	SearchOptions options;
	options.match_case = match_case_box->Value() == B_CONTROL_ON;
	options.whole_word = whole_word_box->Value() == B_CONTROL_ON;
	options.wrap_around = wrap_box->Value() == B_CONTROL_ON;
	return options;
}

std::string FindBar::Pattern() const
{
	return find_field->Text();
}

const char* FindBar::Status() const
{
	return status_view->Text();
}

void FindBar::SetStatus(const std::string& text)
{
	if (text != status_view->Text())
		status_view->SetText(text.c_str());
}

bool FindBar::Find(bool forward)
{
	std::string pattern = Pattern();
	if (pattern.empty()) {
		if (IsHidden())
			Open(false);
		SetStatus("Type the text to find.");
		return false;
	}
	int32 start, end;
	text_->GetSelection(&start, &end);
	SearchMatch match;
	const char* text = text_->Text();
	size_t length = static_cast<size_t>(text_->TextLength());
	if (!FindText(text, length, pattern, static_cast<size_t>(forward ? end : start), forward,
			Options(), &match)) {
		SetStatus("Not found.");
		return false;
	}
	text_->Select(static_cast<int32>(match.start), static_cast<int32>(match.end));
	text_->ScrollToSelection();
	SetStatus(match.wrapped ? (forward ? "Went on from the start." : "Went on from the end.")
		: "");
	return true;
}

void FindBar::Replace()
{
	std::string pattern = Pattern();
	int32 start, end;
	text_->GetSelection(&start, &end);
	if (!pattern.empty() && IsMatch(text_->Text(), static_cast<size_t>(text_->TextLength()),
			pattern, static_cast<size_t>(start), static_cast<size_t>(end), Options())) {
		std::string replacement = replace_field->Text();
		text_->Replace(start, end, replacement.data(), static_cast<int32>(replacement.size()));
	}
	Find(true);
}

size_t FindBar::ReplaceAll()
{
	std::string pattern = Pattern();
	if (pattern.empty()) {
		SetStatus("Type the text to find.");
		return 0;
	}
	std::string replacement = replace_field->Text();
	std::string replaced;
	size_t first = 0, last = 0;
	size_t count = ReplaceAllText(text_->Text(), static_cast<size_t>(text_->TextLength()),
		pattern, replacement, Options(), &replaced, &first, &last);
	if (count == 0) {
		SetStatus("Not found.");
		return 0;
	}
	text_->Replace(static_cast<int32>(first), static_cast<int32>(last), replaced.data(),
		static_cast<int32>(replaced.size()));
	text_->ScrollToSelection();
	SetStatus(count == 1 ? std::string("Replaced 1 match.")
		: "Replaced " + std::to_string(count) + " matches.");
	return count;
}
