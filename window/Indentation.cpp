#include "Indentation.h"

#include <string>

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
	std::string text(static_cast<size_t>(end - start) + 1, '\0');
	view->GetText(start, end - start, &text[0]);
	text.resize(static_cast<size_t>(end - start));
	return text;
}

// The column of `pos` on its line, a tab reaching the next multiple of four.
int32 Column(const BTextView* view, int32 pos)
{
	int32 column = 0;
	for (int32 i = LineStart(view, pos); i < pos; i++)
		column = view->ByteAt(i) == '\t' ? (column / kWidth + 1) * kWidth : column + 1;
	return column;
}

}  // namespace

void InsertLevel(BTextView* view, bool spaces)
{
	int32 start, end;
	view->GetSelection(&start, &end);
	std::string level = "\t";
	if (spaces)
		level.assign(static_cast<size_t>(kWidth - Column(view, start) % kWidth), ' ');
	view->Replace(start, end, level.data(), static_cast<int32>(level.size()));
}

bool Backspace(BTextView* view, bool spaces)
{
	if (!spaces)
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
	int32 column = start - line;
	int32 target = (column - 1) / kWidth * kWidth;
	view->Delete(line + target, start);
	return true;
}

void ShiftLines(BTextView* view, bool indent, bool spaces)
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
	const std::string level = spaces ? std::string(kWidth, ' ') : std::string("\t");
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
			if (pos < line_end && lines[pos] == '\t')
				skip = 1;
			else
				while (skip < kWidth && pos + skip < line_end && lines[pos + skip] == ' ')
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
	view->Select(first, first + static_cast<int32>(out.size()));
}

}  // namespace Indentation
