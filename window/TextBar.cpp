/*
 * Puts the bar into room taken from the bottom of the scroller, and hands back the same height_ +
 * 1 when it closes.
 */
#include "TextBar.h"

#include <TextView.h>

TextBar::TextBar(float height, float width, float bottom, const char* name, BTextView* text,
	BView* text_scroller)
	:
	BBox(BRect(0, bottom - height, width, bottom), name,
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_FRAME_EVENTS, B_PLAIN_BORDER),
	text_(text),
	height_(height),
	scroller_(text_scroller)
{
}

void TextBar::Reveal()
{
	if (!IsHidden())
		return;
	// Read before the shrink, as the bar sits on the old bottom edge.
	BRect room = scroller_->Frame();
	scroller_->ResizeBy(0, -height_ - 1);
	MoveTo(room.left, room.bottom - height_);
	ResizeTo(room.Width(), height_);
	Show();
}

void TextBar::Close()
{
	if (!IsHidden()) {
		Hide();
		scroller_->ResizeBy(0, height_ + 1);
	}
	text_->MakeFocus(true);
}
