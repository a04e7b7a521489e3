// Lexes a whole text line by line as the view does (lines end at line feeds, each
// starting in the state the one before ended in) and gives one class letter per byte:
//
//     .  plain     k  keyword   s  soft keyword   b  builtin   S  string
//     c  comment   n  number    @  decorator      D  definition
//
// the letters tokenize_classes.py writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "PythonColour.h"

namespace lex_text {

inline char Letter(python_colour::TokenClass token)
{
	static const char kLetters[] = ".ksbScn@D";
	return kLetters[token];
}

inline std::string Classes(std::string_view text)
{
	std::string out(text.size(), '.');
	std::vector<python_colour::Span> spans;
	python_colour::State state = python_colour::kNormal;
	size_t start = 0;
	while (start <= text.size()) {
		size_t feed = text.find('\n', start);
		size_t end = feed == std::string_view::npos ? text.size() : feed;
		spans.clear();
		state = python_colour::LexLine(text.data() + start, static_cast<int32_t>(end - start), state, &spans);
		for (const python_colour::Span& span : spans)
			for (int32_t k = span.start; k < span.end; k++)
				out[start + static_cast<size_t>(k)] = Letter(span.token);
		if (feed == std::string_view::npos)
			break;
		start = feed + 1;
	}
	return out;
}

}  // namespace lex_text
