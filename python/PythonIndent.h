// Python's rules for indentation, as the editor needs them: how a file indents, the
// columns Python counts (a tab reaches the next multiple of 8), which lines Python
// rejects for mixing tabs and spaces, and what Enter does after a line.
#pragma once

#include <string>
#include <vector>

#include <cstdint>

#include "PythonColour.h"

namespace python_indent {

// Python counts a tab to the next multiple of 8 columns.
constexpr int32_t kTabColumns = 8;

// How a document indents: a tab a level, or `width` spaces.
struct Style {
	bool tabs = true;
	int32_t width = 4;

	bool operator==(const Style& other) const
	{
		return tabs == other.tabs && (tabs || width == other.width);
	}
	bool operator!=(const Style& other) const { return !(*this == other); }
};

// How the text's code lines indent: with tabs when more of them begin with a tab than
// with spaces, else with the step between levels most of them take (2 to 8 spaces).
// False, leaving `*style` alone, when no code line is indented (inside strings and
// brackets does not count).
bool Detect(const char* text, int32_t length, Style* style);

// The column after `length` bytes of a line's start, as Python counts it.
int32_t Column(const char* text, int32_t length);

// The text of one level at `column`: a tab, or the spaces to the next multiple of the
// width.
std::string Level(const Style& style, int32_t column);

// What the lines above tell about a line's start: the lexer's state, the brackets
// open, a backslash continuing the line before, and Python's two stacks of
// indentation (columns with a tab as 8, and with a tab as 1).
struct LineState {
	python_colour::State lex = python_colour::kNormal;
	int32_t depth = 0;
	bool continued = false;
	std::vector<int32_t> columns{0};
	std::vector<int32_t> alt_columns{0};

	bool operator==(const LineState& other) const
	{
		return lex == other.lex && depth == other.depth && continued == other.continued
			&& columns == other.columns && alt_columns == other.alt_columns;
	}
	bool operator!=(const LineState& other) const { return !(*this == other); }
	// Whether the line begins a statement, so that its indentation counts.
	bool StartsStatement() const
	{
		return lex == python_colour::kNormal && depth == 0 && !continued;
	}
};

// Takes one line (`length` bytes without its line feed, lexed into `spans` from
// `state.lex`, whose end state is `next_lex`) through Python's check of indentation.
// Returns whether Python rejects the line for mixing tabs and spaces (TabError); `next`
// gets the state the next line starts in. A rejected line is taken as if Python had
// gone on, so the lines after it are judged on their own.
bool CheckLine(const char* text, int32_t length, const std::vector<python_colour::Span>& spans,
	python_colour::State next_lex, const LineState& state, LineState* next);

// What Enter after `length` bytes of a line that starts in lexer state `state` does to
// the indentation it copies: +1 when the code ends in a colon (not one in a string or a
// comment), -1 after a statement that ends its block (return, pass, break, continue,
// raise) when the line is complete (no string or bracket left open, no backslash),
// else 0.
int32_t LevelChangeAfter(const char* text, int32_t length, python_colour::State state);

}  // namespace python_indent
