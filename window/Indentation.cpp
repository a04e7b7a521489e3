#include "Indentation.h"

#include <string>

#include <TextView.h>

namespace Indentation {

namespace {

int32 LineStart(const char* text, int32 pos)
{
	while (pos > 0 && text[pos - 1] != '\n')
		pos--;
	return pos;
}

int32 LineEnd(const char* text, int32 length, int32 pos)
{
	while (pos < length && text[pos] != '\n')
		pos++;
	return pos;
}

// The column of `pos` on its line, a tab reaching the next multiple of four.
int32 Column(const char* text, int32 line, int32 pos)
{
	int32 column = 0;
	for (int32 i = line; i < pos; i++)
		column = text[i] == '\t' ? (column / kWidth + 1) * kWidth : column + 1;
	return column;
}

}  // namespace

void InsertLevel(BTextView* view, bool spaces)
{
	int32 start, end;
	view->GetSelection(&start, &end);
	std::string level = "\t";
	if (spaces) {
		const char* text = view->Text();
		int32 column = Column(text, LineStart(text, start), start);
		level.assign(static_cast<size_t>(kWidth - column % kWidth), ' ');
	}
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
	const char* text = view->Text();
	int32 line = LineStart(text, start);
	if (start == line)
		return false;
	for (int32 i = line; i < start; i++) {
		if (text[i] != ' ')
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
	const char* text = view->Text();
	int32 length = view->TextLength();
	int32 first = LineStart(text, start);
	// A selection that ends at the start of a line leaves that line alone.
	int32 last_pos = end > start && end > 0 && text[end - 1] == '\n' ? end - 1 : end;
	int32 last = LineEnd(text, length, last_pos);

	std::string out;
	out.reserve(static_cast<size_t>(last - first) + 64);
	const std::string level = spaces ? std::string(kWidth, ' ') : std::string("\t");
	int32 pos = first;
	bool changed = false;
	while (true) {
		int32 line_end = LineEnd(text, length, pos);
		if (indent) {
			// Blank lines get no indentation of their own.
			if (line_end > pos) {
				out += level;
				changed = true;
			}
		} else {
			int32 skip = 0;
			if (pos < line_end && text[pos] == '\t')
				skip = 1;
			else
				while (skip < kWidth && pos + skip < line_end && text[pos + skip] == ' ')
					skip++;
			pos += skip;
			changed = changed || skip > 0;
		}
		out.append(text + pos, static_cast<size_t>(line_end - pos));
		if (line_end >= last)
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
