#include "PythonIndent.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

using namespace python_colour;

namespace python_indent {

namespace {

// Python's limit of nested blocks; deeper text is an error of its own.
const size_t kMostLevels = 100;

// Which bytes of a line are code: not in a string or a comment.
std::vector<bool> CodeBytes(int32_t length, const std::vector<Span>& spans)
{
	std::vector<bool> code(static_cast<size_t>(length), true);
	for (const Span& span : spans) {
		if (span.token != kString && span.token != kComment)
			continue;
		for (int32_t i = std::max<int32_t>(span.start, 0); i < std::min(span.end, length); i++)
			code[static_cast<size_t>(i)] = false;
	}
	return code;
}

bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\f' || c == '\r';
}

// The leading blanks as Python measures them: columns with a tab as 8 and as 1 (a form
// feed starts again at 0), and where they end.
void Measure(const char* text, int32_t length, int32_t* column, int32_t* alt_column, int32_t* end)
{
	int32_t col = 0, alt = 0, i = 0;
	for (; i < length; i++) {
		char c = text[i];
		if (c == ' ') {
			col++;
			alt++;
		} else if (c == '\t') {
			col = (col / kTabColumns + 1) * kTabColumns;
			alt++;
		} else if (c == '\f') {
			col = alt = 0;
		} else {
			break;
		}
	}
	*column = col;
	*alt_column = alt;
	*end = i;
}

// The line's brackets and whether it ends in a backslash that continues it, from its
// code bytes.
void Continuation(const char* text, int32_t length, const std::vector<bool>& code,
	int32_t depth, int32_t* next_depth, bool* backslash)
{
	for (int32_t i = 0; i < length; i++) {
		if (!code[static_cast<size_t>(i)])
			continue;
		char c = text[i];
		if (c == '(' || c == '[' || c == '{')
			depth++;
		else if ((c == ')' || c == ']' || c == '}') && depth > 0)
			depth--;
	}
	*next_depth = depth;
	int32_t last = length;
	while (last > 0 && text[last - 1] == '\r')
		last--;
	*backslash = last > 0 && text[last - 1] == '\\' && code[static_cast<size_t>(last - 1)];
}

}  // namespace

int32_t Column(const char* text, int32_t length)
{
	int32_t column = 0;
	for (int32_t i = 0; i < length; i++)
		column = text[i] == '\t' ? (column / kTabColumns + 1) * kTabColumns : column + 1;
	return column;
}

std::string Level(const Style& style, int32_t column)
{
	if (style.tabs)
		return "\t";
	int32_t width = std::max<int32_t>(style.width, 1);
	return std::string(static_cast<size_t>(width - column % width), ' ');
}

bool Detect(const char* text, int32_t length, Style* style)
{
	int32_t tab_lines = 0, space_lines = 0;
	std::map<int32_t, int32_t> steps;  // a step in columns between levels, and how often
	std::vector<int32_t> levels{0};
	State lex = kNormal;
	int32_t depth = 0;
	bool continued = false;
	std::vector<Span> spans;
	// The first lines tell: a huge file opens without lexing all of it.
	const int32_t kEnough = 1 << 20;
	for (int32_t start = 0; start <= length && start < kEnough;) {
		const char* line_end = static_cast<const char*>(
			memchr(text + start, '\n', static_cast<size_t>(length - start)));
		int32_t end = line_end != nullptr ? static_cast<int32_t>(line_end - text) : length;
		const char* line = text + start;
		int32_t size = end - start;
		bool statement = lex == kNormal && depth == 0 && !continued;
		spans.clear();
		State next = LexLine(line, size, lex, &spans);
		std::vector<bool> code = CodeBytes(size, spans);
		int32_t col, alt, blanks;
		Measure(line, size, &col, &alt, &blanks);
		bool has_code = false;
		for (int32_t i = blanks; i < size && !has_code; i++)
			has_code = code[static_cast<size_t>(i)] && !IsBlank(line[i]);
		if (statement && has_code) {
			if (blanks > 0) {
				if (line[0] == '\t')
					tab_lines++;
				else if (line[0] == ' ' && memchr(line, '\t', static_cast<size_t>(blanks)) == nullptr)
					space_lines++;
			}
			// Spaces only: the step up from the level this line is inside.
			if (memchr(line, '\t', static_cast<size_t>(blanks)) == nullptr) {
				while (levels.size() > 1 && col < levels.back())
					levels.pop_back();
				if (col > levels.back()) {
					steps[col - levels.back()]++;
					levels.push_back(col);
				}
			}
		}
		Continuation(line, size, code, depth, &depth, &continued);
		continued = continued && next == kNormal;
		lex = next;
		if (line_end == nullptr)
			break;
		start = end + 1;
	}
	if (tab_lines == 0 && space_lines == 0)
		return false;
	if (tab_lines > space_lines) {
		style->tabs = true;
		return true;
	}
	int32_t best = 4, count = 0;
	for (const auto& step : steps) {
		if (step.first >= 2 && step.first <= 8 && step.second > count) {
			best = step.first;
			count = step.second;
		}
	}
	style->tabs = false;
	style->width = best;
	return true;
}

Stacks::Stacks()
{
	nodes_.push_back({0, 0, 0, 1});
}

uint32_t Stacks::Push(uint32_t stack, int32_t column, int32_t alt_column)
{
	Key key{stack, column, alt_column};
	auto found = pushed_.find(key);
	if (found != pushed_.end())
		return found->second;
	uint32_t index = static_cast<uint32_t>(nodes_.size());
	nodes_.push_back({stack, column, alt_column, nodes_[stack].depth + 1});
	pushed_.emplace(key, index);
	return index;
}

bool CheckLine(const char* text, int32_t length, const std::vector<Span>& spans,
	State next_lex, const LineState& state, LineState* next, Stacks* stacks)
{
	LineState out = state;
	bool rejected = false;
	// The spans not in code (strings and comments), walked along with the bytes.
	size_t span = 0;
	auto in_code = [&](int32_t i) {
		while (span < spans.size() && (spans[span].end <= i
				|| (spans[span].token != kString && spans[span].token != kComment)))
			span++;
		return !(span < spans.size() && spans[span].start <= i);
	};
	int32_t blanks = 0;
	if (state.StartsStatement()) {
		int32_t col, alt;
		Measure(text, length, &col, &alt, &blanks);
		// Blank lines and lines of a comment alone leave the indentation as it is.
		bool blank = true;
		for (int32_t i = blanks; i < length && blank; i++)
			blank = IsBlank(text[i]) || !in_code(i);
		if (blanks < length && text[blanks] == '\\')
			blank = false;
		if (!blank) {
			uint32_t top = out.stack;
			if (col == stacks->Column(top)) {
				rejected = alt != stacks->AltColumn(top);
			} else if (col > stacks->Column(top)) {
				rejected = alt <= stacks->AltColumn(top);
				if (stacks->Depth(top) < kMostLevels)
					out.stack = stacks->Push(top, col, alt);
			} else {
				while (stacks->Depth(top) > 1 && col < stacks->Column(top))
					top = stacks->Outer(top);
				out.stack = top;
				// A column that matches no level is an IndentationError of another kind.
				rejected = col == stacks->Column(top) && alt != stacks->AltColumn(top);
			}
		}
		span = 0;
	}
	// The line's brackets, and a backslash at its end, in code.
	int32_t depth = state.depth;
	int32_t last = length;
	while (last > 0 && text[last - 1] == '\r')
		last--;
	bool backslash = false;
	for (int32_t i = blanks; i < length; i++) {
		char c = text[i];
		bool bracket = c == '(' || c == '[' || c == '{' || c == ')' || c == ']' || c == '}';
		if (!bracket && !(c == '\\' && i == last - 1))
			continue;
		if (!in_code(i))
			continue;
		if (c == '(' || c == '[' || c == '{')
			depth++;
		else if ((c == ')' || c == ']' || c == '}') && depth > 0)
			depth--;
		else if (c == '\\')
			backslash = true;
	}
	out.depth = depth;
	out.continued = backslash && next_lex == kNormal;
	out.lex = next_lex;
	*next = out;
	return rejected;
}

int32_t LevelChangeAfter(const char* text, int32_t length, State state)
{
	std::vector<Span> spans;
	State next = LexLine(text, length, state, &spans);
	std::vector<bool> code = CodeBytes(length, spans);
	int32_t last = length;
	while (last > 0 && (IsBlank(text[last - 1]) || !code[static_cast<size_t>(last - 1)]))
		last--;
	if (last == 0)
		return 0;
	// A colon in code, inside brackets or not (one in a string or a comment is not code).
	if (text[last - 1] == ':')
		return 1;
	if (state != kNormal || next != kNormal)
		return 0;
	// The first word of a complete statement.
	int32_t depth;
	bool backslash;
	Continuation(text, length, code, 0, &depth, &backslash);
	if (depth != 0 || backslash)
		return 0;
	int32_t i = 0;
	while (i < length && IsBlank(text[i]))
		i++;
	int32_t word_end = i;
	while (word_end < length && (isalnum(static_cast<unsigned char>(text[word_end]))
			|| text[word_end] == '_'))
		word_end++;
	std::string word(text + i, static_cast<size_t>(word_end - i));
	if (word_end < length && static_cast<unsigned char>(text[word_end]) >= 0x80)
		return 0;  // a longer name
	// Keywords are never names, so the word alone tells the statement.
	static const char* const kEnders[] = {"return", "pass", "break", "continue", "raise"};
	for (const char* ender : kEnders) {
		if (word == ender)
			return -1;
	}
	return 0;
}

}  // namespace python_indent
