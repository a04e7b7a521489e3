// What the parts of TextDisplay share: its margins, limits and colours, and a few
// helpers on bytes and spans.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include <FL/fl_draw.H>

#include "TextDisplay.h"
#include "ToolkitPrivate.h"

namespace text_display {


// The gap between the text area's left edge and the text, as FLTK's display keeps it.
const int kLeftMargin = 3;
const int kTopMargin = 1;
// The gutter's gap on either side of its numbers.
inline int GutterPad()
{
	return toolkit_px(4);
}
// The colouring states: what is drawn (and asked of StyleAt) works them out on its way
// when the first line not known is at most kNearBytes above it; the rest are worked out
// in slices of kSliceSeconds on the main thread, kSliceGap apart, in which the main
// loop reads its events and the window's thread gets the toolkit lock; a slice ends
// early when a thread waits for the lock or the X server has sent something (it looks
// every kSlicePoll).
const int kNearBytes = 1 << 18;
// An edit further than that above the screen is followed this far, for one that
// settles at once.
const int kSettleBytes = 1 << 14;
const double kSliceSeconds = 0.003;
const double kSliceGap = 0.0005;
const double kSlicePoll = 0.0002;
// A slice gives way to a draw that waits, this many times in a row at most.
const int kDeferLimit = 10;
// Lines longer than this are lexed through only by the slices, once the text has been
// left alone for kLongLineQuiet seconds (a slice for such a line takes longer); what is
// shown of them past this far from their start is lexed from kGuessBytes before it.
const int kLongLine = 1 << 20;
const double kLongLineQuiet = 1.0;
const int kGuessBytes = 1 << 16;
// How far the bracket matching looks.
const int kBracketBytes = 200000;

const Fl_Color kBackground = fl_rgb_color(255, 255, 255);
// Text keeps its colours when selected (ReadableOn darkens the few that would not read).
const Fl_Color kSelection = kTextSelectionColour;
// The caret's line: a few percent darker than the background, a little cool so that it
// differs from the gutter's grey. A line mark's background on that line is darkened
// alike (Tinted), so that both show.
const Fl_Color kCurrentLine = fl_rgb_color(0xF0, 0xF4, 0xFA);
const Fl_Color kBracket = fl_rgb_color(0xFF, 0xE8, 0x9C);
const Fl_Color kGutterBackground = fl_rgb_color(0xF0, 0xF0, 0xF0);
const Fl_Color kGutterText = fl_rgb_color(0x60, 0x60, 0x60);
// Whitespace marks: faint, beside any text colour; control characters a little less so.
const Fl_Color kFaint = fl_rgb_color(0xB0, 0xB0, 0xB0);
const Fl_Color kControl = fl_rgb_color(0x80, 0x80, 0xA0);

// `colour` as behind the caret's line: each channel scaled as kCurrentLine scales white.
Fl_Color Tinted(Fl_Color colour);
// `foreground` where it reads on `background` (a contrast of 4.5:1 or more, as WCAG asks
// of text), else the nearest colour darker (on a light background) or lighter that does.
Fl_Color ReadableOn(Fl_Color foreground, Fl_Color background);

// The style of the byte at `column` of a line whose spans a styler gave.
inline uint8_t SpanStyle(const std::vector<text_style_span>& spans, int32_t column)
{
	auto it = std::upper_bound(spans.begin(), spans.end(), column,
		[](int32_t c, const text_style_span& span) { return c < span.start; });
	if (it == spans.begin())
		return 0;
	--it;
	return column < it->end ? it->style : 0;
}

inline int SequenceLength(unsigned char lead)
{
	if (lead < 0x80)
		return 1;
	if ((lead & 0xe0) == 0xc0)
		return 2;
	if ((lead & 0xf0) == 0xe0)
		return 3;
	if ((lead & 0xf8) == 0xf0)
		return 4;
	return 1;
}

// Bytes with no glyph of their own (a tab and a line feed aside): NUL, the other C0
// controls and DEL.
inline bool IsControl(char byte)
{
	unsigned char c = static_cast<unsigned char>(byte);
	return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f;
}

// How a control character shows: in caret notation, "^@" for NUL, "^A" and on, "^?"
// for DEL (the fonts at hand have no pictures of them).
inline void ControlPicture(char byte, char out[2])
{
	unsigned char c = static_cast<unsigned char>(byte);
	out[0] = '^';
	out[1] = static_cast<char>(c == 0x7f ? '?' : c + 0x40);
}

inline bool IsSeparator(unsigned char c)
{
	return c != '$' && c != '_' && c < 0x80 && (isspace(c) || ispunct(c));
}

}  // namespace text_display
