// The bar Go to Line… shows under the text: a field that takes only digits. Enter moves
// the caret to the start of that line, counted as the Line label and Python's
// tracebacks count the run script's lines: the "#!" line is line 1, so the text's first
// line is line 2.
#pragma once

#include "TextBar.h"

class BStringView;
class BTextControl;
class BTextView;

class GoToLineBar : public TextBar {
public:
	static constexpr float kHeight = 22;

	GoToLineBar(float width, float bottom, BTextView* text, BView* text_scroller);

	void MessageReceived(BMessage* message) override;

	void Open();

	// Moves the caret to the start of script line `line` (1 and 2: the text's first
	// line; beyond the text: its last line) and scrolls it into view.
	void GoTo(long line);

	BTextControl* line_field;
	BStringView* hint_view;
};
