// The find and replace bar, shown under the text by Find… and Replace…: a field for
// the text to find and one for its replacement, the search options (the last makes the
// text to find a regular expression), and a line that says how the last search went.
// Tab goes from the find field to the replace field, then to the buttons and the
// options; Escape anywhere in the bar closes it.
#pragma once

#include <string>

#include "TextBar.h"

#include "TextSearch.h"

class BButton;
class BCheckBox;
class BStringView;
class BTextControl;
class BTextView;
class BarField;

class FindBar : public TextBar {
public:
	static constexpr float kHeight = 62;

	// `bottom` is the window's y just above the status line; `width` the window's.
	FindBar(float width, float bottom, BTextView* text, BView* text_scroller);

	void MessageReceived(BMessage* message) override;
	void KeyDown(const char* bytes, int32 num_bytes) override;
	void FrameResized(float width, float height) override;

	// Shows the bar (the text shrinks to make room) with the keyboard in the find field,
	// or in the replace field when `replace` and there is text to find. A selection
	// within one line becomes the text to find.
	void Open(bool replace);

	// Selects the next (previous) match and scrolls to it; with nothing to find yet,
	// opens the bar instead. False, saying so in the bar, when there is no match: the
	// selection stays.
	bool Find(bool forward);
	// Replaces the selection when it is a match, then finds the next one.
	void Replace();
	// Replaces every match in the text as one undo step; returns how many.
	size_t ReplaceAll();

	SearchOptions Options() const;
	std::string Pattern() const;
	const char* Status() const;

	BTextControl* find_field;
	BTextControl* replace_field;
	BCheckBox* match_case_box;
	BCheckBox* whole_word_box;
	BCheckBox* wrap_box;
	BCheckBox* regex_box;
	BStringView* status_view;
	BButton* next_button;
	BButton* previous_button;
	BButton* replace_button;
	BButton* replace_all_button;

private:
	void SetStatus(const std::string& text);
	// Places the fields and buttons for the bar's width: the buttons narrow (with
	// shorter labels) before the fields do.
	void Layout(float width);
};
