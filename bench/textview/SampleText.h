// The benchmarks' big text, the same for every program they compare.
#pragma once

#include <random>
#include <string>

// A Python-looking text of about `size` bytes: functions with docstrings and lines of
// keywords, names, strings, numbers and comments.
inline std::string MakeText(size_t size)
{
	static const char* words[] = {"def", "return", "self", "value", "print", "import", "for",
		"in", "range", "x", "y", "data", "result", "if", "else", "None", "True", "'text'",
		"\"s\"", "# note", "123", "0x1f"};
	std::mt19937 random(1);
	std::string text;
	text.reserve(size + 200);
	for (int i = 0; text.size() < size; i++) {
		if (i % 20 == 0) {
			text += "def func_" + std::to_string(i) + "(self, a, b=" + std::to_string(i) + "):\n";
		} else if (i % 20 == 1) {
			text += "    \"\"\"Docstring " + std::to_string(i) + ".\"\"\"\n";
		} else {
			text += "   ";
			int n = 2 + static_cast<int>(random() % 11);
			for (int k = 0; k < n; k++) {
				text += ' ';
				text += words[random() % (sizeof words / sizeof words[0])];
			}
			text += '\n';
		}
	}
	return text;
}
