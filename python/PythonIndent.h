// Python's rules for indentation, as the editor needs them: how a file indents, the
// columns Python counts (a tab reaches the next multiple of 8), which lines Python
// rejects for mixing tabs and spaces, and what Enter does after a line.
#pragma once

#include <string>
#include <unordered_map>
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
// brackets does not count). The first MiB of a text is enough to tell.
bool Detect(const char* text, int32_t length, Style* style);

// The column after `length` bytes of a line's start, as Python counts it.
int32_t Column(const char* text, int32_t length);

// The text of one level at `column`: a tab, or the spaces to the next multiple of the
// width.
std::string Level(const Style& style, int32_t column);

// Python's two stacks of indentation (columns with a tab as 8, and with a tab as 1),
// shared by the lines that have them: a stack is an index here, and pushing a level on
// one gives the index of the stack that results, made once. Index 0 is the stack a text
// starts with (column 0).
class Stacks {
public:
	Stacks();
	int32_t Column(uint32_t stack) const { return nodes_[stack].column; }
	int32_t AltColumn(uint32_t stack) const { return nodes_[stack].alt_column; }
	uint32_t Outer(uint32_t stack) const { return nodes_[stack].below; }
	uint32_t Depth(uint32_t stack) const { return nodes_[stack].depth; }
	uint32_t Push(uint32_t stack, int32_t column, int32_t alt_column);

private:
	struct Node {
		uint32_t below;
		int32_t column, alt_column;
		uint32_t depth;
	};
	struct Key {
		uint32_t stack;
		int32_t column, alt_column;
		bool operator==(const Key& other) const
		{
			return stack == other.stack && column == other.column && alt_column == other.alt_column;
		}
	};
	struct KeyHash {
		size_t operator()(const Key& key) const
		{
			return (static_cast<size_t>(key.stack) * 0x9E3779B1u) ^ (static_cast<size_t>(key.column) << 16)
				^ static_cast<size_t>(key.alt_column);
		}
	};
	std::vector<Node> nodes_;
	std::unordered_map<Key, uint32_t, KeyHash> pushed_;
};

// What the lines above tell about a line's start: the lexer's state, the brackets
// open, a backslash continuing the line before, and Python's stacks of indentation.
struct LineState {
	python_colour::State lex = python_colour::kNormal;
	int32_t depth = 0;
	bool continued = false;
	uint32_t stack = 0;  // in a Stacks

	bool operator==(const LineState& other) const
	{
		return lex == other.lex && depth == other.depth && continued == other.continued
			&& stack == other.stack;
	}
	bool operator!=(const LineState& other) const { return !(*this == other); }
	// Whether the line begins a statement, so that its indentation counts.
	bool StartsStatement() const
	{
		return lex == python_colour::kNormal && depth == 0 && !continued;
	}
};

// Takes one line (`length` bytes without its line feed, lexed into `spans` from
// `state.lex`, whose end state is `next_lex`) through Python's check of indentation,
// with the stacks in `stacks`. Returns whether Python rejects the line for mixing tabs
// and spaces (TabError); `next` gets the state the next line starts in. A rejected
// line is taken as if Python had gone on, so the lines after it are judged on their
// own.
bool CheckLine(const char* text, int32_t length, const std::vector<python_colour::Span>& spans,
	python_colour::State next_lex, const LineState& state, LineState* next, Stacks* stacks);

// What Enter after `length` bytes of a line that starts in lexer state `state` does to
// the indentation it copies: +1 when the code ends in a colon (not one in a string or a
// comment), -1 after a statement that ends its block (return, pass, break, continue,
// raise) when the line is complete (no string or bracket left open, no backslash),
// else 0.
int32_t LevelChangeAfter(const char* text, int32_t length, python_colour::State state);

}  // namespace python_indent
