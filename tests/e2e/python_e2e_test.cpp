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

bool WaitTitle(const std::string& window, const std::string& title)
{
	for (int waited = 0; waited <= ScaledMs(5000); waited += 50) {
		if (Editor::WindowName(window) == title)
			return true;
		usleep(50000);
	}
	return false;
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
	ASSERT_TRUE(WaitTitle(window, "Scrivlet -> calc.py"));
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
	ASSERT_TRUE(WaitTitle(window, "Scrivlet -> calc.py"));
	EXPECT_EQ(ReadFileBytes(file),
		"#!/usr/bin/python3 \ndef f(x):\n    # return 1 / x\n\nprint(f(0))\n");
}
