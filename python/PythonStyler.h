// Python colouring for the text view: the lexer (PythonColour) as a BTextStyler. Its
// style indices are the lexer's token classes, and its line states the lexer's states.
#pragma once

#include <vector>

#include <TextStyler.h>

#include "PythonColour.h"

class PythonStyler : public BTextStyler {
public:
	uint32 StyleLine(const char* text, int32 length, uint32 state,
		std::vector<text_style_span>* spans) override;
	uint32 NextState(const char* text, int32 length, uint32 state) override;
	// Brackets pair in code, not in strings or comments.
	bool PairsBrackets(uint8 style) const override;

	// The style table for the token classes, by class (kClassCount entries): plain text
	// in the view's colour, the others each at least 4.5:1 against white.
	static const text_style* Styles();

private:
	std::vector<python_colour::Span> spans_;
};
