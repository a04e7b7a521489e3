// Edit > Toggle Comment in the text view.
#pragma once

class BTextView;

namespace CommentLines {

// The lines the selection touches (the caret's line when none; a selection that ends at
// the start of a line leaves that line out) are commented out with "# ", or back in
// when all of them are (see python_editing::ToggleComment), as one undo step; the
// selection stays on the text it was on.
void Toggle(BTextView* view);

}  // namespace CommentLines
