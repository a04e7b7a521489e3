// The Python lexer as it was before f-string fields, soft keywords by the grammar and
// CR line ends, kept unchanged so that the lexer benchmark can measure against it in
// the same run. It splits one line into coloured spans, given the state the line starts
// in (inside a triple-quoted string, or a string continued with a backslash), and tells
// the state the next line starts in.
#pragma once

#include <cstdint>
#include <vector>

namespace baseline_colour {

enum TokenClass : uint8_t {
	kPlain,
	kKeyword,
	kSoftKeyword,
	kBuiltin,
	kString,
	kComment,
	kNumber,
	kDecorator,
	kDefinition,  // the name after def or class
	kClassCount,
};

// The state a line starts in.
enum State : uint8_t {
	kNormal,
	kTripleSingle,      // inside '''
	kTripleDouble,      // inside """
	kSingleContinued,   // inside '...' that the line before continued with a backslash
	kDoubleContinued,   // inside "..."
	kStateCount,
};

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

}  // namespace baseline_colour
