// Everyday actions that must never lose or damage a user's work, on the real program
// driven as a person would: keys, the real file panels and the questions, a fake
// terminal that logs its arguments and the folder it was started in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

#include "Desktop.h"
#include "TempHome.h"
#include "Timeouts.h"

namespace {

void WritePrefs(const TempHome& home, const std::string& lines)
{
	mkdir((home.Path() + "/.config").c_str(), 0700);
	mkdir(home.ProgramFolder().c_str(), 0755);
	WriteFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs", lines);
}

// A settings file naming the fake terminal, which logs into `log`.
std::string FakeTerminal(const std::string& log)
{
	return "Terminal = FAKE_TERM_DIR=" + Quoted(log) + " " + SourcePath("tests/fake-terminal");
}

// File ▸ Open… and a name typed into the panel, which starts in the home folder.
void OpenThroughThePanel(const std::string& window, const std::string& name)
{
	Editor::Key(window, "ctrl+o");
	std::string panel = Editor::FindWindow("^Open");
	ASSERT_FALSE(panel.empty()) << "no open panel";
	Editor::Key(panel, "ctrl+a");  // the name field may hold the last name picked
	Editor::Type(panel, name);
	Editor::Key(panel, "Return");
}

// Waits for the question and answers it with `keys` as a person would.
void Answer(const std::string& title, const std::string& keys)
{
	std::string question = Editor::FindWindow("^" + title + "$");
	ASSERT_FALSE(question.empty()) << "no question titled " << title;
	Editor::Key(question, keys);
	EXPECT_TRUE(Editor::WaitGone(question));
}

struct Session {
	TempHome home;
	std::string file;  // home/x.py
	std::unique_ptr<Editor> editor;
	std::string window;

	explicit Session(const std::string& prefs = "")
	{
		file = home.Path() + "/x.py";
		WriteFileBytes(file, "#!/usr/bin/python3 \nkeep = 1\n");
		if (!prefs.empty())
			WritePrefs(home, prefs);
		editor.reset(new Editor(home.Path()));
		window = Editor::FindWindow("^Scrivlet");
		EXPECT_FALSE(window.empty()) << "no Scrivlet window appeared";
	}
	void OpenX()
	{
		OpenThroughThePanel(window, "x.py");
		ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> x.py")) << Editor::WindowName(window);
	}
};

}  // namespace

TEST(Safety, ClearEndsTheLinkToTheFileSoSaveAsksForAName)
{
	Session s;
	s.OpenX();
	Editor::Key(s.window, "ctrl+m");
	ASSERT_TRUE(Editor::WaitTitle(s.window, "Scrivlet"));
	Editor::Type(s.window, "new text");
	ASSERT_TRUE(Editor::WaitTitle(s.window, "Scrivlet *"));
	Editor::Key(s.window, "ctrl+s");
	std::string panel = Editor::FindWindow("^Save");
	ASSERT_FALSE(panel.empty()) << "Save after Clear asks for a name";
	Editor::Key(panel, "Escape");
	EXPECT_TRUE(Editor::WaitGone(panel));
	EXPECT_EQ(ReadFileBytes(s.file), "#!/usr/bin/python3 \nkeep = 1\n");
}

// Clear and Open over unsaved changes ask first: Cancel changes nothing, Don't Save
// goes on, Save saves and then goes on.
TEST(Safety, UnsavedChangesAreAskedAboutBeforeTheyAreLost)
{
	Session s;
	WriteFileBytes(s.home.Path() + "/y.py", "other = 2\n");
	s.OpenX();
	Editor::Key(s.window, "ctrl+End");
	Editor::Type(s.window, "more = 3");
	ASSERT_TRUE(Editor::WaitTitle(s.window, "Scrivlet -> x.py *"));

	Editor::Key(s.window, "ctrl+m");
	Answer("Unsaved Changes", "Escape");
	EXPECT_EQ(Editor::WindowName(s.window), "Scrivlet -> x.py *") << "Cancel keeps everything";

	Editor::Key(s.window, "ctrl+m");
	Answer("Unsaved Changes", "d");
	EXPECT_TRUE(Editor::WaitTitle(s.window, "Scrivlet")) << "Don't Save goes on";
	EXPECT_EQ(ReadFileBytes(s.file), "#!/usr/bin/python3 \nkeep = 1\n");

	s.OpenX();
	Editor::Key(s.window, "ctrl+End");
	Editor::Type(s.window, "more = 3");
	ASSERT_TRUE(Editor::WaitTitle(s.window, "Scrivlet -> x.py *"));
	OpenThroughThePanel(s.window, "y.py");
	Answer("Unsaved Changes", "Return");  // Save is the default
	EXPECT_TRUE(Editor::WaitTitle(s.window, "Scrivlet -> y.py")) << "the open goes on after the save";
	EXPECT_EQ(ReadFileBytes(s.file), "#!/usr/bin/python3 \nkeep = 1\nmore = 3");

	// Quitting while a question is open waits for its answer, then asks its own.
	Editor::Type(s.window, "z");
	ASSERT_TRUE(Editor::WaitTitle(s.window, "Scrivlet -> y.py *"));
	Editor::Key(s.window, "ctrl+m");
	std::string clear_question = Editor::FindWindow("^Unsaved Changes$");
	ASSERT_FALSE(clear_question.empty());
	Editor::Key(s.window, "ctrl+q");
	Editor::Key(clear_question, "Escape");
	EXPECT_TRUE(Editor::WaitGone(clear_question));
	Answer("Unsaved Changes", "Escape");
	EXPECT_EQ(s.editor->WaitExit(500), -1) << "Cancel keeps the program running";
	EXPECT_EQ(Editor::WindowName(s.window), "Scrivlet -> y.py *");
	// Quitting asks about a named file's changes; Cancel keeps the program running and
	// saves nothing.
	Editor::Key(s.window, "ctrl+q");
	Answer("Unsaved Changes", "Escape");
	EXPECT_EQ(s.editor->WaitExit(500), -1) << "Cancel keeps the program running";
	EXPECT_FALSE(FileExists(s.home.ProgramFolder() + "/Scrivlet.Prefs"));
	Editor::Key(s.window, "ctrl+q");
	Answer("Unsaved Changes", "Return");
	EXPECT_EQ(s.editor->WaitExit(), 0);
	EXPECT_EQ(ReadFileBytes(s.home.Path() + "/y.py"), "#!/usr/bin/python3 \nzother = 2\n");
	EXPECT_TRUE(FileExists(s.home.ProgramFolder() + "/Scrivlet.Prefs"));
}

// Unnamed text is saved through the save panel first, and the open goes on once that
// save has worked.
TEST(Safety, UnnamedTextIsSavedThroughThePanelBeforeAnOpen)
{
	Session s;
	Editor::Type(s.window, "draft = 1");
	ASSERT_TRUE(Editor::WaitTitle(s.window, "Scrivlet *"));
	OpenThroughThePanel(s.window, "x.py");
	Answer("Unsaved Changes", "Return");
	std::string panel = Editor::FindWindow("^Save");
	ASSERT_FALSE(panel.empty()) << "no save panel";
	Editor::Type(panel, "draft.py");
	Editor::Key(panel, "Return");
	EXPECT_TRUE(Editor::WaitTitle(s.window, "Scrivlet -> x.py")) << Editor::WindowName(s.window);
	EXPECT_EQ(ReadFileBytes(s.home.Path() + "/draft.py"), "#!/usr/bin/python3 \ndraft = 1");
}

TEST(Safety, AFileChangedOnDiskIsNotOverwrittenUnasked)
{
	Session s;
	s.OpenX();
	Editor::Key(s.window, "ctrl+End");
	Editor::Type(s.window, "mine = 1");
	ASSERT_TRUE(Editor::WaitTitle(s.window, "Scrivlet -> x.py *"));
	// While the window keeps the focus: nothing has asked about the change yet.
	WriteFileBytes(s.file, "changed by another program\n");
	Editor::Key(s.window, "ctrl+s");
	Answer("File Changed", "Escape");
	EXPECT_EQ(ReadFileBytes(s.file), "changed by another program\n");
	EXPECT_EQ(Editor::WindowName(s.window), "Scrivlet -> x.py *");
	Editor::Key(s.window, "ctrl+s");
	Answer("File Changed", "o");
	EXPECT_TRUE(Editor::WaitTitle(s.window, "Scrivlet -> x.py"));
	EXPECT_EQ(ReadFileBytes(s.file), "#!/usr/bin/python3 \nkeep = 1\nmine = 1");
}

// An env "#!" line keeps its program as the interpreter; a run starts in the file's
// folder and goes by the file's name, which puts that folder first on the module path
// (PYTHONPATH stays as it was); several option words reach Python one by one; an
// unnamed script runs from the home folder as "untitled"; a traceback of unsaved text
// names the file and shows the text that ran, at the line the Line label counts.
TEST(Safety, RunsGetTheirOptionsAndStartBesideTheFile)
{
	TempHome home;
	std::string log = home.Path() + "/term";
	mkdir(log.c_str(), 0755);
	std::string project = home.Path() + "/project";
	mkdir(project.c_str(), 0755);
	WriteFileBytes(project + "/helper.py", "NAME = 'helper'\n");
	WriteFileBytes(project + "/main.py", "#!/usr/bin/env python3 -O\n"
		"import helper, os, sys\nprint(helper.NAME, sys.flags.optimize, os.getcwd(), __file__)\n");
	WritePrefs(home, "2 line(s):\n" + FakeTerminal(log) + "\nCL ops = -X dev -O\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow("^Scrivlet");
	ASSERT_FALSE(window.empty());

	Editor::Type(window, "import os, sys\nprint(sys.flags.dev_mode, sys.flags.optimize, os.getcwd(),"
		" sys.argv)");
	Editor::Key(window, "ctrl+r");
	ASSERT_TRUE(WaitForFile(log + "/output", "Press <Enter>")) << ReadFileBytes(log + "/output");
	EXPECT_NE(ReadFileBytes(log + "/output").find("True 1 " + home.Path() + " ['" + home.Path()
		+ "/untitled']\n"), std::string::npos) << ReadFileBytes(log + "/output");
	std::string script = ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script");
	EXPECT_EQ(script.substr(0, script.find('\n')), "#!/usr/bin/env -S /usr/bin/python3 -X dev -O");

	// Don't Save for the draft, then the file: its options, its folder.
	OpenThroughThePanel(window, "project/main.py");
	Answer("Unsaved Changes", "d");
	ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> main.py"));
	unlink((log + "/output").c_str());
	Editor::Key(window, "ctrl+r");
	ASSERT_TRUE(WaitForFile(log + "/output", "Press <Enter>")) << ReadFileBytes(log + "/output");
	EXPECT_NE(ReadFileBytes(log + "/output").find("helper 1 " + project + " " + project
		+ "/main.py\n"), std::string::npos) << ReadFileBytes(log + "/output");
	script = ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script");
	EXPECT_EQ(script.substr(0, script.find('\n')), "#!/usr/bin/python3  -O");
	std::string cwd = ReadFileBytes(log + "/cwd");
	EXPECT_NE(cwd.find(std::string("1\0", 2) + project + std::string("\0", 1)), std::string::npos);
	std::string pythonpath = ReadFileBytes(log + "/pythonpath");
	EXPECT_EQ(pythonpath.find(project), std::string::npos) << pythonpath;

	// Save keeps a file that runs: the interpreter, then the options.
	Editor::Key(window, "ctrl+End");
	Editor::Type(window, "\n");
	Editor::Key(window, "ctrl+s");
	ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> main.py"));
	std::string saved = ReadFileBytes(project + "/main.py");
	EXPECT_EQ(saved.substr(0, saved.find('\n')), "#!/usr/bin/python3  -O");

	// An unsaved line that fails: the file's name, the line as counted, the text.
	Editor::Type(window, "1 / 0");
	unlink((log + "/output").c_str());
	Editor::Key(window, "ctrl+r");
	ASSERT_TRUE(WaitForFile(log + "/output", "Press <Enter>")) << ReadFileBytes(log + "/output");
	EXPECT_NE(ReadFileBytes(log + "/output").find("Traceback (most recent call last):\n"
		"  File \"" + project + "/main.py\", line 5, in <module>\n    1 / 0\n"),
		std::string::npos) << ReadFileBytes(log + "/output");
	EXPECT_EQ(ReadFileBytes(project + "/main.py"), saved);
}

TEST(Safety, ATerminalThatCannotStartIsTold)
{
	TempHome home;
	WritePrefs(home, "1 line(s):\nTerminal = /no/such/terminal -e\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow("^Scrivlet");
	ASSERT_FALSE(window.empty());
	Editor::Type(window, "print(1)");
	ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet *"));
	Editor::Key(window, "ctrl+r");
	std::string alert = Editor::FindWindow("^Scrivlet$");
	ASSERT_FALSE(alert.empty()) << "no alert about the Terminal setting";
	Editor::Key(alert, "Escape");
	EXPECT_TRUE(Editor::WaitGone(alert));
}

// Text with line feeds pasted into the Options field (here with the middle button, from
// a selection in the editor) arrives as one line with blanks.
TEST(Safety, LineFeedsPastedIntoTheOptionsFieldBecomeBlanks)
{
	TempHome home;
	std::string log = home.Path() + "/term";
	mkdir(log.c_str(), 0755);
	WritePrefs(home, "1 line(s):\n" + FakeTerminal(log) + "\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow("^Scrivlet");
	ASSERT_FALSE(window.empty());
	Editor::Type(window, "-X\ndev");
	Editor::Key(window, "shift+ctrl+Home");
	// The options field is at the strip's left, along the bottom edge.
	Geometry g = Editor::WindowGeometry(window);
	Shell("xdotool mousemove --window " + window + " 80 " + std::to_string(g.height - 7)
		+ " click 2");
	usleep(300000 * TimeoutScale());
	Editor::Key(window, "ctrl+r");
	ASSERT_TRUE(WaitForFile(log + "/output", "Press <Enter>")) << ReadFileBytes(log + "/output");
	std::string script = ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script");
	EXPECT_EQ(script.substr(0, script.find('\n')), "#!/usr/bin/env -S /usr/bin/python3 -X dev");
}

// The end of a session while a question waits for its answer: the question is cancelled,
// and the settings and the last script are saved as at any session's end.
TEST(Safety, TheEndOfASessionDuringAQuestionStillSaves)
{
	Session s;
	s.OpenX();
	Editor::Key(s.window, "ctrl+End");
	Editor::Type(s.window, "more = 3");
	ASSERT_TRUE(Editor::WaitTitle(s.window, "Scrivlet -> x.py *"));
	Editor::Key(s.window, "ctrl+m");
	ASSERT_FALSE(Editor::FindWindow("^Unsaved Changes$").empty());
	kill(s.editor->Pid(), SIGTERM);
	EXPECT_EQ(s.editor->WaitExit(), 128 + SIGTERM);
	EXPECT_EQ(ReadFileBytes(s.home.ProgramFolder() + "/Scrivlet_Script"),
		"#!/usr/bin/python3 \nkeep = 1\nmore = 3\n");
	EXPECT_TRUE(FileExists(s.home.ProgramFolder() + "/Scrivlet.Prefs"));
	EXPECT_EQ(ReadFileBytes(s.file), "#!/usr/bin/python3 \nkeep = 1\n") << "nothing is asked";
}

// With a file size limit (ulimit -f) smaller than the file, Save fails and says so; the
// file stays whole, nothing is left behind, and the program goes on.
TEST(Safety, ASaveOverTheFileSizeLimitFailsAndKeepsTheFile)
{
	const std::string old = "old = 1\n" + std::string(3000, '#') + "\n";
	for (bool linked : {false, true}) {
		SCOPED_TRACE(linked ? "written in place" : "renamed");
		TempHome home;
		std::string file = home.Path() + "/t.py";
		ASSERT_TRUE(WriteFileBytes(file, old));
		if (linked) {
			ASSERT_EQ(link(file.c_str(), (home.Path() + "/link.py").c_str()), 0);
		}
		Editor editor(home.Path(), file.c_str(), 2048);
		std::string window = Editor::FindWindow("^Scrivlet -> t.py$");
		ASSERT_FALSE(window.empty());
		Editor::Type(window, "x");
		ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> t.py *"));
		Editor::Key(window, "ctrl+s");
		Answer("Scrivlet", "Escape");
		EXPECT_EQ(editor.WaitExit(300), -1) << "the program goes on";
		EXPECT_EQ(Editor::WindowName(window), "Scrivlet -> t.py *");
		EXPECT_EQ(ReadFileBytes(file), old);
		EXPECT_EQ(Shell("ls -A " + Quoted(home.Path()) + " | grep -vxE '\\.(config|fltk)'"),
			linked ? "link.py\nt.py" : "t.py");
		EXPECT_EQ(Shell("ls -A " + Quoted(home.ProgramFolder()) + " | grep -cE '\\.(tmp|backup|journal)-'"), "0");
		Editor::Key(window, "ctrl+q");
		Answer("Unsaved Changes", "d");
		EXPECT_EQ(editor.WaitExit(), 0);
	}
}
