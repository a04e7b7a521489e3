// Unsaved text survives a kill -9 of the real program: the next start puts it back,
// marked as modified, with its file left as it is on disk until Save.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <unistd.h>

#include "Desktop.h"
#include "TempHome.h"
#include "Timeouts.h"

namespace {

const std::string kShebang = "#!/usr/bin/python3 \n";

// Types `text` and waits as long as the program takes at most to keep it: two seconds.
void TypeAndWait(const std::string& window, const std::string& text)
{
	Editor::Type(window, text);
	usleep(2000000);
}

void Kill(Editor* editor)
{
	kill(editor->Pid(), SIGKILL);
	EXPECT_EQ(editor->WaitExit(), 128 + SIGKILL);
}

// Quits, answering Don't Save when asked; the last script then holds the editor's text.
std::string QuitAndTakeText(Editor* editor, const std::string& window, const TempHome& home)
{
	Editor::Key(window, "ctrl+q");
	std::string question = Editor::FindWindow("^Unsaved Changes$", 1500);
	if (!question.empty())
		Editor::Key(question, "d");
	EXPECT_EQ(editor->WaitExit(), 0);
	std::string script = ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script");
	EXPECT_EQ(script.compare(0, kShebang.size(), kShebang), 0) << script;
	return script.size() > kShebang.size() ? script.substr(kShebang.size(), script.size() - kShebang.size() - 1) : "";
}

std::string UnsavedFiles(const TempHome& home)
{
	return Shell("ls -A " + Quoted(home.ProgramFolder()) + " | grep '^Unsaved-'");
}

}  // namespace

// Untitled text, a named file started as `scrivlet FILE`, and the same again after a
// plain start: each comes back as it was typed.
TEST(Recovery, UnsavedTextComesBackAfterAKill)
{
	struct Case {
		const char* what;
		bool named;             // typed into x.py, opened as `scrivlet x.py`
		bool restart_with_file; // the next start is `scrivlet x.py`, else plain
		const char* title;      // of the window that comes back
	} cases[] = {
		{"untitled", false, false, "Scrivlet *"},
		{"a named file, a plain start", true, false, "Scrivlet -> x.py *"},
		{"a named file, scrivlet FILE", true, true, "Scrivlet -> x.py *"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TempHome home;
		const std::string file = home.Path() + "/x.py";
		const std::string on_disk = kShebang + "keep = 1\n";
		ASSERT_TRUE(WriteFileBytes(file, on_disk));
		std::string typed;
		{
			Editor editor(home.Path(), c.named ? file.c_str() : nullptr);
			std::string window = Editor::FindWindow(c.named ? "^Scrivlet -> x.py$" : "^Scrivlet$");
			ASSERT_FALSE(window.empty());
			Editor::Key(window, "ctrl+End");
			TypeAndWait(window, "more = 2\nif more:");
			typed = c.named ? "keep = 1\nmore = 2\nif more:" : "more = 2\nif more:";
			Kill(&editor);
		}
		EXPECT_NE(UnsavedFiles(home), "");
		EXPECT_EQ(ReadFileBytes(file), on_disk);

		Editor again(home.Path(), c.restart_with_file ? file.c_str() : nullptr);
		std::string window = Editor::FindWindow("^Scrivlet");
		ASSERT_FALSE(window.empty());
		EXPECT_TRUE(Editor::WaitTitle(window, c.title)) << Editor::WindowName(window);
		EXPECT_EQ(ReadFileBytes(file), on_disk) << "the file stays as it is until Save";
		if (c.named) {
			// Save writes the text back where it came from, and then nothing is kept.
			Editor::Key(window, "ctrl+s");
			EXPECT_TRUE(Editor::WaitTitle(window, "Scrivlet -> x.py"));
			EXPECT_EQ(ReadFileBytes(file), kShebang + typed);
			EXPECT_TRUE(WaitForFile(home.ProgramFolder() + "/Recent_Files", "x.py"));
			for (int waited = 0; waited < ScaledMs(3000) && !UnsavedFiles(home).empty(); waited += 50)
				usleep(50000);
			EXPECT_EQ(UnsavedFiles(home), "");
		}
		EXPECT_EQ(QuitAndTakeText(&again, window, home), typed);
		EXPECT_EQ(UnsavedFiles(home), "");
	}
}

// Another file on the command line leaves the unsaved text of x.py waiting; a plain
// start then brings it back.
TEST(Recovery, TheTextOfAnotherFileWaitsForALaterStart)
{
	TempHome home;
	const std::string x = home.Path() + "/x.py", y = home.Path() + "/y.py";
	ASSERT_TRUE(WriteFileBytes(x, "x = 1\n"));
	ASSERT_TRUE(WriteFileBytes(y, "y = 1\n"));
	{
		Editor editor(home.Path(), x.c_str());
		std::string window = Editor::FindWindow("^Scrivlet -> x.py$");
		ASSERT_FALSE(window.empty());
		Editor::Key(window, "ctrl+End");
		TypeAndWait(window, "lost = False");
		Kill(&editor);
	}
	{
		Editor other(home.Path(), y.c_str());
		std::string window = Editor::FindWindow("^Scrivlet -> y.py$");
		ASSERT_FALSE(window.empty());
		EXPECT_EQ(QuitAndTakeText(&other, window, home), "y = 1\n");
		EXPECT_NE(UnsavedFiles(home), "");
	}
	Editor later(home.Path());
	std::string window = Editor::FindWindow("^Scrivlet");
	ASSERT_FALSE(window.empty());
	EXPECT_TRUE(Editor::WaitTitle(window, "Scrivlet -> x.py *")) << Editor::WindowName(window);
	EXPECT_EQ(QuitAndTakeText(&later, window, home), "x = 1\nlost = False");
}

// Two instances with one HOME keep their texts apart: a start takes only the text of
// one that has ended, never a live one's; the one that ends last writes the last script.
TEST(Recovery, TwoInstancesNeverTakeEachOthersText)
{
	TempHome home;
	Editor first(home.Path());
	std::string one = Editor::FindWindow("^Scrivlet$");
	ASSERT_FALSE(one.empty());
	Editor::Type(one, "first = 1");
	ASSERT_TRUE(Editor::WaitTitle(one, "Scrivlet *"));
	Editor second(home.Path());
	std::string two;
	for (int waited = 0; waited < ScaledMs(5000) && two.empty(); waited += 50) {
		std::string ids = Shell("xdotool search --all --onlyvisible --pid " + std::to_string(second.Pid())
			+ " --name '^Scrivlet$'");
		two = ids.substr(0, ids.find('\n'));
		usleep(50000);
	}
	ASSERT_FALSE(two.empty());
	TypeAndWait(two, "second = 2");
	Kill(&second);

	// A third start takes the second's text, not the first's, which is still running.
	Editor third(home.Path());
	std::string three;
	for (int waited = 0; waited < ScaledMs(5000) && three.empty(); waited += 50) {
		std::string ids = Shell("xdotool search --all --onlyvisible --pid " + std::to_string(third.Pid())
			+ " --name '^Scrivlet'");
		three = ids.substr(0, ids.find('\n'));
		usleep(50000);
	}
	ASSERT_FALSE(three.empty());
	EXPECT_TRUE(Editor::WaitTitle(three, "Scrivlet *"));
	Editor::Key(one, "ctrl+q");
	EXPECT_EQ(first.WaitExit(), 0);
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"), kShebang + "first = 1\n");
	// The one that ends last writes the last script: the second's text, taken back.
	EXPECT_EQ(QuitAndTakeText(&third, three, home), "second = 2");
	EXPECT_EQ(UnsavedFiles(home), "");
}

// The last script comes back as the document it was: named, saved where it came from,
// and still modified when its changes were not saved; a file changed on disk since is
// not written over unasked, and a last script written since by a Run keeps no name.
TEST(LastScript, ComesBackWithItsFile)
{
	TempHome home;
	const std::string file = home.Path() + "/x.py";
	ASSERT_TRUE(WriteFileBytes(file, "x = 1\n"));
	{
		Editor editor(home.Path(), file.c_str());
		std::string window = Editor::FindWindow("^Scrivlet -> x.py$");
		ASSERT_FALSE(window.empty());
		Editor::Key(window, "ctrl+End");
		Editor::Type(window, "y = 2");
		EXPECT_EQ(QuitAndTakeText(&editor, window, home), "x = 1\ny = 2");
	}
	{
		Editor again(home.Path());
		std::string window = Editor::FindWindow("^Scrivlet");
		ASSERT_FALSE(window.empty());
		EXPECT_TRUE(Editor::WaitTitle(window, "Scrivlet -> x.py *")) << Editor::WindowName(window);
		EXPECT_EQ(ReadFileBytes(file), "x = 1\n");
		Editor::Key(window, "ctrl+s");
		EXPECT_TRUE(Editor::WaitTitle(window, "Scrivlet -> x.py")) << "saved without a panel";
		EXPECT_EQ(ReadFileBytes(file), kShebang + "x = 1\ny = 2");
		EXPECT_EQ(QuitAndTakeText(&again, window, home), "x = 1\ny = 2");
	}
	// Another program changes the file: the text shown stays the user's, and Save asks.
	ASSERT_TRUE(WriteFileBytes(file, "changed elsewhere\n"));
	{
		Editor again(home.Path());
		std::string window = Editor::FindWindow("^Scrivlet");
		ASSERT_FALSE(window.empty());
		EXPECT_TRUE(Editor::WaitTitle(window, "Scrivlet -> x.py")) << Editor::WindowName(window);
		Editor::Key(window, "ctrl+s");
		std::string question = Editor::FindWindow("^File Changed$");
		ASSERT_FALSE(question.empty());
		Editor::Key(question, "Escape");
		EXPECT_TRUE(Editor::WaitGone(question));
		EXPECT_EQ(ReadFileBytes(file), "changed elsewhere\n");
		EXPECT_EQ(QuitAndTakeText(&again, window, home), "x = 1\ny = 2");
	}
	// A last script that is not the text its name was saved with keeps no name.
	ASSERT_TRUE(WriteFileBytes(home.ProgramFolder() + "/Scrivlet_Script", kShebang + "run since\n"));
	Editor last(home.Path());
	std::string window = Editor::FindWindow("^Scrivlet");
	ASSERT_FALSE(window.empty());
	usleep(300000);
	EXPECT_EQ(Editor::WindowName(window), "Scrivlet");
}
