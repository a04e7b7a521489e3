#include "PythonEditing.h"

#include <algorithm>
#include <vector>

namespace python_editing {

namespace {

bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\f';
}

struct Line {
	size_t start, end;  // in the text, the line feed not included
	size_t indent;      // bytes of leading blanks
	bool code;          // holds more than blanks
};

// The column after the first `bytes` bytes of a line of blanks.
int ColumnAfter(std::string_view text, size_t start, size_t bytes, int tab_width)
{
	int column = 0;
	for (size_t i = start; i < start + bytes; i++)
		column = text[i] == '\t' ? (column / tab_width + 1) * tab_width : column + 1;
	return column;
}

// One change: `removed` bytes at `at` give way to `inserted` bytes.
struct Change {
	size_t at, removed, inserted;
};

// Where a position of the old text lands. A position where text goes in stays before it
// when `stays` (the start of a selection), and goes after it otherwise.
size_t Moved(size_t pos, const std::vector<Change>& changes, bool stays)
{
	long delta = 0;
	for (const Change& c : changes) {
		if (c.removed > 0) {
			if (pos <= c.at)
				break;
			if (pos < c.at + c.removed)
				return static_cast<size_t>(static_cast<long>(c.at) + delta);
			delta -= static_cast<long>(c.removed);
		} else {
			if (pos < c.at || (pos == c.at && stays))
				break;
			delta += static_cast<long>(c.inserted);
		}
	}
	return static_cast<size_t>(static_cast<long>(pos) + delta);
}

bool IsNameByte(char c)
{
	unsigned char u = static_cast<unsigned char>(c);
	return u >= 0x80 || u == '_' || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
		|| (u >= '0' && u <= '9');
}

bool IsIdentifier(std::string_view word)
{
	return !word.empty() && !(word[0] >= '0' && word[0] <= '9');
}

}  // namespace

bool ToggleComment(std::string_view text, size_t* start, size_t* end, std::string* out,
	int tab_width)
{
	std::vector<Line> lines;
	for (size_t pos = 0;;) {
		size_t stop = text.find('\n', pos);
		if (stop == std::string_view::npos)
			stop = text.size();
		Line line{pos, stop, 0, false};
		while (pos + line.indent < stop && IsBlank(text[pos + line.indent]))
			line.indent++;
		line.code = pos + line.indent < stop;
		lines.push_back(line);
		if (stop == text.size())
			break;
		pos = stop + 1;
	}

	bool any = false, all_commented = true;
	int least = 0;
	for (const Line& line : lines) {
		if (!line.code)
			continue;
		int column = ColumnAfter(text, line.start, line.indent, tab_width);
		least = any ? std::min(least, column) : column;
		any = true;
		all_commented = all_commented && text[line.start + line.indent] == '#';
	}
	if (!any)
		return false;

	std::vector<Change> changes;
	for (const Line& line : lines) {
		if (!line.code)
			continue;
		size_t at = line.start + line.indent;
		if (all_commented) {
			size_t removed = at + 1 < line.end && text[at + 1] == ' ' ? 2 : 1;
			changes.push_back({at, removed, 0});
		} else {
			// At the least indentation: past the blanks that stay within it.
			size_t bytes = 0;
			while (bytes < line.indent
				&& ColumnAfter(text, line.start, bytes + 1, tab_width) <= least)
				bytes++;
			changes.push_back({line.start + bytes, 0, 2});
		}
	}

	std::string result;
	result.reserve(text.size() + 2 * changes.size());
	size_t done = 0;
	for (const Change& c : changes) {
		result.append(text.substr(done, c.at - done));
		if (c.inserted > 0)
			result += "# ";
		done = c.at + c.removed;
	}
	result.append(text.substr(done));

	bool empty = *start == *end;
	*start = Moved(*start, changes, !empty);
	*end = Moved(*end, changes, false);
	out->swap(result);
	return true;
}

std::string NameAt(std::string_view line, size_t offset)
{
	offset = std::min(offset, line.size());
	size_t left = offset, right = offset;
	while (left > 0 && (IsNameByte(line[left - 1]) || line[left - 1] == '.'))
		left--;
	while (right < line.size() && (IsNameByte(line[right]) || line[right] == '.'))
		right++;
	// The identifier the offset is in or touches.
	size_t word_left = offset, word_right = offset;
	while (word_left > left && IsNameByte(line[word_left - 1]))
		word_left--;
	while (word_right < right && IsNameByte(line[word_right]))
		word_right++;
	if (word_left == word_right)
		return std::string();
	std::string_view word = line.substr(word_left, word_right - word_left);

	// The dotted name around it, without dots at its ends ("().method", "x.").
	while (left < word_left && line[left] == '.')
		left++;
	while (right > word_right && line[right - 1] == '.')
		right--;
	std::string_view dotted = line.substr(left, right - left);
	bool whole = true;
	for (size_t from = 0; from <= dotted.size() && whole;) {
		size_t dot = dotted.find('.', from);
		if (dot == std::string_view::npos)
			dot = dotted.size();
		whole = IsIdentifier(dotted.substr(from, dot - from));
		from = dot + 1;
	}
	if (whole)
		return std::string(dotted);
	return IsIdentifier(word) ? std::string(word) : std::string();
}

}  // namespace python_editing
