// Toggle Comment and the name at the caret, on text alone. In the cases, "[" and "]" mark
// the selection's start and end, and "|" the caret.
#include <gtest/gtest.h>

#include <string>

#include "PythonEditing.h"

namespace {

using python_editing::NameAt;
using python_editing::ToggleComment;

// Offsets count bytes in the text once the marks are taken out; a caret is a selection whose start
// equals its end.
struct Marked {
	std::string text;
	size_t start = 0, end = 0;
};

// Copies every byte but the marks, so a case can't hold a literal bracket or bar as text. With no
// mark, both offsets stay 0.
Marked Parse(const std::string& marked)
{
	Marked out;
	for (char c : marked) {
		// An opening mark sets both offsets, and only "]" then moves the end: "x = [1\ny] = 2"
		// gives start 4 and end 7.
		if (c == '[' || c == '|')
			out.start = out.end = out.text.size();
		else if (c == ']')
			out.end = out.text.size();
		else
			out.text += c;
	}
	return out;
}

// Undoes Parse, so a result and its offsets compare as one string. An offset past the text's end
// makes insert throw.
std::string Show(const std::string& text, size_t start, size_t end)
{
	std::string out = text;
	if (start == end)
		return out.insert(start, "|");
	// The end goes in first, since inserting at the start would shift it by one.
	out.insert(end, "]");
	return out.insert(start, "[");
}

}  // namespace

// Least indentation is measured in columns: in "    a\n\tb" it is 4, which falls inside the second
// line's tab, so that line's "# " goes before the tab.
TEST(ToggleComment, CommentsAtTheLeastIndentationAndTakesItBack)
{
	struct Case {
		const char* name;
		const char* before;
		const char* after;
		bool back;  // toggling `after` gives `before`
	} cases[] = {
		{"caret in a line", "x| = 1", "# x| = 1", true},
		{"caret at the line's start moves with its text", "|x = 1", "# |x = 1", true},
		{"lines", "[x = 1\ny = 2]", "[# x = 1\n# y = 2]", true},
		{"back", "[# x = 1\n# y = 2]", "[x = 1\ny = 2]", true},
		{"a # with no blank after it", "#x|", "x|", false},
		{"a caret in what goes", "#| x", "|x", false},
		{"a caret after what goes", "# |x", "|x", true},
		{"some commented: all get one more", "[# a\nb]", "[# # a\n# b]", false},
		{"a block keeps its shape", "[def f():\n    return 1]", "[# def f():\n#     return 1]", true},
		{"at the block's own indentation", "    [a\n        b]", "    [# a\n    #     b]", true},
		{"blank lines stay", "[a\n\n  \nb]", "[# a\n\n  \n# b]", true},
		{"blank lines stay, going back", "[# a\n\n# b]", "[a\n\nb]", true},
		{"tabs", "[\tif x:\n\t\ty]", "[\t# if x:\n\t# \ty]", true},
		{"a tab and eight blanks are one column, as Python counts", "[        a\n\tb]",
			"[        # a\n\t# b]", true},
		{"a tab reaches past four blanks", "[    a\n\tb]", "[    # a\n# \tb]", true},
		{"a tab past the least indentation", "[  a\n\tb]", "[  # a\n# \tb]", true},
		{"deeper comments come back too", "[# a\n    # b]", "[a\n    b]", false},
		{"carriage returns are blanks", "[a\r\n\r\nb\r]", "[# a\r\n\r\n# b\r]", true},
		{"a selection within lines", "x = [1\ny] = 2", "# x = [1\n# y] = 2", true},
		{"a selection's end where \"# \" goes in moves past it", "  [a\n  ]b", "  [# a\n  # ]b",
			true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Marked in = Parse(c.before);
		std::string out;
		size_t start = in.start, end = in.end;
		// A failed assertion leaves the whole test, so later cases don't run.
		ASSERT_TRUE(ToggleComment(in.text, &start, &end, &out));
		EXPECT_EQ(Show(out, start, end), c.after);
		if (c.back) {
			// Starts from the expected text, not from the first toggle's output, so the way back
			// is checked on its own.
			Marked back = Parse(c.after);
			std::string again;
			ASSERT_TRUE(ToggleComment(back.text, &back.start, &back.end, &again));
			EXPECT_EQ(Show(again, back.start, back.end), c.before);
		}
	}
}

TEST(ToggleComment, LinesOfBlanksAloneChangeNothing)
{
	for (const char* text : {"", "   ", "\n\t\n", "\r\n"}) {
		size_t start = 0, end = 0;
		// A non-empty value shows up a call that clears the output as well as one that writes to
		// it.
		std::string out = "untouched";
		EXPECT_FALSE(ToggleComment(text, &start, &end, &out)) << text;
		EXPECT_EQ(out, "untouched");
	}
}

// Offsets are bytes, so the caret after "caf\xC3\xA9" is at 5. A call breaks a dotted chain,
// leaving "bar" from "foo().bar", and number text gives an empty name.
TEST(NameAt, TheIdentifierOrDottedNameAtTheCaret)
{
	struct Case {
		const char* line;
		const char* name;
	} cases[] = {
		{"os.pa|th.join(x)", "os.path.join"},
		{"|print(x)", "print"},
		{"print|(x)", "print"},
		{"print(|x)", "x"},
		{"x+|y", "y"},
		{"a|+b", "a"},
		{"foo().ba|r", "bar"},
		{"  _priv|ate = 1", "_private"},
		{"caf\xC3\xA9|", "caf\xC3\xA9"},
		{"x|.1", "x"},
		{"a..b|", "b"},
		{"x = |1.5", ""},
		{"3ab|c", ""},
		{"name.|", ""},
		{"  |  ", ""},
		{"|", ""},
	};
	for (const Case& c : cases) {
		Marked m = Parse(c.line);
		EXPECT_EQ(NameAt(m.text, m.start), c.name) << c.line;
	}
}
