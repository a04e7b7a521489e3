/*
 * Widens the selection to whole lines, has python_editing::ToggleComment work on a copy of them
 * and writes the result back with one Replace.
 */
#include "CommentLines.h"

#include <string>

#include <TextView.h>

#include <PythonEditing.h>

#include "Indentation.h"

namespace CommentLines {

void Toggle(BTextView* view)
{
	int32 start, end;
	view->GetSelection(&start, &end);
	// Only the lines touched are read: a long text is not copied whole.
	int32 first = start;
	while (first > 0 && view->ByteAt(first - 1) != '\n')
		first--;
	// With "a\nb" and 0 to 2 selected, last becomes 1, so line b is left out.
	int32 last = end > start && view->ByteAt(end - 1) == '\n' ? end - 1 : end;
	int32 length = view->TextLength();
	while (last < length && view->ByteAt(last) != '\n')
		last++;
	// The extra byte holds the null GetText writes after the text; resize drops it.
	std::string lines(static_cast<size_t>(last - first) + 1, '\0');
	view->GetText(first, last - first, &lines[0]);
	lines.resize(static_cast<size_t>(last - first));

	size_t from = static_cast<size_t>(start - first), to = static_cast<size_t>(end - first);
	std::string toggled;
	if (!python_editing::ToggleComment(lines, &from, &to, &toggled, python_indent::kTabColumns))
		return;
	view->Replace(first, last, toggled.data(), static_cast<int32>(toggled.size()));
	view->Select(first + static_cast<int32>(from), first + static_cast<int32>(to));
}

}  // namespace CommentLines
