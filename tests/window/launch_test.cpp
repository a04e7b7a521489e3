// Run, Scan and the Python terminal from the window: the records and threads they keep,
// and saving the settings with the last script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <OS.h>
#include <StringView.h>
#include <TextControl.h>

#include <NewTextView.h>
#include <ScrivletMessages.h>
#include <ScrivletWindow.h>
#include <Window_Data.h>

#include "GuiTest.h"
#include "TempHome.h"

namespace {

// With the variable unset, the path starts from the current directory, so the fake terminal and
// fake docs are found only when the tests start in the source tree.
std::string Source(const char* relative)
{
	const char* dir = getenv("SCRIVLET_SOURCE_DIR");
	return std::string(dir ? dir : ".") + "/" + relative;
}

// A terminal that stays open until the test ends it: the runner waits in it.
const char* kHeldTerminal = "/bin/sleep 47.25 #";

// The kernel knows only living threads, so get_thread_info fails once a thread has ended. A
// negative id counts as not running without asking.
bool ThreadRuns(thread_id t)
{
	thread_info info;
	return t >= 0 && get_thread_info(t, &info) == B_OK;
}

// The order of the members matters: log is built from home.Path(), so home comes first. It is also
// destroyed after the destructor's body, so the folder outlives the window.
struct Fixture {
	TempHome home;
	std::string log = home.Path() + "/term";
	ScrivletWindow* window;

	Fixture()
	{
		mkdir(log.c_str(), 0755);
		// Set before anything is launched, so that the programs started later inherit it. The
		// tests read output and docs-args back from this folder.
		SetTestEnv("FAKE_TERM_DIR", log.c_str());
		window = new ScrivletWindow(BRect(100, 100, 300, 300), true, false, true, true, 'R', "");
		window->Show();
		// Show() starts the window's own thread. From here on its fields are shared, and the test
		// touches them with the window locked.
		window->Lock();
		strcpy(window->shell_path, "/bin/bash");
		strcpy(window->python_path, "/usr/bin/python3");
		strcpy(window->terminal_path, Source("tests/fake-terminal").c_str());
		strcpy(window->docs_path, Source("tests/fake-docs").c_str());
		window->Unlock();
		SyncWindow(window);
	}
	~Fixture()
	{
		// Quit() needs the lock and destroys the window together with it, so no Unlock() follows
		// and the pointer is dead afterwards.
		if (window->Lock())
			window->Quit();
		// pkill reports failure when no process matches, which is normal for tests that hold no
		// terminal. The empty if just uses up the result.
		if (system("pkill -f 'sleep 47.25' 2>/dev/null")) {
		}
	}
	void SetTerminal(const std::string& terminal)
	{
		window->Lock();
		strcpy(window->terminal_path, terminal.c_str());
		window->Unlock();
	}
	// The message is handled in the window's thread, so call this without holding the lock. The
	// sync lets a test look at the command's effects right after it.
	void Command(uint32 what)
	{
		window->PostMessage(what);
		SyncWindow(window);
	}
	// The result is copied out before the lock is released. As it is stored in r, f can't return
	// void: callers with nothing to tell return 0, and the checks inside them are EXPECT_, since
	// ASSERT_ would need a void function.
	template <typename F>
	auto Locked(F f)
	{
		window->Lock();
		auto r = f(window);
		window->Unlock();
		return r;
	}
};

}  // namespace

TEST(Launch, RunWritesTheScriptAndTheTerminalShowsItsOutput)
{
	Fixture f;
	PostKeys(f.window, "print('hello from scrivlet')");
	f.Locked([](ScrivletWindow* w) { w->options_field->SetText("-u"); return 0; });
	f.Command(MSG_RUN);
	ASSERT_TRUE(WaitFor([&] {
		return f.Locked([](ScrivletWindow* w) { return !ThreadRuns(w->run_thread); });
	}, 10000));
	// The first line is built from python_path, a space and the options field. The typed text has
	// no line end of its own, and one is added.
	EXPECT_EQ(ReadFileBytes(f.home.ProgramFolder() + "/Scrivlet_Script"),
		"#!/usr/bin/python3 -u\nprint('hello from scrivlet')\n");
	std::string output = ReadFileBytes(f.log + "/output");
	EXPECT_NE(output.find("hello from scrivlet\n\nPress <Enter> to continue"), std::string::npos)
		<< output;
	// The end of the runner doesn't clear this flag: it is still set though run_thread has gone.
	EXPECT_TRUE(f.Locked([](ScrivletWindow* w) { return w->launch_pending; }));
}

TEST(Launch, ASecondRunStopsTheFirstRunner)
{
	Fixture f;
	f.SetTerminal(kHeldTerminal);
	f.Command(MSG_RUN);
	// Taken now because the second Run puts its own thread into run_thread.
	thread_id first = f.Locked([](ScrivletWindow* w) { return w->run_thread; });
	Window_Data* first_record = f.Locked([](ScrivletWindow* w) { return w->current_launch; });
	ASSERT_TRUE(ThreadRuns(first));
	ASSERT_TRUE(WaitFor([&] { return system("pgrep -f 'sleep 47.25' >/dev/null") == 0; }, 5000));

	f.Command(MSG_RUN);
	f.Locked([&](ScrivletWindow* w) {
		EXPECT_FALSE(ThreadRuns(first)) << "the first runner was stopped";
		EXPECT_NE(w->run_thread, first);
		// launch_thread follows the newest launch, while run_thread, term_thread and docs_thread
		// each belong to one command.
		EXPECT_EQ(w->launch_thread, w->run_thread);
		EXPECT_TRUE(w->launch_pending);
		EXPECT_NE(w->current_launch, nullptr);
		EXPECT_TRUE(w->current_launch->run_mode && w->current_launch->launch);
		return 0;
	});
	(void)first_record;
	// Stopping a runner leaves the terminal it started alone.
	EXPECT_EQ(system("pgrep -f 'sleep 47.25' >/dev/null"), 0);
}

TEST(Launch, TheTerminalRunsBesideARunningRun)
{
	Fixture f;
	f.SetTerminal(kHeldTerminal);
	f.Command(MSG_RUN);
	thread_id run = f.Locked([](ScrivletWindow* w) { return w->run_thread; });
	Window_Data* run_record = f.Locked([](ScrivletWindow* w) { return w->current_launch; });
	f.Command(MSG_TERMINAL);
	f.Locked([&](ScrivletWindow* w) {
		EXPECT_TRUE(ThreadRuns(run)) << "another command's runner is not stopped";
		EXPECT_TRUE(ThreadRuns(w->term_thread));
		EXPECT_EQ(w->launch_thread, w->term_thread);
		// Each launch has a record of its own; current_launch points to the newest, and the older
		// one stays with the runner that was given it.
		EXPECT_NE(w->current_launch, run_record);
		return 0;
	});
	// The Run runner still reads its record: it must still be whole.
	EXPECT_TRUE(run_record->run_mode);
	EXPECT_EQ(run_record->window, f.window);
}

// With nothing selected, Scan looks up the name at the caret; with no name there it
// starts nothing and says so in the strip, until the text changes.
TEST(Launch, ScanWithNothingSelectedLooksUpTheNameAtTheCaret)
{
	// Caret 12 is inside "path" and still gives the whole dotted name; caret 3 is just past the
	// end of "len". In "x = 1.5" caret 5 touches only a number, and in "a  b" caret 2 is between
	// two spaces, so neither has a name.
	struct Case {
		const char* text;
		int32 caret;
		const char* looked_up;  // "" for nothing
	} cases[] = {
		{"import os.path\n", 12, "os.path"},
		{"len", 3, "len"},
		{"x = 1.5", 5, ""},
		{"a  b", 2, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		// A new window for each case: a launch from the case before would leave docs_thread and
		// launch_pending set.
		Fixture f;
		f.Locked([&](ScrivletWindow* w) {
			w->text_view->SetText(c.text);
			w->text_view->Select(c.caret, c.caret);
			return 0;
		});
		f.Command(MSG_SCAN);
		auto strip = [&] {
			return f.Locked([](ScrivletWindow* w) { return std::string(w->path_label->Text()); });
		};
		if (c.looked_up[0] != '\0') {
			ASSERT_TRUE(WaitFor([&] {
				return f.Locked([](ScrivletWindow* w) {
					return w->launch_pending && !ThreadRuns(w->docs_thread);
				});
			}, 10000));
			// Each argument in the log ends with a zero byte. It is added as a one-character
			// string because a "\0" literal would append nothing.
			EXPECT_EQ(ReadFileBytes(f.log + "/docs-args"), c.looked_up + std::string(1, '\0'));
			continue;
		}
		f.Locked([](ScrivletWindow* w) {
			EXPECT_FALSE(w->launch_pending);
			// NO_THREAD is stricter than a thread that has ended: it shows that none was started.
			EXPECT_EQ(w->docs_thread, NO_THREAD);
			EXPECT_EQ(w->launch_thread, NO_THREAD);
			return 0;
		});
		EXPECT_FALSE(FileExists(f.home.ProgramFolder() + "/PythonDoc"));
		EXPECT_NE(strip().find("Nothing to look up"), std::string::npos) << strip();
		PostKeys(f.window, "z");
		SyncWindow(f.window);
		SyncWindow(f.window);
		EXPECT_EQ(strip().find("Nothing to look up"), std::string::npos) << strip();
	}
}

TEST(Launch, ScanPassesTheSelectionAsOneArgument)
{
	Fixture f;
	// Spaces, quotes, $, a semicolon, backquotes and a line end would each be split or expanded by
	// a shell if left unquoted. The log must hold these very bytes with a single zero byte at the
	// end.
	const std::string hostile = "a b 'c' \"d\" $HOME; `id`\nnext";
	PostKeys(f.window, hostile.c_str());
	SyncWindow(f.window);
	f.Locked([](ScrivletWindow* w) { w->text_view->SelectAll(); return 0; });
	f.Command(MSG_SCAN);
	ASSERT_TRUE(WaitFor([&] {
		return f.Locked([](ScrivletWindow* w) { return w->launch_pending && !ThreadRuns(w->docs_thread); });
	}, 10000));
	EXPECT_EQ(ReadFileBytes(f.log + "/docs-args"), hostile + std::string(1, '\0'));
}

TEST(Launch, AScanOfMoreThan257BytesKeeps257)
{
	Fixture f;
	std::string word(300, 'w');
	f.Locked([&](ScrivletWindow* w) {
		w->text_view->SetText(word.c_str());
		w->text_view->SelectAll();
		// The held terminal keeps the runner waiting, so its record is still there to be read
		// after the command.
		strcpy(w->terminal_path, kHeldTerminal);
		return 0;
	});
	f.Command(MSG_SCAN);
	f.Locked([](ScrivletWindow* w) {
		// strlen leaves out the closing zero, so word needs room for at least 258 bytes.
		EXPECT_EQ(strlen(w->current_launch->word), 257u);
		return 0;
	});
}

TEST(Launch, RunAfterAnEndedTerminalStartsAfresh)
{
	Fixture f;
	f.Command(MSG_TERMINAL);
	ASSERT_TRUE(WaitFor([&] {
		return f.Locked([](ScrivletWindow* w) { return !ThreadRuns(w->term_thread); });
	}, 10000));
	// The ended terminal's thread id is still in the window here. Run must replace it in
	// launch_thread and not take it for a live launch.
	f.Command(MSG_RUN);
	f.Locked([](ScrivletWindow* w) {
		EXPECT_TRUE(w->launch_pending);
		EXPECT_EQ(w->launch_thread, w->run_thread);
		EXPECT_TRUE(w->current_launch->run_mode);
		return 0;
	});
}

// A run that ends with an uncaught error marks its line (as the Line label counts it),
// tells it in the strip, and Go to Error goes there; the mark goes when the line is
// edited, and the next run starts without it.
TEST(Launch, ARunsErrorMarksItsLineUntilTheLineIsEdited)
{
	Fixture f;
	if (access("/usr/bin/python3", X_OK) != 0)
		GTEST_SKIP() << "no Python";
	PostKeys(f.window, "x = 1\ny = 0\nprint(x / y)\nprint('never')");
	// A failed ASSERT_ in here leaves only this lambda, and the test goes on. The sync after the
	// wait is needed because the thread can be gone before the window has taken in the run's
	// result.
	auto run = [&] {
		f.Command(MSG_RUN);
		ASSERT_TRUE(WaitFor([&] {
			return f.Locked([](ScrivletWindow* w) { return !ThreadRuns(w->run_thread); });
		}, 10000));
		SyncWindow(f.window);
	};
	auto marked = [&] {
		return f.Locked([](ScrivletWindow* w) { return w->text_view->FindLineMark(kErrorLineStyle); });
	};
	auto strip = [&] {
		return f.Locked([](ScrivletWindow* w) { return std::string(w->path_label->Text()); });
	};
	auto go_to_error_enabled = [&] {
		return f.Locked([](ScrivletWindow* w) {
			return w->edit_menu->FindItem(MSG_GO_TO_ERROR)->IsEnabled();
		});
	};
	EXPECT_FALSE(go_to_error_enabled());
	run();
	EXPECT_EQ(marked(), 2);
	EXPECT_EQ(strip(), "Path: /usr/bin/python3   \xE2\x80\x94 line 4: ZeroDivisionError: division by zero");
	EXPECT_TRUE(go_to_error_enabled());

	f.Locked([](ScrivletWindow* w) { w->text_view->Select(0, 0); return 0; });
	f.Command(MSG_GO_TO_ERROR);
	f.Locked([](ScrivletWindow* w) {
		EXPECT_EQ(w->text_view->CurrentLine(), 2);
		int32 start, end;
		w->text_view->GetSelection(&start, &end);
		// The two lines above are 6 bytes each with their line ends, so the error's line starts at
		// 12.
		EXPECT_EQ(start, 12);
		return 0;
	});

	// Lines put in above move the mark; an edit of another line leaves it.
	f.Locked([](ScrivletWindow* w) { w->text_view->Select(0, 0); return 0; });
	// A line end typed at offset 0 pushes the error's line from index 2 to 3 and leaves the caret
	// at the start of "x = 1".
	PostKeys(f.window, "\n");
	SyncWindow(f.window);
	EXPECT_EQ(marked(), 3);
	PostKeys(f.window, "# top");
	SyncWindow(f.window);
	EXPECT_EQ(marked(), 3);
	// Typing in the error's line takes the mark and the news away.
	f.Command(MSG_GO_TO_ERROR);
	PostKeys(f.window, "0 + ");
	SyncWindow(f.window);
	EXPECT_EQ(marked(), -1);
	// With the error's text gone, the strip falls back to the exit status, which is 1 for an
	// uncaught Python error.
	EXPECT_EQ(strip(), "Path: /usr/bin/python3   \xE2\x80\x94 last run: Exit status 1");
	EXPECT_FALSE(go_to_error_enabled());

	// The next run starts without the last one's error, and marks its own.
	run();
	// "# top" was typed in front of "x = 1" and made it a comment, so this run fails on the
	// undefined x. That is in the same line, index 3.
	EXPECT_EQ(marked(), 3);
	// A terminal that stays open can't report a result, so the missing mark below comes from the
	// start of the run.
	f.SetTerminal(kHeldTerminal);
	f.Command(MSG_RUN);
	EXPECT_EQ(marked(), -1);
	EXPECT_EQ(strip(), "Path: /usr/bin/python3");
}

TEST(SaveEverything, AFirstSaveWritesTheFifteenLinesAndTheLastScript)
{
	Fixture f;
	f.Locked([](ScrivletWindow* w) {
		// The file is compared whole, so the fixture's paths, which depend on the source folder,
		// give way to fixed ones.
		strcpy(w->terminal_path, "/usr/bin/xterm -e");
		strcpy(w->docs_path, "/usr/bin/pydoc3");
		w->text_view->SetText("print(1)\n");
		w->SaveEverything();
		return 0;
	});
	// The count in the first line leaves that line out: 14 settings make 15 lines. Empty options
	// are written as "@".
	EXPECT_EQ(ReadFileBytes(f.home.ProgramFolder() + "/Scrivlet.Prefs"),
		"14 line(s):\ntop = 100.000000\nleft = 100.000000\nright = 300.000000\n"
		"bottom = 300.000000\nwrap text = 1\nSet +x = 1\nBold? = 0\nShell = /bin/bash\n"
		"Python = /usr/bin/python3\nDocs = /usr/bin/pydoc3\nTerminal = /usr/bin/xterm -e\n"
		"Run Key = R\nIndent? = 1\nCL ops = @\n");
	// Without options the space after the Python path stays, and a line end is added even to a
	// text that already has one.
	EXPECT_EQ(ReadFileBytes(f.home.ProgramFolder() + "/Scrivlet_Script"),
		"#!/usr/bin/python3 \nprint(1)\n\n");
	struct stat st;
	ASSERT_EQ(stat((f.home.ProgramFolder() + "/Container_View").c_str(), &st), 0);
	EXPECT_TRUE(st.st_mode & S_IXUSR) << "the wrapper is made executable even without a launch";
	EXPECT_FALSE(f.Locked([](ScrivletWindow* w) { return w->launch_pending; }));
}

TEST(SaveEverything, LongOptionsAreCutAndTheFieldShowsTheCut)
{
	Fixture f;
	std::string options(300, 'o');
	f.Locked([&](ScrivletWindow* w) {
		w->options_field->SetText(options.c_str());
		w->SaveEverything();
		EXPECT_EQ(std::string(w->options_field->Text()), options.substr(0, 255));
		return 0;
	});
	std::string prefs = ReadFileBytes(f.home.ProgramFolder() + "/Scrivlet.Prefs");
	EXPECT_NE(prefs.find("CL ops = " + options.substr(0, 255) + "\n"), std::string::npos);

	// 255 is the longest that fits: 300 characters lose 45, and exactly 255 must come through
	// whole.
	std::string exact(255, 'e');
	f.Locked([&](ScrivletWindow* w) {
		w->options_field->SetText(exact.c_str());
		w->SaveEverything();
		EXPECT_EQ(std::string(w->options_field->Text()), exact);
		return 0;
	});
}

TEST(SaveEverything, AKeyAddedByHandSurvives)
{
	Fixture f;
	f.Locked([](ScrivletWindow* w) { w->SaveEverything(); return 0; });
	std::string path = f.home.ProgramFolder() + "/Scrivlet.Prefs";
	std::string first = ReadFileBytes(path);
	// substr(2) drops the "14" so that the count can become 15, in step with the added line.
	std::string edited = "15" + first.substr(2) + "Mine = kept\n";
	WriteFileBytes(path, edited);
	f.Locked([](ScrivletWindow* w) { w->SaveEverything(); return 0; });
	// Comparing the whole file shows that the second save neither drops nor doubles the unknown
	// key, and keeps the count at 15.
	EXPECT_EQ(ReadFileBytes(path), edited);
}
