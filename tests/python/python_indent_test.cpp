// Python's indentation rules: the TabError check against Python's own compiler, how a
// file's indentation is found, and what Enter does after a line.
#include <PythonIndent.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace python_indent;

namespace {

const char kPython[] = "/usr/bin/python3";

// The 1-based line of the first line CheckLine rejects, or 0.
int FirstRejected(const std::string& text)
{
	LineState state;
	Stacks stacks;
	std::vector<python_colour::Span> spans;
	int line = 1;
	size_t start = 0;
	while (true) {
		size_t end = text.find('\n', start);
		size_t stop = end == std::string::npos ? text.size() : end;
		const char* p = text.data() + start;
		int32_t size = static_cast<int32_t>(stop - start);
		spans.clear();
		python_colour::State next_lex = python_colour::LexLine(p, size, state.lex, &spans);
		LineState next;
		if (CheckLine(p, size, spans, next_lex, state, &next, &stacks))
			return line;
		state = next;
		if (end == std::string::npos)
			return 0;
		start = end + 1;
		line++;
	}
}

// For each text, what Python's compiler says: "ok", "tab N" for a TabError at line N,
// or "other N" for another error at line N.
std::vector<std::string> Compile(const std::vector<std::string>& texts)
{
	char path[] = "/tmp/scrivlet-indent-XXXXXX";
	int fd = mkstemp(path);
	if (fd < 0)
		return {};
	std::string all;
	for (const std::string& text : texts) {
		all += std::to_string(text.size()) + "\n" + text;
	}
	if (write(fd, all.data(), all.size()) != static_cast<ssize_t>(all.size())) {
		close(fd);
		return {};
	}
	close(fd);
	std::string command = std::string(kPython) + " -c '"
		"import sys\n"
		"data = open(sys.argv[1], \"rb\").read()\n"
		"at = 0\n"
		"while at < len(data):\n"
		"    nl = data.index(b\"\\n\", at)\n"
		"    n = int(data[at:nl])\n"
		"    src = data[nl + 1:nl + 1 + n]\n"
		"    at = nl + 1 + n\n"
		"    try:\n"
		"        compile(src, \"x\", \"exec\")\n"
		"        print(\"ok\")\n"
		"    except TabError as e:\n"
		"        print(\"tab\", e.lineno)\n"
		"    except SyntaxError as e:\n"
		"        print(\"other\", e.lineno)\n"
		"' " + path;
	std::vector<std::string> results;
	FILE* pipe = popen(command.c_str(), "r");
	char line[64];
	while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) {
		std::string result = line;
		if (!result.empty() && result.back() == '\n')
			result.pop_back();
		results.push_back(result);
	}
	if (pipe != nullptr)
		pclose(pipe);
	unlink(path);
	return results;
}

// Whether our first rejected line agrees with what Python said.
::testing::AssertionResult Agrees(const std::string& text, const std::string& python)
{
	int ours = FirstRejected(text);
	int line = 0;
	if (sscanf(python.c_str(), "tab %d", &line) == 1) {
		if (ours == line)
			return ::testing::AssertionSuccess();
	} else if (sscanf(python.c_str(), "other %d", &line) == 1) {
		// Python stopped at another error first: ours may only come after it.
		if (ours == 0 || ours >= line)
			return ::testing::AssertionSuccess();
	} else if (python == "ok" && ours == 0) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "Python: " << python << ", ours: line " << ours
		<< ", text:\n" << text;
}

}  // namespace

TEST(PythonIndent, TabErrorsAsPythonFindsThem)
{
	if (access(kPython, X_OK) != 0)
		GTEST_SKIP() << kPython << " is not installed";
	std::vector<std::string> texts = {
		"if x:\n\ty = 1\n        z = 2\n",         // tab then 8 spaces: TabError
		"if x:\n        y = 1\n\tz = 2\n",         // the other way round
		"if x:\n    y = 1\n\tz = 2\n",             // 4 spaces then a tab: deeper, fine?
		"if x:\n\ty = 1\n\tz = 2\n",
		"if x:\n  \ty = 1\n\tz = 2\n",             // blanks before a tab
		"if x:\n\tif y:\n\t\tpass\n\t        pass\n",
		"if x:\n\tpass\n# comment\n        # indented comment\n\tpass\n",
		"if x:\n\tpass\n\n        \n\tpass\n",   // blank lines of blanks
		"x = (1,\n        2,\n\t3)\n",             // inside brackets
		"s = '''\n\tinside\n        a string'''\nif x:\n\tpass\n",
		"x = 1 + \\\n\t2\nif x:\n        pass\n\tpass\n",
		"if x:\n\tif y:\n\t\tpass\n        pass\n",  // dedent to a level by other means
		"if x:\n        if y:\n\t\tpass\n",
		"if x:\n\f\tpass\n",                         // a form feed
		"def f():\n\treturn 1\ndef g():\n        return 2\n",
		"if x:\n\tpass\n    \tpass\n",
	};
	// Random blocks whose levels are written in tabs, in 8 spaces, or in a mix of both
	// (which Python takes for the same column only when it counts a tab as 8), with a
	// few lines in brackets, strings and comments between them.
	std::mt19937 random(16);
	auto level = [&](int k) {
		std::string blanks;
		for (int i = 0; i < k; i++) {
			switch (random() % 4) {
				case 0: blanks += "\t"; break;
				case 1: blanks += "        "; break;
				case 2: blanks += "    \t"; break;
				default: blanks += "\t"; break;
			}
		}
		return blanks;
	};
	for (int n = 0; n < 400; n++) {
		std::string text;
		int depth = 0;
		int lines = 3 + static_cast<int>(random() % 8);
		for (int l = 0; l < lines; l++) {
			int kind = static_cast<int>(random() % 10);
			if (kind < 4 && depth < 4) {
				text += level(depth) + "if x:\n";
				depth++;
				continue;
			}
			if (depth > 0 && random() % 3 == 0)
				depth = static_cast<int>(random() % (depth + 1));
			if (kind == 4)
				text += level(depth) + "y = (1,\n" + level(static_cast<int>(random() % 3)) + "2)\n";
			else if (kind == 5)
				text += level(static_cast<int>(random() % 3)) + "# note\n";
			else if (kind == 6)
				text += level(depth) + "s = \"\"\"\n" + level(1) + "text\"\"\"\n";
			else
				text += level(depth) + "pass\n";
		}
		texts.push_back(text);
	}
	std::vector<std::string> python = Compile(texts);
	ASSERT_EQ(python.size(), texts.size());
	int tab_errors = 0;
	for (size_t i = 0; i < texts.size(); i++) {
		EXPECT_TRUE(Agrees(texts[i], python[i]));
		tab_errors += python[i].compare(0, 3, "tab") == 0;
	}
	EXPECT_GT(tab_errors, 20);  // the random texts do hold TabErrors
}

TEST(PythonIndent, DetectsHowAFileIndents)
{
	struct Case {
		const char* what;
		std::string text;
		bool found;
		bool tabs;
		int width;
	} cases[] = {
		{"four spaces", "def f():\n    if x:\n        pass\n    return 1\n", true, false, 4},
		{"two spaces", "def f():\n  if x:\n    pass\n  return 1\n", true, false, 2},
		{"tabs", "def f():\n\tif x:\n\t\tpass\n\treturn 1\n", true, true, 0},
		{"mostly tabs", "def f():\n\ta\n\tb\n    c\n", true, true, 0},
		{"mostly spaces", "def f():\n    a\n    b\n\tc\n", true, false, 4},
		{"deep first step", "class A:\n    def f(self):\n        pass\n", true, false, 4},
		{"continuation lines do not count", "x = f(1,\n      2,\n      3)\nif x:\n    pass\n",
			true, false, 4},
		{"strings do not count", "s = '''\n  a\n  b\n  c'''\nif x:\n        pass\n", true,
			false, 8},
		{"no indented code", "x = 1\nprint(x)\n", false, true, 0},
		{"empty", "", false, true, 0},
		{"a comment alone", "x = 1\n    # note\n", false, true, 0},
	};
	for (const Case& c : cases) {
		Style style;
		style.tabs = true;
		style.width = 99;
		EXPECT_EQ(Detect(c.text.data(), static_cast<int32_t>(c.text.size()), &style), c.found)
			<< c.what;
		if (!c.found) {
			EXPECT_EQ(style.width, 99) << c.what;
			continue;
		}
		EXPECT_EQ(style.tabs, c.tabs) << c.what;
		if (!c.tabs)
			EXPECT_EQ(style.width, c.width) << c.what;
	}
}

TEST(PythonIndent, ColumnsAsPythonCountsThem)
{
	struct Case {
		std::string text;
		int column;
	} cases[] = {
		{"", 0}, {"\t", 8}, {"  \t", 8}, {"\t\t", 16}, {"    \t", 8}, {"        \t", 16},
		{"ab\tc", 9}, {"1234567\t", 8}, {"12345678\t", 16},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Column(c.text.data(), static_cast<int32_t>(c.text.size())), c.column) << c.text;
	Style spaces{false, 4};
	EXPECT_EQ(Level(spaces, 0), "    ");
	EXPECT_EQ(Level(spaces, 6), "  ");
	EXPECT_EQ(Level(Style{false, 2}, 3), " ");
	EXPECT_EQ(Level(Style{true, 4}, 3), "\t");
}

TEST(PythonIndent, WhatEnterDoesAfterALine)
{
	using python_colour::kNormal;
	// The state a line starts in after one that opens a triple-quoted string.
	std::vector<python_colour::Span> ignored;
	const python_colour::State kTripleDouble = python_colour::LexLine("s = \"\"\"", 7, kNormal,
		&ignored);
	struct Case {
		std::string line;
		python_colour::State state;
		int change;
	} cases[] = {
		{"def f(x):", kNormal, 1},
		{"    if x > 1:   ", kNormal, 1},
		{"if x:  # a comment", kNormal, 1},
		{"else:", kNormal, 1},
		{"d = {'a':", kNormal, 1},
		{"print('a:')", kNormal, 0},
		{"x = 1  # note:", kNormal, 0},
		{"s = 'ends in :'", kNormal, 0},
		{"s = \"\"\"text:", kNormal, 0},      // the line ends inside a string
		{"end of a string\"\"\" if x:", kTripleDouble, 1},
		{"inside a string:", kTripleDouble, 0},
		{"    return", kNormal, -1},
		{"    return x + 1", kNormal, -1},
		{"\t\tpass", kNormal, -1},
		{"break", kNormal, -1},
		{"continue  # next", kNormal, -1},
		{"raise ValueError('x')", kNormal, -1},
		{"return (x,", kNormal, 0},           // not complete
		{"return x + \\", kNormal, 0},
		{"returned = 1", kNormal, 0},
		{"passes()", kNormal, 0},
		{"x = 1; return", kNormal, 0},
		{"if x: return", kNormal, 0},
		{"# return", kNormal, 0},
		{"", kNormal, 0},
		{"returnr\xC3\xA9 = 1", kNormal, 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(LevelChangeAfter(c.line.data(), static_cast<int32_t>(c.line.size()), c.state),
			c.change) << c.line;
}
