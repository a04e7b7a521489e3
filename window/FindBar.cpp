/*
 * Buttons, fields and check boxes send their messages to the bar, where MessageReceived turns them
 * into a search, a replacement or a close. No search state is kept between calls: pattern and
 * options are read from the controls each time, and Find and Replace start from the text view's
 * selection. Find leaves its match as the new selection, which is what a following Replace works
 * on. The matching itself is done by FindText, ReplacementFor and ReplaceAllText, on byte offsets
 * into the text.
 */
#include "FindBar.h"

#include <algorithm>
#include <cstring>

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

// A button and a field's own message share a code where they do the same: kFindNext serves Next
// and the find field, kReplaceOne serves Replace and the replace field.
enum {
	kFindNext = 'fbNx',
	kFindPrevious = 'fbPv',
	kReplaceOne = 'fbRp',
	kReplaceEvery = 'fbRA',
	kOptionChanged = 'fbOp',
};

// The longest selection taken over as the text to find.
const int32 kLongestPattern = 1000;

// The bar's buttons and check boxes hand Escape to the bar, as its fields do.
template <class Control>
class BarControl : public Control {
public:
	using Control::Control;
	// Keys other than Escape reach the control itself, so Space still presses a button or switches
	// a box. Handing Escape to Parent() relies on the control being a direct child of the bar.
	void KeyDown(const char* bytes, int32 num_bytes) override
	{
		if (num_bytes > 0 && bytes[0] == B_ESCAPE && this->Parent() != nullptr)
			this->Parent()->KeyDown(bytes, num_bytes);
		else
			Control::KeyDown(bytes, num_bytes);
	}
};
typedef BarControl<BButton> BarButton;
typedef BarControl<BCheckBox> BarCheckBox;

}  // namespace

// The rectangles given to the fields and buttons are only a first place: Layout, called last,
// moves them and so needs all of them made by then. It does not move the check boxes or the status
// line.
FindBar::FindBar(float width, float bottom, BTextView* text, BView* text_scroller)
	:
	TextBar(kHeight, width, bottom, "find_bar", text, text_scroller)
{
	find_field = new BarField(BRect(2, 2, 100, 19), "find", "Find:", new BMessage(kFindNext),
		this);
	replace_field = new BarField(BRect(2, 22, 100, 39), "replace", "Replace:",
		new BMessage(kReplaceOne), this);
	for (BTextControl* field : {find_field, replace_field}) {
		field->SetResizingMode(B_FOLLOW_LEFT | B_FOLLOW_TOP);
		field->SetDivider(52);
		field->SetTarget(this);
	}
	next_button = new BarButton(BRect(0, 2, 40, 20), "next", "Next", new BMessage(kFindNext));
	previous_button = new BarButton(BRect(0, 2, 40, 20), "previous", "Previous",
		new BMessage(kFindPrevious));
	replace_button = new BarButton(BRect(0, 22, 40, 40), "replace_one", "Replace",
		new BMessage(kReplaceOne));
	replace_all_button = new BarButton(BRect(0, 22, 40, 40), "replace_all", "Replace All",
		new BMessage(kReplaceEvery));
	// The order of the keyboard: the two fields, then the buttons, then the options.
	AddChild(find_field);
	AddChild(replace_field);
	AddChild(next_button);
	AddChild(previous_button);
	AddChild(replace_button);
	AddChild(replace_all_button);
	for (BButton* button : {next_button, previous_button, replace_button, replace_all_button})
		button->SetTarget(this);

	float y = 42;
	match_case_box = new BarCheckBox(BRect(2, y, 88, y + 16), "case", "Match case",
		new BMessage(kOptionChanged));
	whole_word_box = new BarCheckBox(BRect(90, y, 180, y + 16), "word", "Whole word",
		new BMessage(kOptionChanged));
	wrap_box = new BarCheckBox(BRect(182, y, 276, y + 16), "wrap", "Wrap around",
		new BMessage(kOptionChanged));
	regex_box = new BarCheckBox(BRect(278, y, 410, y + 16), "regex", "Regular expression",
		new BMessage(kOptionChanged));
	wrap_box->SetValue(B_CONTROL_ON);
	for (BCheckBox* box : {match_case_box, whole_word_box, wrap_box, regex_box}) {
		box->SetTarget(this);
		AddChild(box);
	}
	status_view = new BStringView(BRect(414, y, width - 2, y + 16), "find_status", "",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	AddChild(status_view);
	Layout(width);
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
		// Each search reads the options afresh, so a change needs nothing here but dropping the
		// message about a search made with the old ones.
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
			TextBar::MessageReceived(message);
			break;
	}
}

void FindBar::KeyDown(const char* bytes, int32 num_bytes)
{
	if (num_bytes > 0 && bytes[0] == B_ESCAPE)
		Close();
	else
		TextBar::KeyDown(bytes, num_bytes);
}

void FindBar::FrameResized(float width, float height)
{
	TextBar::FrameResized(width, height);
	Layout(width);
}

// Two buttons of equal width end each row, 2 pixels apart and 2 from the right edge, and the field
// takes what is left. At a width of 300 a button gets (300 - 180) / 2 = 60 pixels, so the labels
// are short; the buttons start at 298 - 120 - 2 = 176 and the field is 172 wide.
void FindBar::Layout(float width)
{
	// 76 pixels a button when there is room; 44 at the least, with short labels.
	float button = std::max(44.0f, std::min(76.0f, (width - 180) / 2));
	bool narrow = button < 66;
	float right = width - 2;
	float first = right - 2 * button - 2;
	const float rows[] = {2, 22};
	BButton* buttons[2][2] = {{next_button, previous_button}, {replace_button, replace_all_button}};
	const char* labels[2][2][2] = {{{"Next", "Next"}, {"Previous", "Prev"}},
		{{"Replace", "Repl."}, {"Replace All", "All"}}};
	BTextControl* fields[] = {find_field, replace_field};
	for (int row = 0; row < 2; row++) {
		fields[row]->MoveTo(2, rows[row]);
		fields[row]->ResizeTo(std::max(60.0f, first - 4), 17);
		for (int i = 0; i < 2; i++) {
			buttons[row][i]->MoveTo(first + i * (button + 2), rows[row]);
			buttons[row][i]->ResizeTo(button, 18);
			const char* label = labels[row][i][narrow ? 1 : 0];
			if (strcmp(buttons[row][i]->Label(), label) != 0)
				buttons[row][i]->SetLabel(label);
		}
	}
}

void FindBar::Open(bool replace)
{
	int32 start, end;
	text_->GetSelection(&start, &end);
	// A selection that is empty, longer than 1000 bytes or spread over several lines leaves the
	// former pattern in the field.
	if (end > start && end - start <= kLongestPattern) {
		std::string selected(text_->Text() + start, static_cast<size_t>(end - start));
		if (selected.find('\n') == std::string::npos)
			find_field->SetText(selected.c_str());
	}
	Reveal();
	SetStatus("");
	BTextControl* field = replace && find_field->Text()[0] != '\0' ? replace_field : find_field;
	field->MakeFocus(true);
	BMessage select_all(B_SELECT_ALL);
	field->MessageReceived(&select_all);
}

SearchOptions FindBar::Options() const
{
	SearchOptions options;
	options.match_case = match_case_box->Value() == B_CONTROL_ON;
	options.whole_word = whole_word_box->Value() == B_CONTROL_ON;
	options.wrap_around = wrap_box->Value() == B_CONTROL_ON;
	options.regex = regex_box->Value() == B_CONTROL_ON;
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
		// Open clears the status line, so the hint has to be set after it.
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
	// Forward starts at the selection's end and backward at its start, so a repeated search steps
	// past the match it selected before: with bytes 3 to 5 selected, forward goes on from 5 and
	// backward from 3.
	if (!FindText(text, length, pattern, static_cast<size_t>(forward ? end : start), forward,
			Options(), &match)) {
		// Said in the bar, shown for it if need be; the keyboard stays where it is.
		Reveal();
		SetStatus(match.error.empty() ? std::string("Not found.") : match.error);
		return false;
	}
	text_->Select(static_cast<int32>(match.start), static_cast<int32>(match.end));
	text_->ScrollToSelection();
	SetStatus(match.wrapped ? (forward ? "Went on from the start." : "Went on from the end.")
		: "");
	return true;
}

// When the selection is not a match, ReplacementFor returns false and the text stays as it is; the
// call then only selects the next match, and a second call replaces that one. An empty pattern
// also goes on to Find, which asks for one.
void FindBar::Replace()
{
	std::string pattern = Pattern();
	int32 start, end;
	text_->GetSelection(&start, &end);
	std::string replacement;
	if (!pattern.empty() && ReplacementFor(text_->Text(), static_cast<size_t>(text_->TextLength()),
			pattern, static_cast<size_t>(start), static_cast<size_t>(end), replace_field->Text(),
			Options(), &replacement))
		text_->Replace(start, end, replacement.data(), static_cast<int32>(replacement.size()));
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
	std::string error;
	// The result covers just the stretch from `first` to `last`, and goes in with a single
	// Replace. Replacing match by match would shift the offsets of the later ones.
	size_t count = ReplaceAllText(text_->Text(), static_cast<size_t>(text_->TextLength()),
		pattern, replacement, Options(), &replaced, &first, &last, &error);
	if (count == 0) {
		SetStatus(error.empty() ? std::string("Not found.") : error);
		return 0;
	}
	text_->Replace(static_cast<int32>(first), static_cast<int32>(last), replaced.data(),
		static_cast<int32>(replaced.size()));
	text_->ScrollToSelection();
	SetStatus(count == 1 ? std::string("Replaced 1 match.")
		: "Replaced " + std::to_string(count) + " matches.");
	return count;
}
