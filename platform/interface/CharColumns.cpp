/*
 * Classifies a code point by binary search in two range tables, zero-width before wide, so one
 * listed in both counts as 0. The UTF-8 decoder is separate and shares no state with them.
 */
#include "CharColumns.h"

#include <algorithm>
#include <iterator>

namespace {

struct CharRange {
	uint32_t first, last;
};

#include "CharColumns.inc"

template <size_t N>
bool in(const CharRange (&ranges)[N], uint32_t c)
{
	const CharRange* end = ranges + N;
	// Finds the first range that starts after c, leaving the one before it as the only candidate;
	// the ranges must be sorted and must not overlap.
	const CharRange* at = std::upper_bound(ranges, end, c,
		[](uint32_t v, const CharRange& r) { return v < r.first; });
	return at != ranges && c <= (at - 1)->last;
}

}  // namespace

int char_columns(uint32_t c)
{
	if (c < 0x300)
		return 1;
	if (in(kZeroRanges, c))
		return 0;
	return in(kWideRanges, c) ? 2 : 1;
}

const char* char_columns_unicode()
{
	return CHAR_COLUMNS_UNICODE;
}

uint32_t utf8_code_point(const char* bytes, int length)
{
	const uint32_t bad = 0xFFFD;
	if (length <= 0)
		return bad;
	unsigned char lead = static_cast<unsigned char>(bytes[0]);
	if (lead < 0x80)
		return length == 1 ? lead : bad;
	int need = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
	if (need == 0 || need != length)
		return bad;
	// Keeps the lead byte's payload bits: E2 82 AC has need 3 and mask 0x0F, so c goes 0x2, 0x82,
	// 0x20AC.
	uint32_t c = lead & (0x7F >> need);
	for (int i = 1; i < need; i++) {
		unsigned char b = static_cast<unsigned char>(bytes[i]);
		if ((b & 0xC0) != 0x80)
			return bad;
		c = (c << 6) | (b & 0x3F);
	}
	static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
	if (c < least[need] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
		return bad;
	return c;
}
