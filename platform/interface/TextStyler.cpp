#include "TextStyler.h"

BTextStyler::~BTextStyler() = default;

bool BTextStyler::PairsBrackets(uint8 style) const
{
	return style == 0;
}
