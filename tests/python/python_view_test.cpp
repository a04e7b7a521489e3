// Python colouring in a shown text view: the Python styler names each kind of token,
// follows edits across lines, and pairs brackets in code only.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <PythonStyler.h>

#include "TextViewWindow.h"

namespace {

// A text view coloured as the editor colours Python.
struct Fixture : TextViewWindow {
	explicit Fixture(const char* title = "textview test", const char* initial_text = "")
		: TextViewWindow(initial_text, new PythonStyler(), PythonStyler::Styles(),
			  python_colour::kClassCount, title)
	{
	}
};

python_colour::TokenClass TokenOf(Fixture& f, const std::string& text, const std::string& word,
	size_t from = 0)
{
	size_t at = text.find(word, from);
	EXPECT_NE(at, std::string::npos) << word;
	return f.Displayed([&](TextDisplay* d) {
		return static_cast<python_colour::TokenClass>(d->StyleAt(static_cast<int>(at)));
	});
}

}  // namespace

TEST(PythonStyler, PythonColouringNamesEachKindOfToken)
{
	using namespace python_colour;
	const std::string text =
		"import os\n"
		"@dataclass\n"
		"class Point(Base):\n"
		"    '''doc\n"
		"    still doc'''\n"
		"    def move(self, dx=1.5e3, dy=0x1F):\n"
		"        s = f\"x={self.x}\" + rb'\\d' + b\"raw\"  # note\n"
		"        match dx:\n"
		"            case _:\n"
		"                print(len(s))\n"
		"        match = 3\n"
		"        return None\n";
	struct Case {
		const char* word;
		TokenClass token;
	} cases[] = {
		{"import", kKeyword}, {"os", kPlain}, {"@dataclass", kDecorator}, {"class P", kKeyword},
		{"Point", kDefinition}, {"Base", kPlain}, {"'''doc", kString}, {"still", kString},
		{"doc'''", kString}, {"def", kKeyword}, {"move", kDefinition}, {"1.5e3", kNumber},
		{"0x1F", kNumber}, {"f\"x=", kString}, {"{self.x}", kPlain}, {"rb'", kString},
		{"b\"raw", kString}, {"# note", kComment}, {"match dx", kSoftKeyword}, {"case", kSoftKeyword},
		{"_:", kSoftKeyword}, {"print", kBuiltin}, {"len", kBuiltin}, {"match =", kPlain},
		{"None", kKeyword}, {"return", kKeyword},
	};
	Fixture f("textview test", text.c_str());
	for (const Case& c : cases)
		EXPECT_EQ(TokenOf(f, text, c.word), c.token) << c.word;

	// An edit that opens a triple-quoted string colours what follows as string, down
	// to where the string closes, and undoing it gives the code back its colours.
	f.Locked([](BTextView* v) { v->Select(0, 0); return 0; });
	f.Keys("\"\"\"");
	std::string edited = "\"\"\"" + text;
	EXPECT_EQ(TokenOf(f, edited, "import"), kString);
	EXPECT_EQ(TokenOf(f, edited, "class P"), kString);
	EXPECT_EQ(TokenOf(f, edited, "return"), kString);
	f.Keys("\"\"\"");
	edited = "\"\"\"\"\"\"" + text;
	EXPECT_EQ(TokenOf(f, edited, "import"), kKeyword);
	EXPECT_EQ(TokenOf(f, edited, "return"), kKeyword);
	// Closing the docstring early makes its second line code.
	f.Command(B_UNDO);
	f.Command(B_UNDO);
	ASSERT_EQ(f.Text(), text);
	size_t doc_end = text.find("still") - 1;
	f.Locked([&](BTextView* v) { v->Select(doc_end, doc_end); return 0; });
	f.Keys("'''");
	edited = text.substr(0, doc_end) + "'''" + text.substr(doc_end);
	EXPECT_EQ(TokenOf(f, edited, "still"), kPlain);
	EXPECT_EQ(TokenOf(f, edited, "def"), kString);  // the old closing quotes open one now
	f.Command(B_UNDO);
	EXPECT_EQ(TokenOf(f, text, "still"), kString);
	EXPECT_EQ(TokenOf(f, text, "def"), kKeyword);

	// Switched off, everything is plain.
	f.Locked([](BTextView* v) { v->SetStyler(nullptr); return 0; });
	EXPECT_EQ(TokenOf(f, text, "import"), kPlain);
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->Styler(); }), nullptr);
}

TEST(PythonStyler, TheBracketPairedWithTheOneAtTheCaretIsHighlighted)
{
	struct Case {
		const char* text;
		int32 caret;
		int first, second;  // -1: none
	} cases[] = {
		{"f(a[1], {2})", 1, 1, 11},      // before an opening bracket
		{"f(a[1], {2})", 12, 1, 11},     // after a closing one
		{"f(a[1], {2})", 3, 3, 5},
		{"f(a[1], {2})", 10, 8, 10},
		{"x = (1,\n     2)\n", 4, 4, 14},  // across lines
		{"s = (')', \"(\")", 4, 4, 13},     // brackets in strings pair with nothing
		{"(  # )\n)", 0, 0, 7},            // nor in comments
		{"(a", 0, -1, -1},
		{"a b", 1, -1, -1},
	};
	Fixture f;
	for (const Case& c : cases) {
		f.SetText(c.text, c.caret, c.caret);
		std::pair<int, int> got = f.Locked([](BTextView* v) {
			ToolkitLock lock;
			int a = -1, b = -1;
			dynamic_cast<TextDisplay*>(v->ToolkitWidget())->MatchedBrackets(&a, &b);
			return std::make_pair(a, b);
		});
		EXPECT_EQ(got, std::make_pair(c.first, c.second)) << c.text << " caret " << c.caret;
	}
}

