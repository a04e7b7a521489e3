// Editing habits on the real program, driven by keys as a person would: File > New's
// fresh history, Toggle Comment, a file changed on disk while another window had the
// focus (under a window manager), Scan at the caret, and where a new script's save
// panel opens. What the program did is read back from the files it writes.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Desktop.h"
#include "TempHome.h"
#include "Timeouts.h"

namespace {

const char* kMain = "^Scrivlet";

void WritePrefs(const TempHome& home, const std::string& lines)
{
	mkdir((home.Path() + "/.config").c_str(), 0700);
	mkdir(home.ProgramFolder().c_str(), 0755);
	WriteFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs", lines);
}

std::string LastScript(const TempHome& home)
{
	return ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script");
}

// Waits for the question and answers it with `keys` as a person would.
void Answer(const std::string& title, const std::string& keys)
{
	std::string question = Editor::FindWindow("^" + title + "$");
	ASSERT_FALSE(question.empty()) << "no question titled " << title;
	Editor::Key(question, keys);
	EXPECT_TRUE(Editor::WaitGone(question));
}

// Another program's window, to move the focus to.
class OtherWindow {
public:
	OtherWindow()
	{
		pid_ = fork();
		if (pid_ == 0) {
			execlp("xterm", "xterm", "-T", "other window", "-e", "sleep", "120", (char*)nullptr);
			_exit(127);
		}
		id = Editor::FindWindow("^other window$");
	}
	~OtherWindow()
	{
		kill(pid_, SIGTERM);
		waitpid(pid_, nullptr, 0);
	}
	std::string id;

private:
	pid_t pid_ = -1;
};

}  // namespace

TEST(Habits, NewStartsAFreshHistory)
{
	TempHome home;
	std::string file = home.Path() + "/old.py";
	WriteFileBytes(file, "print('old')\n");
	Editor editor(home.Path(), file.c_str());
	std::string window = Editor::FindWindow("^Scrivlet -> old.py$");
	ASSERT_FALSE(window.empty());
	// Undo right after New brings none of the old file back.
	Editor::Key(window, "ctrl+n ctrl+z");
	Editor::Type(window, "new = 1");
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(LastScript(home), "#!/usr/bin/python3 \nnew = 1\n");
}

TEST(Habits, CtrlSlashCommentsTheLinesOutAndBackIn)
{
	TempHome home;
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Type(window, "if x:\ny = 1\n\nz = 2");
	// All of it out, then the first line back in.
	Editor::Key(window, "ctrl+a ctrl+slash ctrl+Home ctrl+slash");
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(LastScript(home), "#!/usr/bin/python3 \nif x:\n# \ty = 1\n\t\n# \tz = 2\n");
}

// Coming back to the window from another one, the file's new contents are read at once
// when the text has no changes of its own, the caret staying on its line; with changes,
// the user is asked, and Keep Mine keeps them.
TEST(Habits, AFileChangedOnDiskWhileAwayIsReadAgainOrAskedAbout)
{
	WindowManager wm;
	TempHome home;
	std::string file = home.Path() + "/a.py";
	WriteFileBytes(file, "first\nsecond\nthird\n");
	Editor editor(home.Path(), file.c_str());
	std::string window = Editor::FindWindow("^Scrivlet -> a.py$");
	ASSERT_FALSE(window.empty());
	OtherWindow other;
	ASSERT_FALSE(other.id.empty()) << "no other window";

	WindowManager::Activate(window);
	Editor::Key(window, "ctrl+Home Down Down");
	WindowManager::Activate(other.id);
	WriteFileBytes(file, "one\ntwo\nthree, changed\n");
	WindowManager::Activate(window);
	// Typed on the caret's line of the new text.
	Editor::Type(window, "X");

	// Now with that change of its own: the question, answered Keep Mine.
	WindowManager::Activate(other.id);
	WriteFileBytes(file, "changed again\n");
	WindowManager::Activate(window, false);
	Answer("File Changed", "Escape");
	Editor::Key(window, "ctrl+q");
	Answer("Unsaved Changes", "d");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(LastScript(home), "#!/usr/bin/python3 \none\ntwo\nXthree, changed\n\n");
	EXPECT_EQ(ReadFileBytes(file), "changed again\n");
}

TEST(Habits, ScanWithNothingSelectedLooksUpTheNameAtTheCaret)
{
	TempHome home;
	std::string log = home.Path() + "/term";
	mkdir(log.c_str(), 0755);
	WritePrefs(home, "2 line(s):\nTerminal = FAKE_TERM_DIR=" + Quoted(log) + " "
		+ SourcePath("tests/fake-terminal") + "\nDocs = FAKE_TERM_DIR=" + Quoted(log) + " "
		+ SourcePath("tests/fake-docs") + "\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Type(window, "import os.path as p");
	Editor::Key(window, "ctrl+Left ctrl+Left Left Left ctrl+d");
	EXPECT_TRUE(WaitForFile(log + "/docs-args", "os.path")) << ReadFileBytes(log + "/docs-args");
	EXPECT_EQ(ReadFileBytes(log + "/docs-args"), std::string("os.path") + '\0');
}

// The first save of a new script starts in the folder of the file opened last.
TEST(Habits, ANewScriptsSavePanelOpensInTheLastFilesFolder)
{
	TempHome home;
	std::string folder = home.Path() + "/work";
	mkdir(folder.c_str(), 0755);
	WriteFileBytes(folder + "/b.py", "b = 1\n");
	Editor editor(home.Path(), (folder + "/b.py").c_str());
	std::string window = Editor::FindWindow("^Scrivlet -> b.py$");
	ASSERT_FALSE(window.empty());
	Editor::Key(window, "ctrl+n");
	Editor::Type(window, "c = 2");
	Editor::Key(window, "ctrl+s");
	std::string panel = Editor::FindWindow("^Save");
	ASSERT_FALSE(panel.empty()) << "no save panel";
	Editor::Type(panel, "c.py");
	Editor::Key(panel, "Return");
	EXPECT_TRUE(WaitForFile(folder + "/c.py", "c = 2"));
	EXPECT_FALSE(FileExists(home.Path() + "/c.py"));
}
