// What the editor shows is what Python runs, on the real program under Xvfb driven as a
// person would: the error a run ends with, and what the screen shows of it.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Desktop.h"
#include "TempHome.h"
#include "Timeouts.h"

namespace {

// The error line's background.
const int kErrorRed = 0xFF, kErrorGreen = 0xDD, kErrorBlue = 0xDD;

// A settings file: the fake terminal logging into `log`, a window large enough to read,
// and `more` lines of its own.
void WritePrefs(const TempHome& home, const std::string& log, const std::string& more = "")
{
	mkdir((home.Path() + "/.config").c_str(), 0700);
	mkdir(home.ProgramFolder().c_str(), 0755);
	std::string lines = "Terminal = FAKE_TERM_DIR=" + Quoted(log) + " "
		+ SourcePath("tests/fake-terminal") + "\nleft = 20\ntop = 20\nright = 620\nbottom = 420\n"
		+ more;
	int count = 0;
	for (char c : lines)
		count += c == '\n';
	WriteFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs",
		std::to_string(count) + " line(s):\n" + lines);
}

// Where a person looking at the screen would want to see it: SCRIVLET_SCREENSHOTS.
void Keep(const Picture& picture, const std::string& name)
{
	const char* dir = getenv("SCRIVLET_SCREENSHOTS");
	if (dir != nullptr && dir[0] != '\0')
		picture.SaveAs(std::string(dir) + "/" + name + ".png");
}

// Waits until the window shows `rows` or more rows of the colour (or fewer, `at_most`).
bool WaitRows(const std::string& window, int r, int g, int b, size_t rows, bool at_most = false)
{
	for (int waited = 0; waited <= ScaledMs(5000); waited += 100) {
		size_t found = Editor::Grab(window).Rows(r, g, b, 40).size();
		if (at_most ? found <= rows : found >= rows)
			return true;
		usleep(100000);
	}
	return false;
}

void OpenThroughThePanel(const std::string& window, const std::string& name)
{
	Editor::Key(window, "ctrl+o");
	std::string panel = Editor::FindWindow("^Open");
	ASSERT_FALSE(panel.empty()) << "no open panel";
	Editor::Key(panel, "ctrl+a");
	Editor::Type(panel, name);
	Editor::Key(panel, "Return");
}

}  // namespace

// A run that fails marks the document's line where it failed, the strip says why, and
// Go to Error (Ctrl+E) puts the caret on that line's code; typing there takes the mark
// away.
TEST(PythonEndToEnd, ARunsErrorIsMarkedAndGoToErrorGoesThere)
{
	TempHome home;
	std::string log = home.Path() + "/term";
	mkdir(log.c_str(), 0755);
	WritePrefs(home, log);
	std::string file = home.Path() + "/calc.py";
	WriteFileBytes(file, "#!/usr/bin/python3 \ndef f(x):\n    return 1 / x\n\nprint(f(0))\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow("^Scrivlet");
	ASSERT_FALSE(window.empty());
	OpenThroughThePanel(window, "calc.py");
	ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> calc.py"));
	EXPECT_EQ(Editor::Grab(window).Rows(kErrorRed, kErrorGreen, kErrorBlue, 40).size(), 0u);

	Editor::Key(window, "ctrl+r");
	ASSERT_TRUE(WaitForFile(log + "/output", "Press <Enter>")) << ReadFileBytes(log + "/output");
	EXPECT_NE(ReadFileBytes(log + "/output").find("  File \"" + file + "\", line 3, in f\n"
		"    return 1 / x\n"), std::string::npos) << ReadFileBytes(log + "/output");
	// The mark: one line's rows, pale red across the view.
	ASSERT_TRUE(WaitRows(window, kErrorRed, kErrorGreen, kErrorBlue, 8));
	Picture marked = Editor::Grab(window);
	Keep(marked, "run-error");
	std::vector<int> rows = marked.Rows(kErrorRed, kErrorGreen, kErrorBlue, 40);
	EXPECT_LT(rows.size(), 40u) << "one line, not more";
	EXPECT_EQ(rows.back() - rows.front() + 1, static_cast<int>(rows.size())) << "rows together";

	Editor::Key(window, "ctrl+Home");
	Editor::Key(window, "ctrl+e");
	Editor::Type(window, "# ");
	ASSERT_TRUE(WaitRows(window, kErrorRed, kErrorGreen, kErrorBlue, 0, true))
		<< "typing in the line takes its mark away";
	Editor::Key(window, "ctrl+s");
	ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> calc.py"));
	EXPECT_EQ(ReadFileBytes(file),
		"#!/usr/bin/python3 \ndef f(x):\n    # return 1 / x\n\nprint(f(0))\n");
}

// Files made with other line ends, tabs, a mix, a mark and NUL bytes: opened through the
// panel, typed into as a person would, saved, and run. The file keeps its form (its
// "#!" line aside, which ends in a line feed so that it runs); the run's traceback
// names the line that the Line label and Python count.
TEST(PythonEndToEnd, FilesKeepTheirFormThroughTypingSavingAndRunning)
{
	const std::string bom = "\xEF\xBB\xBF";
	struct Case {
		const char* what;
		std::string bytes;
		std::string typed;   // at the end of the text, after Ctrl+End
		std::string saved;
		int error_line;      // of the run, as tracebacks count it
	} cases[] = {
		{"CRLF, opened and saved", "#!/usr/bin/python3 \r\nx = 1\r\nprint(x)\r\n", "",
			"#!/usr/bin/python3 \nx = 1\r\nprint(x)\r\n", 0},
		{"CRLF without a #! line", "x = 1\r\nprint(x)\r\n", "",
			"#!/usr/bin/python3 \nx = 1\r\nprint(x)\r\n", 0},
		{"CRLF, typed into", "#!/usr/bin/python3 \r\nif True:\r\n    y = 1\r\n",
			"if y:\n1 / 0", "#!/usr/bin/python3 \nif True:\r\n    y = 1\r\nif y:\r\n    1 / 0", 5},
		{"CR alone", "#!/usr/bin/python3 \rdef f():\r\treturn 1 / 0\rf()\r", "",
			"#!/usr/bin/python3 \ndef f():\r\treturn 1 / 0\rf()\r", 3},
		{"tabs", "#!/usr/bin/python3 \nfor i in range(1):\n\tif i:\n\t\tpass\n", "if True:\nraise OSError",
			"#!/usr/bin/python3 \nfor i in range(1):\n\tif i:\n\t\tpass\nif True:\n\traise OSError",
			6},
		{"a mix of tabs and spaces", "#!/usr/bin/python3 \nif True:\n\tx = 1\n        y = 2\n", "",
			"#!/usr/bin/python3 \nif True:\n\tx = 1\n        y = 2\n", 4},
		{"a mark", bom + "#!/usr/bin/python3 \nimport sys\n", "print(sys.argv[0][-4:])",
			bom + "#!/usr/bin/python3 \nimport sys\nprint(sys.argv[0][-4:])", 0},
		{"NUL bytes", std::string("#!/usr/bin/python3 \ns = 'a\0b'\n", 27), "",
			std::string("#!/usr/bin/python3 \ns = 'a\0b'\n", 27), 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TempHome home;
		std::string log = home.Path() + "/term";
		mkdir(log.c_str(), 0755);
		WritePrefs(home, log);
		std::string file = home.Path() + "/doc.py";
		WriteFileBytes(file, c.bytes);
		Editor editor(home.Path());
		std::string window = Editor::FindWindow("^Scrivlet");
		ASSERT_FALSE(window.empty());
		OpenThroughThePanel(window, "doc.py");
		ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> doc.py"));
		if (!c.typed.empty()) {
			Editor::Key(window, "ctrl+End");
			Editor::Type(window, c.typed);
			ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> doc.py *"));
		}
		Editor::Key(window, "ctrl+s");
		if (c.typed.empty())
			usleep(ScaledMs(500) * 1000);  // an unchanged file is written all the same
		for (int waited = 0; ReadFileBytes(file) != c.saved && waited < ScaledMs(5000); waited += 50)
			usleep(50000);
		EXPECT_EQ(ReadFileBytes(file), c.saved);

		// The run: what Python says of the saved file, line for line.
		Editor::Key(window, "ctrl+r");
		ASSERT_TRUE(WaitForFile(log + "/output", "Press <Enter>")) << ReadFileBytes(log + "/output");
		std::string output = ReadFileBytes(log + "/output");
		int status = 0;
		std::string python = Shell("cd " + Quoted(home.Path()) + " && /usr/bin/python3 doc.py 2>&1",
			&status);
		if (c.error_line > 0) {
			std::string line = "\"" + file + "\", line " + std::to_string(c.error_line);
			EXPECT_NE(output.find(line), std::string::npos) << output;
			EXPECT_NE(python.find(line), std::string::npos) << python;
		} else {
			EXPECT_EQ(output.find("Traceback"), std::string::npos) << output;
		}
	}
}

// Show Whitespace, a line Python rejects for mixing tabs and spaces, and the strip, as
// they look.
TEST(PythonEndToEnd, TheMarksOfTabsBlanksAndMixedIndentationShow)
{
	TempHome home;
	std::string log = home.Path() + "/term";
	mkdir(log.c_str(), 0755);
	WritePrefs(home, log, "Show Whitespace = 1\n");
	std::string file = home.Path() + "/mix.py";
	WriteFileBytes(file, "def f(x):\r\n\tif x:   \r\n\t\treturn 1\r\n        return 2\r\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow("^Scrivlet");
	ASSERT_FALSE(window.empty());
	OpenThroughThePanel(window, "mix.py");
	ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> mix.py"));
	// The rejected line's blanks: orange, one row of text high.
	ASSERT_TRUE(WaitRows(window, 0xFF, 0xC8, 0x90, 4));
	Picture shown = Editor::Grab(window);
	Keep(shown, "whitespace-and-mixed-indentation");
	std::vector<int> rows = shown.Rows(0xFF, 0xC8, 0x90, 20);
	EXPECT_LT(rows.size(), 30u);
	// The faint marks of tabs and trailing blanks are there, in the text; without them
	// they go.
	auto faint = [&] {
		Picture p = Editor::Grab(window);
		return p.Crop(0, 30, p.width - 30, p.height - 60).Count(0xB0, 0xB0, 0xB0, 8);
	};
	int marks = faint();
	EXPECT_GT(marks, 40);
	Editor::Key(window, "alt+v");
	Shell("xdotool key --delay 40 Down Down Down Return");
	for (int waited = 0; waited < ScaledMs(3000) && faint() > marks / 10; waited += 100)
		usleep(100000);
	EXPECT_LT(faint(), marks / 10);
	// Fixed by converting the indentation to spaces (Edit, its letter S): the mark goes.
	Editor::Key(window, "alt+e");
	Shell("xdotool key --delay 40 s");
	ASSERT_TRUE(WaitRows(window, 0xFF, 0xC8, 0x90, 0, true));
	Keep(Editor::Grab(window), "converted-to-spaces");
	Editor::Key(window, "ctrl+s");
	ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> mix.py"));
	for (int waited = 0; waited < ScaledMs(3000) && ReadFileBytes(file).find('\t') != std::string::npos;
		waited += 50)
		usleep(50000);
	// The tabs become the columns they showed as: "return 2" stays level with "if".
	EXPECT_EQ(ReadFileBytes(file), "#!/usr/bin/python3 \ndef f(x):\r\n        if x:   \r\n"
		"                return 1\r\n        return 2\r\n");
}
