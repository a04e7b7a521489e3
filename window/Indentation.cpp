/*
 * Changes indentation at the caret, over the selected lines or through the whole text. Each
 * editing function reads the selection, works out a range of byte offsets and alters it with a
 * single Replace or Delete. Backspace, DropLevel and ConvertToSpaces return false when they have
 * left the text alone.
 */
#include "Indentation.h"

#include <cstring>
#include <string>
#include <vector>

#include <TextView.h>

namespace Indentation {

namespace {

// The text is read a line at a time (ByteAt, GetText), never copied whole: keys stay
// quick in a long text.
int32 LineStart(const BTextView* view, int32 pos)
{
	while (pos > 0 && view->ByteAt(pos - 1) != '\n')
		pos--;
	return pos;
}

int32 LineEnd(const BTextView* view, int32 pos)
{
	int32 length = view->TextLength();
	while (pos < length && view->ByteAt(pos) != '\n')
		pos++;
	return pos;
}

std::string Range(const BTextView* view, int32 start, int32 end)
{
	// GetText ends its copy with a null byte, so the buffer is one byte longer than the range and
	// is then cut back.
	std::string text(static_cast<size_t>(end - start) + 1, '\0');
	view->GetText(start, end - start, &text[0]);
	text.resize(static_cast<size_t>(end - start));
	return text;
}

// The column of `pos` on its line, as Python counts it.
int32 Column(const BTextView* view, int32 pos)
{
	int32 start = LineStart(view, pos);
	std::string text = Range(view, start, pos);
	return python_indent::Column(text.data(), static_cast<int32>(text.size()));
}

// A width of zero or less counts as 4, which also keeps the callers from dividing by zero.
int32 Width(const Style& style)
{
	return style.width > 0 ? style.width : 4;
}

}  // namespace

void InsertLevel(BTextView* view, const Style& style)
{
	int32 start, end;
	view->GetSelection(&start, &end);
	std::string level = python_indent::Level(style, Column(view, start));
	view->Replace(start, end, level.data(), static_cast<int32>(level.size()));
}

bool Backspace(BTextView* view, const Style& style)
{
	if (style.tabs)
		return false;
	int32 start, end;
	view->GetSelection(&start, &end);
	if (start != end)
		return false;
	int32 line = LineStart(view, start);
	if (start == line)
		return false;
	for (int32 i = line; i < start; i++) {
		if (view->ByteAt(i) != ' ')
			return false;
	}
	// With only spaces before the caret, bytes and columns are the same. Taking 1 off first makes
	// a caret that stands on a level go to the one below: at width 4, column 6 goes to 4 and
	// column 8 also goes to 4.
	int32 column = start - line;
	int32 target = (column - 1) / Width(style) * Width(style);
	view->Delete(line + target, start);
	return true;
}

// Unlike Backspace this accepts tabs and works in either style, as long as only blanks stand
// between the line's start and the caret. At least one byte goes: a tab before the caret by
// itself, otherwise one or more spaces.
bool DropLevel(BTextView* view, const Style& style)
{
	int32 start, end;
	view->GetSelection(&start, &end);
	if (start != end)
		return false;
	int32 line = LineStart(view, start);
	for (int32 i = line; i < start; i++) {
		char c = view->ByteAt(i);
		if (c != ' ' && c != '\t')
			return false;
	}
	if (start == line)
		return false;
	int32 from = start - 1;
	if (view->ByteAt(from) != '\t') {
		// Spaces back to the level below, not past a tab.
		int32 column = Column(view, start);
		int32 target = (column - 1) / Width(style) * Width(style);
		while (from > line && view->ByteAt(from - 1) == ' ' && Column(view, from) > target)
			from--;
	}
	view->Delete(from, start);
	return true;
}

void ShiftLines(BTextView* view, bool indent, const Style& style)
{
	int32 start, end;
	view->GetSelection(&start, &end);
	int32 first = LineStart(view, start);
	// A selection that ends at the start of a line leaves that line alone.
	int32 last_pos = end > start && view->ByteAt(end - 1) == '\n' ? end - 1 : end;
	int32 last = LineEnd(view, last_pos);
	const std::string lines = Range(view, first, last);
	const int32 length = static_cast<int32>(lines.size());

	std::string out;
	out.reserve(lines.size() + 64);
	const int32 width = Width(style);
	const std::string level = style.tabs ? std::string("\t") : std::string(width, ' ');
	int32 pos = 0;
	bool changed = false;
	while (true) {
		int32 line_end = pos;
		while (line_end < length && lines[line_end] != '\n')
			line_end++;
		if (indent) {
			// Blank lines get no indentation of their own.
			if (line_end > pos) {
				out += level;
				changed = true;
			}
		} else {
			int32 skip = 0;
			// One tab or up to `width` spaces come off: at width 4 a line with two spaces loses
			// both, and a space followed by a tab loses only the space.
			if (pos < line_end && lines[pos] == '\t')
				skip = 1;
			else
				while (skip < width && pos + skip < line_end && lines[pos + skip] == ' ')
					skip++;
			pos += skip;
			changed = changed || skip > 0;
		}
		out.append(lines, static_cast<size_t>(pos), static_cast<size_t>(line_end - pos));
		if (line_end >= length)
			break;
		out += '\n';
		pos = line_end + 1;
	}
	if (!changed)
		return;
	view->Replace(first, last, out.data(), static_cast<int32>(out.size()));
	// Selecting the rewritten lines lets the command be repeated on the same lines.
	view->Select(first, first + static_cast<int32>(out.size()));
}

bool ConvertToSpaces(BTextView* view, int32 width)
{
	if (width <= 0)
		width = 4;
	const std::string text(view->Text(), static_cast<size_t>(view->TextLength()));
	int32 caret, caret_end;
	view->GetSelection(&caret, &caret_end);
	std::string out;
	out.reserve(text.size() + text.size() / 8);
	// Carried from line to line, so a string opened earlier is known on the lines it runs through.
	// That is why lines without tabs are lexed too.
	python_colour::State state = python_colour::kNormal;
	std::vector<python_colour::Span> spans;
	int32 new_caret = caret;
	bool changed = false;
	size_t start = 0;
	while (true) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		const char* line = text.data() + start;
		int32 size = static_cast<int32>(end - start);
		int32 at = static_cast<int32>(start);
		spans.clear();
		state = python_colour::LexLine(line, size, state, &spans);
		int32 blanks = 0;
		while (blanks < size && (line[blanks] == ' ' || line[blanks] == '\t'))
			blanks++;
		// Lines inside a string keep their bytes: they are the string's.
		bool in_string = blanks > 0 && python_colour::ClassAt(spans, 0) == python_colour::kString;
		bool tabs = memchr(line, '\t', static_cast<size_t>(blanks)) != nullptr;
		if (!in_string && tabs) {
			int32 column = 0;
			// A tab goes to the next multiple of `width`: at width 4, a space and a tab reach
			// column 4, a tab and two spaces column 6.
			for (int32 i = 0; i < blanks; i++)
				column = line[i] == '\t' ? (column / width + 1) * width : column + 1;
			// Taken before the spaces go in, because the new caret is counted from the start of
			// the rewritten line. With "\tx" at the start of the text, width 4 and the caret at 2,
			// after the x, it becomes 0 + 4 + (2 - 0 - 1) = 5.
			int32 line_out = static_cast<int32>(out.size());
			out.append(static_cast<size_t>(column), ' ');
			// The caret keeps its place in the line's code, or goes to its end of blanks.
			if (caret >= at + blanks && caret <= at + size)
				new_caret = line_out + column + (caret - at - blanks);
			else if (caret >= at && caret < at + blanks)
				new_caret = line_out + column;
			changed = true;
		} else {
			if (caret >= at && caret <= at + size)
				new_caret = static_cast<int32>(out.size()) + (caret - at);
			out.append(line, static_cast<size_t>(blanks));
		}
		out.append(line + blanks, static_cast<size_t>(size - blanks));
		if (end >= text.size())
			break;
		out += '\n';
		start = end + 1;
	}
	if (!changed)
		return false;
	view->Replace(0, static_cast<int32>(text.size()), out.data(), static_cast<int32>(out.size()));
	// Only the start of the old selection was followed through the lines, so a selection shrinks
	// to a caret.
	view->Select(new_caret, new_caret);
	return true;
}

}  // namespace Indentation
