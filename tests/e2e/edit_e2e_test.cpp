// The Edit and View commands and the command line on the real program under Xvfb, driven
// with xdotool as a person would; the files it writes say what happened.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Desktop.h"
#include "TempHome.h"

namespace {

const char* kMain = "^Scrivlet";

std::string LastScript(const TempHome& home)
{
	return ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script");
}

}  // namespace

TEST(EditEndToEnd, HelpVersionAndBadOptionsNeedNoDisplay)
{
	struct Case {
		std::string args;
		int status;
		std::string out;  // a regular expression for standard output and error together
	} cases[] = {
		{"--help", 0, "^Usage: scrivlet \\[FILE\\]\n(.|\n)*--version(.|\n)*"},
		{"-h", 0, "^Usage: scrivlet \\[FILE\\]\n(.|\n)*"},
		{"--version", 0, "^Scrivlet [0-9]+\\.[0-9]+\\.[0-9]+$"},
		{"--colour", 2, "^scrivlet: unknown option .+--colour.+\nUsage: scrivlet \\[FILE\\]$"},
		{"-x a.py", 2, "^scrivlet: unknown option .+-x.+\nUsage: scrivlet \\[FILE\\]$"},
		{"a.py b.py", 2, "^scrivlet: one file at a time\nUsage: scrivlet \\[FILE\\]$"},
	};
	TempHome home;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.args);
		int status = 0;
		std::string out = Shell("cd " + Quoted(home.Path()) + " && env -u DISPLAY "
			+ Quoted(BinaryPath("scrivlet")) + " " + c.args + " 2>&1", &status);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), c.status);
		EXPECT_TRUE(std::regex_match(out, std::regex(c.out))) << out;
	}
	EXPECT_FALSE(FileExists(home.ProgramFolder())) << "nothing of the program ran";
}

TEST(EditEndToEnd, TheFileOnTheCommandLineOpensOrIsCreatedBySave)
{
	TempHome home;
	WriteFileBytes(home.Path() + "/there.py", "#!/usr/bin/python3\nprint('there')\n");
	{
		Editor editor(home.Path(), "there.py");  // relative to where it starts
		std::string window = Editor::FindWindow("^Scrivlet -> there.py$");
		ASSERT_FALSE(window.empty()) << Editor::WindowName(Editor::FindWindow(kMain));
		Editor::Key(window, "ctrl+End");
		Editor::Type(window, "print(2)");
		Editor::Key(window, "ctrl+s");
		EXPECT_TRUE(WaitForFile(home.Path() + "/there.py", "print(2)"));
		Editor::Key(window, "ctrl+q");
		ASSERT_EQ(editor.WaitExit(), 0);
	}
	EXPECT_EQ(ReadFileBytes(home.Path() + "/there.py"),
		"#!/usr/bin/python3 \nprint('there')\nprint(2)");
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Recent_Files"), home.Path() + "/there.py\n");

	Editor editor(home.Path(), "new.py");
	std::string window = Editor::FindWindow("^Scrivlet -> new.py$");
	ASSERT_FALSE(window.empty());
	EXPECT_FALSE(FileExists(home.Path() + "/new.py"));
	Editor::Type(window, "x = 1");
	Editor::Key(window, "ctrl+s");
	EXPECT_TRUE(WaitForFile(home.Path() + "/new.py", "x = 1"));
	EXPECT_EQ(ReadFileBytes(home.Path() + "/new.py"), "#!/usr/bin/python3 \nx = 1");
	// New: an unnamed document again.
	Editor::Key(window, "ctrl+n");
	EXPECT_FALSE(Editor::FindWindow("^Scrivlet$", 3000).empty());
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(LastScript(home), "#!/usr/bin/python3 \n\n");
}

TEST(EditEndToEnd, FindReplaceAndGoToLineWithTheKeys)
{
	TempHome home;
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	//                0     6          17
	Editor::Type(window, "a = 1\nb = a\nc = a\n");
	// Find "a": from the end it goes round to the first; Enter, F3 and Command+G go on,
	// Shift+F3 and Shift+Enter go back.
	Editor::Key(window, "ctrl+f");
	Editor::Type(window, "a");
	Editor::Key(window, "Return Return F3 ctrl+g shift+F3 shift+Return Escape");
	Editor::Type(window, "X");  // the match at b = a is selected: typing replaces it
	// Replace: the find text stays; Enter in the replace field replaces match by match.
	Editor::Key(window, "ctrl+h");
	Editor::Type(window, "y");
	Editor::Key(window, "Return Return Return Escape");
	// Go to line 3 (the "#!" line is 1): the text's second line.
	Editor::Key(window, "ctrl+l");
	Editor::Type(window, "3");
	Editor::Key(window, "Return");
	Editor::Type(window, "#");
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(LastScript(home), "#!/usr/bin/python3 \ny = 1\n#b = X\nc = y\n\n");
}

TEST(EditEndToEnd, TheTextSizeIsKeptInPointsAtAnyDpi)
{
	// The text is drawn larger on a finer screen, but its setting is in points: one step
	// bigger than the normal 12 is 14 at 96 dpi as at 192.
	for (const char* dpi : {"96", "192"}) {
		SCOPED_TRACE(dpi);
		TempHome home;
		Shell(std::string("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t")
			+ dpi + "\n'");
		Editor editor(home.Path());
		std::string window = Editor::FindWindow(kMain);
		ASSERT_FALSE(window.empty());
		Editor::Key(window, "ctrl+equal");
		Editor::Key(window, "ctrl+q");
		ASSERT_EQ(editor.WaitExit(), 0);
		Shell("xprop -root -remove RESOURCE_MANAGER");
		std::string prefs = ReadFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs");
		EXPECT_NE(prefs.find("\nText size = 14.000000\n"), std::string::npos) << prefs;
	}
}

TEST(EditEndToEnd, OpenRecentThroughTheMenu)
{
	TempHome home;
	WriteFileBytes(home.Path() + "/recent.py", "#!/usr/bin/python3\nprint('recent')\n");
	Editor editor(home.Path(), "recent.py");
	std::string window = Editor::FindWindow("^Scrivlet -> recent.py$");
	ASSERT_FALSE(window.empty());
	Editor::Key(window, "ctrl+n");
	ASSERT_FALSE(Editor::FindWindow("^Scrivlet$", 3000).empty());
	// File, down to Open Recent (after Open, Save, Save As, Exit and New), its first file.
	Shell("xdotool mousemove --window " + window + " 18 9 click 1");
	Shell("xdotool key --delay 40 Down Down Down Down Down Down Right Return");
	EXPECT_FALSE(Editor::FindWindow("^Scrivlet -> recent.py$", 3000).empty());
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(LastScript(home), "#!/usr/bin/python3 \nprint('recent')\n\n");
}

TEST(EditEndToEnd, AFileDraggedOntoTheWindowOpens)
{
	TempHome home;
	std::string path = home.Path() + "/dragged file.py";
	WriteFileBytes(path, "#!/usr/bin/python3\nprint('dragged')\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Type(window, "before");
	// A drag from another program, as a file manager gives it: a text/uri-list.
	std::string uri = "file://" + home.Path() + "/dragged%20file.py\r\n";
	pid_t source = fork();
	if (source == 0) {
		std::string binary = BinaryPath("tests/e2e/drag_source");
		execl(binary.c_str(), binary.c_str(), uri.c_str(), (char*)nullptr);
		_exit(127);
	}
	std::string from = Editor::FindWindow("^drag source$");
	ASSERT_FALSE(from.empty());
	Shell("xdotool mousemove --window " + from + " 60 30 mousedown 1");
	Shell("xdotool mousemove --window " + from + " 30 30");
	for (int i = 0; i < 5; i++) {
		Shell("xdotool mousemove --window " + window + " " + std::to_string(40 + 5 * i) + " 80");
		usleep(100000);
	}
	Shell("xdotool mouseup 1");
	// The typed text is saved nowhere, so the drop asks first.
	std::string question = Editor::FindWindow("^Unsaved Changes$");
	ASSERT_FALSE(question.empty()) << "a drop over unsaved text asks first";
	Editor::Key(question, "d");
	EXPECT_FALSE(Editor::FindWindow("^Scrivlet -> dragged file.py$", 5000).empty());
	kill(source, SIGTERM);
	waitpid(source, nullptr, 0);
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(LastScript(home), "#!/usr/bin/python3 \nprint('dragged')\n\n")
		<< "the file's text, not its address";
}

TEST(EditEndToEnd, IndentWithSpacesFromTheViewMenu)
{
	TempHome home;
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	// Alt+V opens View even where the narrow window cuts the bar off; Indent with Spaces
	// is its fifth item, after Colour Python, Line Numbers, Show Whitespace and Highlight
	// Current Line.
	Editor::Key(window, "alt+v");
	Shell("xdotool key --delay 40 Down Down Down Down Down Return");
	Editor::Type(window, "if x:\ny\n");
	Editor::Key(window, "BackSpace Tab BackSpace");
	Editor::Type(window, "z");
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(LastScript(home), "#!/usr/bin/python3 \nif x:\n    y\nz\n");
	EXPECT_NE(ReadFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs").find("\nSpaces = 1\n"),
		std::string::npos);
}
