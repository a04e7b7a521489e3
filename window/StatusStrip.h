// StatusStrip: where the fields of the window's bottom row go. The fields sit left to
// right in their order; each wants its text's width and gives way, when the row is too
// narrow, in the order of its rank (lowest first): down to its least width, and then
// it goes (width 0) before the next one gives way. The field that ranks highest stays,
// at its least. A field that fills takes what the others leave. So nothing overlaps.
#pragma once

#include <vector>

struct StripField {
	float natural;  // the width it wants (its text's, say)
	float least;    // the width it can still be read at
	int rank;       // lower gives way first
	bool fills;     // grows to take the room that is left (one field at most)
};

struct StripSpan {
	float left;
	float width;  // 0: not shown
};

// The fields' places in a row `width` units wide, `gap` units between shown fields.
std::vector<StripSpan> LayOutStrip(float width, float gap, const std::vector<StripField>& fields);
