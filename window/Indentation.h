// Indenting Python code in the editor, in the document's own style: a tab a level, or
// a number of spaces. Columns are Python's: a tab reaches the next multiple of 8.
#pragma once

#include <SupportDefs.h>

#include <PythonIndent.h>

class BTextView;

namespace Indentation {

using python_indent::Style;

// One level at the caret (in place of the selection): a tab, or the spaces up to the
// next multiple of the width.
void InsertLevel(BTextView* view, const Style& style);

// With spaces, Backspace with the caret in a line's leading spaces (and nothing
// selected) takes them back to the previous multiple of the width. True when it did.
bool Backspace(BTextView* view, const Style& style);

// With the caret after nothing but blanks on its line (and nothing selected), takes
// the last level of them away: a tab, or spaces back to the previous multiple of the
// width. True when it did.
bool DropLevel(BTextView* view, const Style& style);

// Every line the selection touches (the caret's line when none) gains a level at its
// start (a tab or the width in spaces), or loses one (a leading tab, or up to the width
// of leading spaces). One undo step; the lines stay selected.
void ShiftLines(BTextView* view, bool indent, const Style& style);

// Every code line's leading tabs become spaces, a tab reaching the next multiple of
// `width` columns (lines inside a string keep theirs). One undo step; the caret stays
// on its line. True when anything changed.
bool ConvertToSpaces(BTextView* view, int32 width);

}  // namespace Indentation
