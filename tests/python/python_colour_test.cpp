// The Python lexer on its own: hand-written cases, and properties of its states.
// tokenize_test.cpp checks the same cases and the standard library against Python.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HardCases.h"
#include "LexText.h"
#include "PythonColour.h"

namespace {

using namespace python_colour;

// The lines where `got` differs from `want`, with both under the source line.
std::string Differences(const std::string& source, const std::string& want, const std::string& got)
{
	std::string out;
	size_t start = 0;
	while (start < source.size()) {
		size_t end = source.find('\n', start);
		end = end == std::string::npos ? source.size() : end + 1;
		bool same = true;
		for (size_t k = start; k < end; k++)
			same = same && (source[k] == '\n' || source[k] == '\r' || want[k] == '?' || want[k] == got[k]);
		if (!same) {
			std::string line = source.substr(start, end - start);
			for (char& c : line)
				c = c == '\r' ? '~' : c == '\n' ? ' ' : c;
			out += "  text " + line + "\n  want " + want.substr(start, end - start) + "\n  got  " +
				got.substr(start, end - start) + "\n";
		}
		start = end;
	}
	return out;
}

TEST(PythonColour, HardCasesHaveTheirClasses)
{
	for (const hard_cases::Case& c : hard_cases::kCases) {
		std::string source = c.source;
		if (source.size() != strlen(c.classes)) {
			ADD_FAILURE() << c.name << ": the classes must be one a byte";
			continue;
		}
		std::string got = lex_text::Classes(source);
		EXPECT_EQ(Differences(source, c.classes, got), "") << c.name;
	}
}

// A view stops relexing where a line's state comes out as it was: states of the same
// nesting must be equal, whatever text led there, and different nestings different.
TEST(PythonColour, StatesNameTheNestingAlone)
{
	auto end_state = [](const std::string& text) {
		std::vector<Span> spans;
		return LexLine(text.data(), static_cast<int32_t>(text.size()), kNormal, &spans);
	};
	struct Case {
		const char* a;
		const char* b;
		bool same;
	} cases[] = {
		{"x = f\"\"\"{a", "z = f\"\"\"{len(y)", true},    // in a field of a triple f-string
		{"x = f\"\"\"{a", "x = f'''{a", false},             // other quotes
		{"x = f\"\"\"{a", "x = f\"\"\"{a:", false},         // in its format specifier
		{"x = f\"\"\"{a", "x = f\"\"\"{(a", false},         // a bracket open in the field
		{"x = f\"\"\"{a", "x = rf\"\"\"{a", false},         // raw
		{"s = '''", "t = ('''", false},                     // a bracket open around it
		{"s = '''", "'''", true},
		{"f(", "g(1, ", true},
		{"f(", "f((", false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(end_state(c.a) == end_state(c.b), c.same) << c.a << " | " << c.b;
		EXPECT_NE(end_state(c.a), kNormal) << c.a;
	}
	EXPECT_EQ(end_state("f\"\"\"{a}\"\"\" + (1)"), kNormal);
}

// Texts of quotes, braces, prefixes, backslashes and keywords in any order: spans stay
// in order and inside the line, nothing runs away however deep the nesting, and a CR
// ends a line exactly as a line feed does.
TEST(PythonColour, AnyTextLexesSanelyAndCrIsALineEnd)
{
	static const char* const kPieces[] = {
		"f\"", "f'", "f\"\"\"", "rf'''", "\"", "'", "\"\"\"", "{", "}", "{{", "(", ")", "[", "]",
		":", "!r", "=", "\\", "#c", " ", "\n", "\n", "x", "match", "case", "_", "type", "def",
		"@d", "1", "0x1f", "1.5e3", "if", ";", ".", "\xef\xbb\xbf", "\\N{", "t'",
	};
	std::mt19937 random(19);
	for (int round = 0; round < 400; round++) {
		std::string text;
		int pieces = 1 + static_cast<int>(random() % 120);
		for (int k = 0; k < pieces; k++)
			text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
		std::string by_feeds = lex_text::Classes(text);

		// Every span in order and in its line.
		std::vector<Span> spans;
		State state = kNormal;
		size_t start = 0;
		while (start <= text.size()) {
			size_t end = text.find('\n', start);
			end = end == std::string::npos ? text.size() : end;
			spans.clear();
			state = LexLine(text.data() + start, static_cast<int32_t>(end - start), state, &spans);
			int32_t last = 0;
			for (const Span& span : spans) {
				ASSERT_LE(last, span.start) << text;
				ASSERT_LT(span.start, span.end) << text;
				ASSERT_LE(span.end, static_cast<int32_t>(end - start)) << text;
				last = span.end;
			}
			if (end == text.size())
				break;
			start = end + 1;
		}

		std::string crs = text;
		for (char& c : crs)
			c = c == '\n' ? '\r' : c;
		std::string by_crs(crs.size(), '.');
		spans.clear();
		LexLine(crs.data(), static_cast<int32_t>(crs.size()), kNormal, &spans);
		for (const Span& span : spans)
			for (int32_t k = span.start; k < span.end; k++)
				by_crs[static_cast<size_t>(k)] = lex_text::Letter(span.token);
		for (size_t k = 0; k < text.size(); k++)
			if (text[k] == '\n')
				by_crs[k] = by_feeds[k];
		ASSERT_EQ(by_crs, by_feeds) << text;
	}
}

// The states of nested f-strings live in a table shared by every thread: threads that
// make new states at once each get the classes one thread alone gets.
TEST(PythonColour, ThreadsShareTheStates)
{
	// Each thread's text has brackets of its own depths in its fields: states no other
	// thread makes.
	auto text_of = [](size_t thread) {
		std::string text;
		for (size_t k = 0; k < 100; k++) {
			std::string open(thread * 100 + k, '('), close(thread * 100 + k, ')');
			text += "s = f'''{x:{w}}\n" + open + "f\"{\n" + std::to_string(k) + "}\"" + close + "\n'''\n";
		}
		return text;
	};
	std::vector<std::string> got(4);
	std::vector<std::thread> threads;
	for (size_t t = 0; t < got.size(); t++)
		threads.emplace_back([&, t] { got[t] = lex_text::Classes(text_of(t)); });
	for (std::thread& t : threads)
		t.join();
	for (size_t t = 0; t < got.size(); t++)
		EXPECT_EQ(got[t], lex_text::Classes(text_of(t))) << t;
}

TEST(PythonColour, DeepNestingStaysBounded)
{
	// Brackets past what a state holds directly, and f-strings nested past what it
	// keeps: both lex, and the text after them is code again once they close.
	std::string brackets(70000, '(');
	std::string text = brackets + "\n" + std::string(70000, ')') + "\nif x: pass\n";
	std::string classes = lex_text::Classes(text);
	EXPECT_EQ(classes.substr(classes.size() - 11, 10), "kk....kkkk");

	std::string nested = "x";
	for (int k = 0; k < 40; k++)
		nested = "f\"{" + nested + "}\"";
	text = nested + "\nif x: pass\n";
	classes = lex_text::Classes(text);
	EXPECT_EQ(classes.substr(classes.size() - 11, 10), "kk....kkkk");
}

}  // namespace
