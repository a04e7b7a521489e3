// Indenting Python code in the editor: a tab or four spaces per level.
#pragma once

#include <SupportDefs.h>

class BTextView;

namespace Indentation {

// Columns per level: a tab shows four columns wide, and four spaces are one level.
constexpr int32 kWidth = 4;

// One level at the caret (in place of the selection): a tab, or the spaces up to the
// next multiple of four columns.
void InsertLevel(BTextView* view, bool spaces);

// With spaces, Backspace with the caret in a line's leading spaces (and nothing
// selected) takes them back to the previous multiple of four columns. True when it did.
bool Backspace(BTextView* view, bool spaces);

// Every line the selection touches (the caret's line when none) gains a level at its
// start (a tab or four spaces), or loses one (a leading tab, or up to four leading
// spaces). One undo step; the lines stay selected.
void ShiftLines(BTextView* view, bool indent, bool spaces);

}  // namespace Indentation
