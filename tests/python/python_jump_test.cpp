// Colouring after a jump: whatever way the view got to a line, what it shows of it is
// what a lex of the whole text from its first line gives, or plain while the states of
// the lines above are still being worked out; never a colour from a guess.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include <PythonStyler.h>

#include "TextViewWindow.h"

namespace {

std::vector<std::string> SplitLines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	for (;;) {
		size_t feed = text.find('\n', start);
		lines.push_back(text.substr(start, feed == std::string::npos ? std::string::npos : feed - start));
		if (feed == std::string::npos)
			return lines;
		start = feed + 1;
	}
}

// The style of every byte of every line, lexed from the first line down.
std::vector<std::vector<uint8>> FullLex(const std::vector<std::string>& lines)
{
	PythonStyler styler;
	std::vector<std::vector<uint8>> styles;
	uint32 state = 0;
	std::vector<text_style_span> spans;
	for (const std::string& line : lines) {
		spans.clear();
		state = styler.StyleLine(line.data(), static_cast<int32>(line.size()), state, &spans);
		std::vector<uint8> bytes(line.size(), 0);
		for (const text_style_span& span : spans)
			for (int32 i = span.start; i < span.end && i < static_cast<int32>(bytes.size()); i++)
				bytes[static_cast<size_t>(i)] = span.style;
		styles.push_back(bytes);
	}
	return styles;
}

struct Shown {
	int first = 0;       // the top line
	int lines = 0;       // lines compared
	int wrong = 0;       // lines with a byte in another colour than the full lex gives
	int plain = 0;       // lines shown plain that the full lex colours
	std::string example;  // the first wrong line
};

// Draws what is damaged and compares each line on screen, byte by byte, through the
// view's style of a byte, with the full lex. A byte is right when it has the full lex's
// style; with `plain_allowed` a line may also be all plain.
Shown CompareShown(TextViewWindow& w, const std::vector<std::string>& lines,
	const std::vector<std::vector<uint8>>& expected, bool plain_allowed)
{
	RunOnMain([] { Fl::flush(); });
	return w.Displayed([&](TextDisplay* d) {
		Shown shown;
		shown.first = d->TopLine();
		int last = std::min<int>(shown.first + d->VisibleRows(), static_cast<int>(lines.size()));
		for (int line = shown.first; line < last; line++) {
			int start = d->Lines().Start(line);
			const std::vector<uint8>& want = expected[static_cast<size_t>(line)];
			std::vector<uint8> got(want.size());
			bool all_plain = true, same = true;
			for (size_t i = 0; i < want.size(); i++) {
				got[i] = d->StyleAt(start + static_cast<int>(i));
				all_plain = all_plain && got[i] == 0;
				same = same && got[i] == want[i];
			}
			shown.lines++;
			if (same)
				continue;
			if (plain_allowed && all_plain) {
				shown.plain++;
				continue;
			}
			shown.wrong++;
			if (shown.example.empty())
				shown.example = std::to_string(line + 1) + ": " + lines[static_cast<size_t>(line)];
		}
		return shown;
	});
}

struct Fixture : TextViewWindow {
	explicit Fixture(const std::string& text)
		: TextViewWindow(text, new PythonStyler(), PythonStyler::Styles(), python_colour::kClassCount,
			  "jump test")
	{
	}
	void GoToLine(int line)
	{
		Locked([&](BTextView* v) { v->GoToLine(line); return 0; });
	}
};

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

// The installed Python's standard library folder; "" when there is none.
std::string StandardLibrary()
{
	return ShellOutput("python3 -c 'import sysconfig; print(sysconfig.get_paths()[\"stdlib\"])' 2>/dev/null");
}

// A module whose docstring of 800 lines holds words that are keywords in code, quotes
// and brackets, with code above and below it.
std::string DocstringModule(int doc_first, int doc_last, int count)
{
	std::string text;
	for (int i = 0; i < count; i++) {
		if (i == doc_first)
			text += "\"\"\"The table, for those who don't read code: if x is None, return [it]";
		else if (i > doc_first && i < doc_last)
			text += "for each row in the table, import it; if it's (not) there, raise 'no' " + std::to_string(i);
		else if (i == doc_last)
			text += "end of the docstring\"\"\"";
		else
			text += "def f" + std::to_string(i) + "(x): return x + 1  # line " + std::to_string(i);
		text += '\n';
	}
	return text;
}

}  // namespace

TEST(PythonJump, GoToLineIntoALongDocstringColoursItAsTheWholeTextDoes)
{
	// Lines 4501 to 5301 as the editor counts them from 1.
	const int doc_first = 4500, doc_last = 5300;
	std::string text = DocstringModule(doc_first, doc_last, 6000);
	std::vector<std::string> lines = SplitLines(text);
	std::vector<std::vector<uint8>> expected = FullLex(lines);
	Fixture f(text);
	for (int target : {5249, 5299, 5310, 4000, 5900, 4600}) {
		SCOPED_TRACE("line " + std::to_string(target + 1));
		f.GoToLine(target);
		Shown shown = CompareShown(f, lines, expected, true);
		EXPECT_GT(shown.lines, 5);
		EXPECT_EQ(shown.wrong, 0) << shown.example;
	}
	ASSERT_TRUE(f.WaitForStates());
	for (int target : {5249, 5310, 4600}) {
		SCOPED_TRACE("line " + std::to_string(target + 1));
		f.GoToLine(target);
		Shown shown = CompareShown(f, lines, expected, false);
		EXPECT_EQ(shown.wrong, 0) << shown.example;
	}
}

// The standard library's longest files, entered at a table of lines past the first
// screens: right at once or plain, and right once the states are known.
TEST(PythonJump, JumpsIntoTheStandardLibrarysLongFilesShowWhatTheWholeTextGives)
{
	std::string folder = StandardLibrary();
	if (folder.empty())
		GTEST_SKIP() << "no python3";
	int files = 0;
	for (const char* name : {"_pydecimal.py", "pydoc_data/topics.py"}) {
		std::string text = ReadFile(folder + "/" + name);
		if (text.empty())
			continue;
		files++;
		SCOPED_TRACE(name);
		std::vector<std::string> lines = SplitLines(text);
		std::vector<std::vector<uint8>> expected = FullLex(lines);
		int count = static_cast<int>(lines.size());
		// From the end up, so that no jump lands near lines an earlier one showed.
		std::vector<int> targets;
		for (int line = count - 1; line > 400; line -= count / 40)
			targets.push_back(line);
		Fixture f(text);
		Shown total;
		for (int pass = 0; pass < 2; pass++) {
			// First straight after opening, then once the states are known.
			if (pass == 1) {
				ASSERT_TRUE(f.WaitForStates());
			}
			for (int target : targets) {
				f.GoToLine(target);
				Shown shown = CompareShown(f, lines, expected, pass == 0);
				EXPECT_GT(shown.lines, 5);
				EXPECT_EQ(shown.wrong, 0) << "after a jump to line " << target + 1 << ", "
					<< (pass == 0 ? "at once" : "once known") << ": " << shown.example;
				total.lines += shown.lines;
				total.wrong += shown.wrong;
			}
		}
		printf("%s: %d lines, %zu jumps, %d of %d shown lines wrong\n", name, count,
			2 * targets.size(), total.wrong, total.lines);
	}
	if (files == 0)
		GTEST_SKIP() << "no standard library at " << folder;
}
