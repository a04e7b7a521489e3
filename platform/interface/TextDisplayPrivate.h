// What the parts of TextDisplay share: its margins, limits and colours, and a few
// helpers on bytes and spans.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include <FL/fl_draw.H>

#include "TextDisplay.h"

namespace text_display {


// The gap between the text area's left edge and the text, as FLTK's display keeps it.
const int kLeftMargin = 3;
const int kTopMargin = 1;
const int kGutterPad = 4;
// Lines above a wanted one whose colouring state is worked out on the way to it; a
// line further down than this from the known states starts from a guess this far above.
const int kLexAhead = 4000;
const int kGuessLines = 400;
// How far an edit's colouring change is followed at once; past this the states are
// worked out again when those lines are shown.
const int kSettleLines = 2000;
// Lines longer than this are not lexed through after each edit, nor from their start
// for what is shown of them: lexing starts kGuessBytes before.
const int kLongLine = 1 << 20;
const int kGuessBytes = 1 << 16;
// How far the bracket matching looks.
const int kBracketBytes = 200000;

const Fl_Color kBackground = fl_rgb_color(255, 255, 255);
const Fl_Color kSelection = fl_rgb_color(0xB4, 0xD5, 0xFE);
const Fl_Color kBracket = fl_rgb_color(0xFF, 0xE8, 0x9C);
const Fl_Color kGutterBackground = fl_rgb_color(0xF0, 0xF0, 0xF0);
const Fl_Color kGutterText = fl_rgb_color(0x60, 0x60, 0x60);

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

inline bool IsSeparator(unsigned char c)
{
	return c != '$' && c != '_' && c < 0x80 && (isspace(c) || ispunct(c));
}

}  // namespace text_display
