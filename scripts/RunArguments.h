// The command-line arguments of a run in the window: typed as a shell's words are, but
// given to the script by no shell. Blanks part the words; single quotes keep everything
// up to the next one; double quotes keep everything up to the next unescaped one, a
// backslash in them escaping only \ " $ ` and a line feed; a backslash outside quotes
// escapes the next character (one that ends the text stays). Nothing is expanded: no globbing, no ~, no variables, no
// commands.
#pragma once

#include <string>
#include <vector>

class RunArguments {
public:
	// Splits `text` into `words`. False, with `error` saying why for the user and
	// `words` left alone, when a quote is never closed.
	static bool Split(const std::string& text, std::vector<std::string>* words,
		std::string* error);
};
