#include "RunArguments.h"

namespace {

bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n';
}

// Where the quote that opened at `at` stands, for a person: counted in characters from 1.
std::string Place(const std::string& text, size_t at)
{
	size_t characters = 0;
	for (size_t i = 0; i <= at && i < text.size(); i++) {
		if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
			characters++;
	}
	return std::to_string(characters);
}

}  // namespace

bool RunArguments::Split(const std::string& text, std::vector<std::string>* words,
	std::string* error)
{
	std::vector<std::string> found;
	std::string word;
	bool in_word = false;  // a word has begun, even an empty one ('' or "")
	size_t i = 0;
	const size_t n = text.size();
	while (i < n) {
		char c = text[i];
		if (IsBlank(c)) {
			if (in_word)
				found.push_back(word);
			word.clear();
			in_word = false;
			i++;
			continue;
		}
		if (c == '\\') {
			// A backslash that ends the text has nothing to escape: it stays, as in bash.
			if (i + 1 >= n) {
				word += c;
				in_word = true;
				i++;
				continue;
			}
			// A backslash before a line feed joins the lines, as in a shell.
			if (text[i + 1] != '\n') {
				word += text[i + 1];
				in_word = true;
			}
			i += 2;
			continue;
		}
		if (c == '\'') {
			size_t close = text.find('\'', i + 1);
			if (close == std::string::npos) {
				*error = "The single quote at character " + Place(text, i)
					+ " of the arguments is never closed.";
				return false;
			}
			word.append(text, i + 1, close - i - 1);
			in_word = true;
			i = close + 1;
			continue;
		}
		if (c == '"') {
			size_t open = i++;
			bool closed = false;
			while (i < n) {
				char d = text[i];
				if (d == '"') {
					closed = true;
					i++;
					break;
				}
				if (d == '\\' && i + 1 < n) {
					char e = text[i + 1];
					if (e == '\\' || e == '"' || e == '$' || e == '`') {
						word += e;
						i += 2;
						continue;
					}
					if (e == '\n') {
						i += 2;
						continue;
					}
				}
				word += d;
				i++;
			}
			if (!closed) {
				*error = "The double quote at character " + Place(text, open)
					+ " of the arguments is never closed.";
				return false;
			}
			in_word = true;
			continue;
		}
		word += c;
		in_word = true;
		i++;
	}
	if (in_word)
		found.push_back(word);
	words->swap(found);
	return true;
}
