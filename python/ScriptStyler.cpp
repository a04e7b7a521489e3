/*
 * Styles a line by lexing it, checking its indentation with CheckLine and turning the resulting
 * LineState into an index for the view. The next line's call looks that index up again. Indices,
 * and the stack numbers inside the states, mean something only to the styler that gave them.
 */
#include "ScriptStyler.h"


using namespace python_colour;
using python_indent::LineState;

ScriptStyler::ScriptStyler(bool colour)
	:
	colour_(colour)
{
	Intern(LineState());  // index 0: the start of the text, and the view's guess
}

size_t ScriptStyler::Hash::operator()(const LineState& state) const
{
	size_t h = state.lex;
	h = h * 0x9E3779B1u ^ static_cast<size_t>(state.depth);
	h = h * 0x9E3779B1u ^ state.stack;
	return h * 2 + (state.continued ? 1 : 0);
}

// States are only appended, so an index given to the view keeps its meaning as long as the styler
// lives.
uint32 ScriptStyler::Intern(const LineState& state)
{
	auto found = indices_.find(state);
	if (found != indices_.end())
		return found->second;
	uint32 index = static_cast<uint32>(states_.size());
	states_.push_back(state);
	indices_.emplace(state, index);
	return index;
}

State ScriptStyler::LexState(uint32 state) const
{
	return state < states_.size() ? states_[state].lex : kNormal;
}

uint32 ScriptStyler::StyleLine(const char* text, int32 length, uint32 state,
	std::vector<text_style_span>* spans)
{
	// A state the styler never gave starts as the text's start does.
	const LineState& start = state < states_.size() ? states_[state] : states_[0];
	spans_.clear();
	// Lexed even with colouring off, as CheckLine needs the spans to tell code from strings and
	// comments.
	State next_lex = LexLine(text, length, start.lex, &spans_);
	LineState next;
	bool rejected = python_indent::CheckLine(text, length, spans_, next_lex, start, &next,
		&stacks_);
	int32 blanks = 0;
	if (rejected) {
		while (blanks < length && (text[blanks] == ' ' || text[blanks] == '\t'
				|| text[blanks] == '\f'))
			blanks++;
		spans->push_back({0, blanks, kMixedIndentStyle});
	}
	if (colour_) {
		for (const Span& span : spans_) {
			// Keeps colours off the marked blanks; `blanks` is 0 unless the line was rejected.
			if (span.end > blanks)
				spans->push_back({std::max(span.start, blanks), span.end,
					static_cast<uint8>(span.token)});
		}
	}
	// Intern may move the elements of states_, so `start` must not be used after it.
	return Intern(next);
}

bool ScriptStyler::PairsBrackets(uint8 style) const
{
	return style != kString && style != kComment;
}

text_style ScriptStyler::MixedIndentStyle()
{
	return text_style{{0xC0, 0x00, 0x00, 255}, {0xFF, 0xC8, 0x90, 255}, B_TEXT_WAVY_LINE};
}
