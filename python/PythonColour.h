// The editor's Python lexer: splits one line into coloured spans, given the state the
// line starts in, and tells the state the next line starts in. The text view keeps that
// state per line (through PythonStyler), so a line is coloured from what is above it
// without lexing the whole text.
//
// The colours follow Python's own tokenizer (3.12 and later for f-strings, whose
// replacement fields are code and may reuse the string's quote): a line is whatever
// bytes it holds, so a CR before the line feed, or a lone CR, ends a physical line as it
// does for Python, and a UTF-8 byte-order mark is a blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace python_colour {

enum TokenClass : uint8_t {
	kPlain,
	kKeyword,
	kSoftKeyword,  // match, case, type and _ where the grammar makes them keywords
	kBuiltin,
	kString,
	kComment,
	kNumber,
	kDecorator,
	kDefinition,  // the name after def or class
	kClassCount,
};

// The state a line starts in, as an opaque 32-bit value: kNormal is code outside any
// bracket or string. What else a line can start in (a string left open, the brackets
// open around it, the f-strings and replacement fields it is inside) is the lexer's
// own; equal states mean equal starts, so a view may stop relexing where a state comes
// out as it was. Small states are encoded in the value; the others are kept in a table
// of the lexer's, shared by all threads. Any value reads as some state: one the lexer
// never gave reads as kNormal or as a string left open.
using State = uint32_t;
constexpr State kNormal = 0;

struct Span {
	int32_t start;  // from the line's start
	int32_t end;
	TokenClass token;
};

// Lexes `length` bytes of one line (without its line feed). Appends the spans that are
// not plain, in order, and returns the state the next line starts in.
State LexLine(const char* text, int32_t length, State state, std::vector<Span>* spans);

// The token class of the bytes at `column` of a line that LexLine split into `spans`.
TokenClass ClassAt(const std::vector<Span>& spans, int32_t column);

// The names coloured as builtins, sorted.
std::vector<std::string_view> BuiltinNames();

}  // namespace python_colour
