// How a BTextView is coloured: the view knows no language; a styler tells it, line by
// line, which bytes take which style of the view's style table.
//
// The view keeps, for every line, the state that line starts in (the first line starts
// in state 0), and asks the styler for the lines it shows, starting from their states.
// A state is the styler's own 32-bit value: the view only stores it and compares it for
// equality, so that after an edit it restyles the lines below only until a line starts
// in the state it started in before. A styler that needs more than 32 bits of state can
// keep the states in a table of its own and hand out their indices.
//
// The states come from styling the text from its first line down: after a new text, a
// new styler or an edit, the view works them out in slices of a few milliseconds while
// it idles, and on the way to the lines it draws when they are near. A line is never
// styled from a guess of the state it starts in: until that is known it shows plain.
//
// The view calls a styler under the toolkit lock, from the main thread (drawing, and the
// slices) or the window's thread (the view's calls), never from two threads at once.
// Styling a line must depend on nothing but its bytes and its state: the view styles
// the same line again whenever it needs to, and may pass only the first part of a line
// (as far as it draws), or start from state 0 some way into a line of millions of bytes;
// it then ignores the state returned.
#pragma once

#include <vector>

#include <InterfaceDefs.h>

// One entry of the view's style table. A colour whose alpha is 0 means none: the
// view's own text colour for the foreground, no background. Selected text shows in the
// view's text colour on the selection's background, whatever its style.
struct text_style {
	rgb_color foreground;
	rgb_color background;
	uint32 decoration;  // 0, or B_TEXT_UNDERLINE or B_TEXT_WAVY_LINE
};

enum {
	B_TEXT_UNDERLINE = 1,   // a line under the text, in its colour
	B_TEXT_WAVY_LINE = 2,   // a wavy line under the text, in its colour
};

// Bytes [start, end) of a line (counted from its start) take style `style`.
struct text_style_span {
	int32 start;
	int32 end;
	uint8 style;
};

class BTextStyler {
public:
	virtual ~BTextStyler();

	// Styles `length` bytes of one line (without its line feed) that starts in `state`:
	// appends to `spans` the spans of its bytes whose style is not 0, in order and apart,
	// and returns the state the next line starts in.
	virtual uint32 StyleLine(const char* text, int32 length, uint32 state,
		std::vector<text_style_span>* spans) = 0;
	// The state the next line starts in, as StyleLine returns it, without the spans:
	// what the view asks of the lines whose states it works out without drawing them.
	// By default, StyleLine's.
	virtual uint32 NextState(const char* text, int32 length, uint32 state);

	// Whether brackets in bytes of `style` pair with one another (the view highlights
	// the partner of the bracket at the caret). By default only those of style 0 do.
	virtual bool PairsBrackets(uint8 style) const;
};
