// A bar under the text (find, go to line, a run's arguments): while it shows it takes the
// bottom of the text's room, and it gives the room and the keyboard back when it closes.
#pragma once

#include <Box.h>

class BTextView;

class TextBar : public BBox {
public:
	// Hides the bar and gives the keyboard back to the text; the selection stays.
	void Close();
	bool IsOpen() const { return !IsHidden(); }

protected:
	// `bottom` is the window's y just above the status line; `width` the window's.
	TextBar(float height, float width, float bottom, const char* name, BTextView* text,
		BView* text_scroller);

	// Shows the bar when it is hidden, leaving the keyboard where it is.
	void Reveal();

	BTextView* const text_;  // the text the bar is for

private:
	float height_;
	BView* scroller_;
};
