/*
 * Fallbacks for a styler that overrides only StyleLine: NextState runs it and discards the spans.
 */
#include "TextStyler.h"

BTextStyler::~BTextStyler() = default;

uint32 BTextStyler::NextState(const char* text, int32 length, uint32 state)
{
	std::vector<text_style_span> spans;
	return StyleLine(text, length, state, &spans);
}

bool BTextStyler::PairsBrackets(uint8 style) const
{
	return style == 0;
}
