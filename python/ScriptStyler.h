// The editor's styler: Python's colours (when colouring is on) and, colouring or not,
// the leading blanks of lines that Python rejects for mixing tabs and spaces.
//
// A line's state holds what that check needs from the lines above (the lexer's state,
// the brackets open, a backslash, Python's stacks of indentation). The view keeps one
// 32-bit state a line, so the styler keeps the states in a table and hands out their
// indices: equal states get the same index, so the view's restyling after an edit
// still stops where the states below come out as before.
#pragma once

#include <unordered_map>
#include <vector>

#include <TextStyler.h>

#include "PythonColour.h"
#include "PythonIndent.h"

class ScriptStyler : public BTextStyler {
public:
	// The style of the rejected blanks, after the lexer's classes.
	static constexpr uint8 kMixedIndentStyle = python_colour::kClassCount;

	explicit ScriptStyler(bool colour);

	uint32 StyleLine(const char* text, int32 length, uint32 state,
		std::vector<text_style_span>* spans) override;
	bool PairsBrackets(uint8 style) const override;

	bool Colours() const { return colour_; }
	// The lexer's state at the start of a line in state `state` (from the view).
	python_colour::State LexState(uint32 state) const;

	// The style of the rejected blanks: a reddish background and a wavy line.
	static text_style MixedIndentStyle();

private:
	uint32 Intern(const python_indent::LineState& state);

	struct Hash {
		size_t operator()(const python_indent::LineState& state) const;
	};

	bool colour_;
	python_indent::Stacks stacks_;
	std::vector<python_indent::LineState> states_;
	std::unordered_map<python_indent::LineState, uint32, Hash> indices_;
	std::vector<python_colour::Span> spans_;
};
