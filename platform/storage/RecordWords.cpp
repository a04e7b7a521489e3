/*
 * Turns text into words without blanks or line ends and back, and prints 64-bit values at a fixed
 * width of 16 digits.
 */
#include "RecordWords.h"

#include <cstdio>
#include <cstdlib>

std::string record_escaped(const std::string& text)
{
	std::string out;
	// Unsigned, so that 0xE9 prints as %E9 and is not sign-extended; "a b%" becomes "a%20b%25".
	for (unsigned char c : text) {
		if (c > ' ' && c < 0x7f && c != '%') {
			out += static_cast<char>(c);
		} else {
			char hex[4];
			snprintf(hex, sizeof hex, "%%%02X", c);
			out += hex;
		}
	}
	return out;
}

bool record_unescaped(const std::string& word, std::string* out)
{
	out->clear();
	for (size_t i = 0; i < word.size(); i++) {
		if (word[i] != '%') {
			*out += word[i];
			continue;
		}
		// In "a%4" i is 1, and 3 >= 3 refuses it.
		if (i + 2 >= word.size())
			return false;
		char hex[3] = {word[i + 1], word[i + 2], '\0'};
		char* end = nullptr;
		long value = strtol(hex, &end, 16);
		if (end != hex + 2)
			return false;
		*out += static_cast<char>(value);
		i += 2;
	}
	return true;
}

std::string record_hex(uint64 value)
{
	char text[20];
	snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
	return text;
}
