/*
 * Runs each line through LexLine and passes the result to the text view, with token numbers
 * serving as style indices and the lexer's end state as the view's line state. A line can
 * therefore only be styled with the state the line above it returned.
 */
#include "PythonStyler.h"

using namespace python_colour;

namespace {

text_style Colour(uint8 red, uint8 green, uint8 blue)
{
	return text_style{{red, green, blue, 255}, {0, 0, 0, 0}, 0};
}

// StyleLine hands out a token's number as its style index, so the rows must stand in the order of
// the token classes.
const text_style kStyles[kClassCount] = {
	/* kPlain */ {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
	/* kKeyword */ Colour(0xA0, 0x00, 0xA0),
	/* kSoftKeyword */ Colour(0x80, 0x30, 0xC0),
	/* kBuiltin */ Colour(0x90, 0x50, 0x00),
	/* kString */ Colour(0x00, 0x7A, 0x00),
	/* kComment */ Colour(0xB0, 0x00, 0x00),
	/* kNumber */ Colour(0x00, 0x60, 0xB0),
	/* kDecorator */ Colour(0x80, 0x60, 0x00),
	/* kDefinition */ Colour(0x00, 0x40, 0xE0),
};

}  // namespace

uint32 PythonStyler::StyleLine(const char* text, int32 length, uint32 state,
	std::vector<text_style_span>* spans)
{
	// The view's states are the lexer's (a guess is 0, kNormal: code).
	spans_.clear();
	State next = LexLine(text, length, state, &spans_);
	for (const Span& span : spans_)
		spans->push_back({span.start, span.end, static_cast<uint8>(span.token)});
	return next;
}

uint32 PythonStyler::NextState(const char* text, int32 length, uint32 state)
{
	// Passes no span list, as only the end state is wanted here.
	return LexLine(text, length, state, nullptr);
}

bool PythonStyler::PairsBrackets(uint8 style) const
{
	return style != kString && style != kComment;
}

const text_style* PythonStyler::Styles()
{
	return kStyles;
}
