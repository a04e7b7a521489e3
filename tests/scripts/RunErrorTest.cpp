// Reading where a run's error lies: the bootstrap's error file and tracebacks as Python
// prints them.
#include <RunError.h>

#include <gtest/gtest.h>

TEST(RunErrorTest, FromErrorFile)
{
	struct Case {
		const char* what;
		std::string bytes;
		// The number must be plain digits from 1 up: " 4" is refused though strtol would skip the
		// blank, and 99999999999 is past the 2147483647 a signed 32-bit integer holds.
		bool ok;
		int line;
		std::string message;
	} cases[] = {
		{"plain", "9\nZeroDivisionError: division by zero\n", true, 9,
			"ZeroDivisionError: division by zero"},
		{"message of several lines", "12\nValueError: a\nb\n", true, 12, "ValueError: a\nb"},
		{"no message", "3\n\n", true, 3, ""},
		{"empty", "", false, 0, ""},
		{"no line feed at the end", "9\nZeroDivisionError", false, 0, ""},
		{"not a number", "x\nE\n", false, 0, ""},
		{"zero", "0\nE\n", false, 0, ""},
		{"negative", "-4\nE\n", false, 0, ""},
		{"too big", "99999999999\nE\n", false, 0, ""},
		{"blank before the number", " 4\nE\n", false, 0, ""},
	};
	for (const Case& c : cases) {
		RunError error;
		// No case expects 77, so a refused file passes only if the call itself sets the line to 0.
		error.line = 77;
		EXPECT_EQ(RunError::FromErrorFile(c.bytes, &error), c.ok) << c.what;
		EXPECT_EQ(error.line, c.line) << c.what;
		EXPECT_EQ(error.message, c.message) << c.what;
	}
}

// The last traceback that names the document wins, and in it the document's last frame: with
// frames at 7, then 3, then a library's 40, the answer is 3. A later traceback through other files
// alone does not hide an earlier match.
TEST(RunErrorTest, FromTraceback)
{
	// The name itself holds a quote and the words that normally follow a name, so a search
	// stopping at the first match would cut it after "odd" and take "3.py" for the number.
	const std::string doc = "/home/u/my \"odd\", line 3.py";
	const std::string frame = "  File \"" + doc + "\", line ";
	struct Case {
		const char* what;
		std::string output;
		int line;
		std::string message;
	} cases[] = {
		{"innermost line in the document",
			"out\nTraceback (most recent call last):\n" + frame + "7, in <module>\n    f()\n"
			+ frame + "3, in f\n    1/0\n    ~^~\n"
			"  File \"/usr/lib/python3/x.py\", line 40, in g\n    pass\n"
			"ZeroDivisionError: division by zero\n",
			3, "ZeroDivisionError: division by zero"},
		{"syntax error, no header",
			frame + "2\n    x = (\n        ^\nSyntaxError: '(' was never closed\n",
			2, "SyntaxError: '(' was never closed"},
		{"chained: the last block",
			"Traceback (most recent call last):\n" + frame + "2, in <module>\n    1/0\n"
			"ZeroDivisionError: division by zero\n\n"
			"The above exception was the direct cause of the following exception:\n\n"
			"Traceback (most recent call last):\n" + frame + "4, in <module>\n    raise V\n"
			"ValueError: bad\n",
			4, "ValueError: bad"},
		{"the last traceback of several runs' output",
			"Traceback (most recent call last):\n" + frame + "5, in <module>\nKeyError: 1\n"
			"more output\nTraceback (most recent call last):\n"
			"  File \"/other.py\", line 9, in <module>\nNameError: x\n",
			5, "KeyError: 1"},
		{"repeated frames",
			"Traceback (most recent call last):\n" + frame + "4, in <module>\n    r(0)\n"
			+ frame + "3, in r\n    return r(n + 1)\n  [Previous line repeated 996 more times]\n"
			"RecursionError: maximum recursion depth exceeded\n",
			3, "RecursionError: maximum recursion depth exceeded"},
		{"colours and CRLF",
			"Traceback (most recent call last):\r\n  File \x1b[35m\"" + doc
			+ "\"\x1b[0m, line \x1b[35m6\x1b[0m, in \x1b[35m<module>\x1b[0m\r\n"
			"\x1b[1;35mNameError\x1b[0m: \x1b[35mname 'x' is not defined\x1b[0m\r\n",
			6, "NameError: name 'x' is not defined"},
		{"another file only",
			"Traceback (most recent call last):\n  File \"/home/u/other.py\", line 2, in <module>\n"
			"OSError: no\n",
			0, ""},
		{"a file whose name begins with the document's",
			"Traceback (most recent call last):\n  File \"" + doc + "x\", line 2, in <module>\n"
			"OSError: no\n",
			0, ""},
		{"no traceback", "File \"" + doc + "\", line 3\nplain output\n", 0, ""},
		{"unfinished", "Traceback (most recent call last):\n" + frame + "8, in <module>\n", 0, ""},
	};
	for (const Case& c : cases) {
		RunError error;
		EXPECT_EQ(RunError::FromTraceback(c.output, doc, &error), c.line > 0) << c.what;
		EXPECT_EQ(error.line, c.line) << c.what;
		EXPECT_EQ(error.message, c.message) << c.what;
	}
}

// The last quote followed by ", line " ends the name, so quotes inside it survive. Exactly two
// blanks must lead, and after the number comes a comma or the line's end.
TEST(RunErrorTest, ParseFileLine)
{
	struct Case {
		std::string line;
		bool ok;
		std::string file;
		int number;
	} cases[] = {
		{"  File \"/a/b.py\", line 12, in <module>", true, "/a/b.py", 12},
		{"  File \"/a/b.py\", line 3", true, "/a/b.py", 3},
		{"  File \"/a/\"q\", line 2.py\", line 4, in f", true, "/a/\"q\", line 2.py", 4},
		{"  File \"/a/b.py\", line x, in f", false, "", 0},
		{"  File \"/a/b.py\", line 3 in f", false, "", 0},
		{"File \"/a/b.py\", line 3", false, "", 0},
		{"    File \"/a/b.py\", line 3", false, "", 0},
		{"  File \"/a/b.py\", line ", false, "", 0},
	};
	for (const Case& c : cases) {
		std::string file;
		// Refused lines expect these starting values, so a name stored before the number proves
		// bad would show.
		int32 number = 0;
		EXPECT_EQ(RunError::ParseFileLine(c.line, &file, &number), c.ok) << c.line;
		EXPECT_EQ(file, c.file) << c.line;
		EXPECT_EQ(number, c.number) << c.line;
	}
}

TEST(RunErrorTest, Describe)
{
	RunError error;
	error.line = 9;
	error.message = "ZeroDivisionError: division by zero";
	EXPECT_EQ(error.Describe(), "line 9: ZeroDivisionError: division by zero");
	error.message = "ValueError: a\nb\tc";
	EXPECT_EQ(error.Describe(), "line 9: ValueError: a b c");
	// A long message is cut, never inside a character.
	error.message = "E: " + std::string(296, 'x') + "\xC3\xA9\xC3\xA9";
	// The message has 3 + 296 = 299 single-byte characters, then two of two bytes each. A cut
	// after byte 300 would split the first of these, so the text ends at 299 and the ellipsis
	// follows.
	std::string shown = error.Describe();
	EXPECT_EQ(shown, "line 9: E: " + std::string(296, 'x') + "\xE2\x80\xA6");
}
