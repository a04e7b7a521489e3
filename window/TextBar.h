// A bar under the text (find, go to line, a run's arguments): while it shows it takes the
// bottom of the text's room, and it gives the room and the keyboard back when it closes.
#pragma once

#include <Box.h>

class TextBar : public BBox {
public:
	// Hides the bar and gives the keyboard back to the text; the selection stays.
	void Close();
	bool IsOpen() const { return !IsHidden(); }

protected:
	// `bottom` is the window's y just above the status line; `width` the window's.
	TextBar(float height, float width, float bottom, const char* name, BView* text,
		BView* text_scroller);

	// Shows the bar when it is hidden, leaving the keyboard where it is.
	void Reveal();

private:
	float height_;
	BView* text_view_;
	BView* scroller_;
};
