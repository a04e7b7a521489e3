// The real program under Xvfb, driven with xdotool as a person would.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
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

std::string FakeTerminalPrefs(const std::string& log)
{
	return "2 line(s):\nTerminal = FAKE_TERM_DIR=" + Quoted(log) + " "
		+ SourcePath("tests/fake-terminal") + "\nCL ops = -O\n";
}

// The first window at 96 dpi: every menu and 80 columns by 25 lines of DejaVu Sans Mono
// at 12 pixels, whose columns are 7 pixels and lines 15: 80 * 7 + 25 pixels across (the
// text's margins and the scroll bar), 25 * 15 + 37 down (the menu bar and the strip).
const Geometry kFirstWindow = {100, 100, 585, 412};
#define FIRST_FRAME "top = 100.000000\nleft = 100.000000\nright = 684.000000\nbottom = 511.000000\n"

const char* kFifteenLines =
	"14 line(s):\n" FIRST_FRAME "wrap text = 1\nSet +x = 1\nBold? = 0\nShell = /bin/bash\n"
	"Python = /usr/bin/python3\nDocs = /usr/bin/pydoc3\nTerminal = /usr/bin/xterm -e\n"
	"Run Key = R\nIndent? = 1\nCL ops = @\n";

// An X server of its own, for a test that kills it.
class PrivateDisplay {
public:
	PrivateDisplay()
	{
		int fds[2];
		if (pipe(fds) != 0)
			return;
		pid_ = fork();
		if (pid_ == 0) {
			close(fds[0]);
			// It tries displays that are taken before it finds a free one, and says so.
			int quiet = open("/dev/null", O_WRONLY);
			dup2(quiet, 2);
			std::string fd = std::to_string(fds[1]);
			execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
				"-nolisten", "tcp", (char*)nullptr);
			_exit(127);
		}
		close(fds[1]);
		char c;
		std::string number;
		while (read(fds[0], &c, 1) == 1 && c != '\n')
			number += c;
		close(fds[0]);
		if (number.empty())
			return;
		// Xvfb says it is ready once it listens; wait until a client really gets in, so
		// that a server still setting up (or one that lost a race for the number) is not
		// handed to the editor.
		std::string probe = "xdpyinfo -display :" + number + " >/dev/null 2>&1";
		for (int i = 0; i < 100; i++) {
			if (system(probe.c_str()) == 0) {
				name_ = ":" + number;
				return;
			}
			usleep(50000);
		}
	}
	~PrivateDisplay() { Kill(); }
	const std::string& Name() const { return name_; }
	void Kill()
	{
		if (pid_ > 0) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
			pid_ = -1;
		}
	}

private:
	pid_t pid_ = -1;
	std::string name_;
};

// DISPLAY for the programs a test starts (the editor, xdotool), put back at the end.
class ScopedDisplay {
public:
	explicit ScopedDisplay(const std::string& name)
	{
		const char* old = getenv("DISPLAY");
		had_ = old != nullptr;
		old_ = had_ ? old : "";
		setenv("DISPLAY", name.c_str(), 1);
	}
	~ScopedDisplay()
	{
		if (had_)
			setenv("DISPLAY", old_.c_str(), 1);
		else
			unsetenv("DISPLAY");
	}

private:
	bool had_;
	std::string old_;
};

}  // namespace

TEST(EndToEnd, FirstStartShowsTheDefaultWindowAndQuitSavesEverything)
{
	TempHome home;
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty()) << "no Scrivlet window appeared";
	EXPECT_EQ(Editor::WindowName(window), "Scrivlet");
	Geometry g = Editor::WindowGeometry(window);
	EXPECT_EQ(g.x, kFirstWindow.x);
	EXPECT_EQ(g.y, kFirstWindow.y);
	EXPECT_EQ(g.width, kFirstWindow.width);
	EXPECT_EQ(g.height, kFirstWindow.height);
	EXPECT_TRUE(FileExists(home.ProgramFolder())) << "the program folder is made at start";
	EXPECT_FALSE(FileExists(home.ProgramFolder() + "/Scrivlet.Prefs")) << "nothing written at start";

	Editor::Type(window, "x = 1\nif x:\nprint(x)");
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs"), kFifteenLines);
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"),
		"#!/usr/bin/python3 \nx = 1\nif x:\n\tprint(x)\n");

	// The next start brings the script back; closing the window saves it again.
	Editor again(home.Path());
	window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Key(window, "ctrl+End Return p");
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(again.WaitExit(), 0);
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"),
		"#!/usr/bin/python3 \nx = 1\nif x:\n\tprint(x)\n\tp\n");
}

// Settings no window uses yet, and keys of a newer build, come through a session whole.
TEST(EndToEnd, SettingsOfOtherFeaturesAndNewerBuildsComeThroughASession)
{
	TempHome home;
	WritePrefs(home, "3 line(s):\nShow Whitespace = 1\nOutput Pane = 200.000000\nNewer = x\n");
	const std::string more = "2 line(s):\nArguments = in.txt -v\nFuture = 1\n";
	WriteFileBytes(home.ProgramFolder() + "/Scrivlet_More.Prefs", more);
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	std::string prefs = ReadFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs");
	EXPECT_EQ(prefs.rfind("17 line(s):\nShow Whitespace = 1\nOutput Pane = 200.000000\nNewer = x\n", 0), 0u)
		<< prefs;
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_More.Prefs"), more);
}

// Exit writes the settings and the last script once (the application's second asking
// finds them saved), and the text kept for a crash goes once they are on disk.
TEST(EndToEnd, ExitSavesOnce)
{
	TempHome home;
	// The leak check cannot work under strace, which watches the program to its end.
	const char* old = getenv("ASAN_OPTIONS");
	std::string saved = old != nullptr ? old : "";
	setenv("ASAN_OPTIONS", (saved.empty() ? std::string() : saved + ":") .append("detect_leaks=0").c_str(), 1);
	Editor editor(home.Path());
	if (old != nullptr)
		setenv("ASAN_OPTIONS", saved.c_str(), 1);
	else
		unsetenv("ASAN_OPTIONS");
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Type(window, "x = 1");
	for (int waited = 0; waited < 3000 && Editor::WindowName(window) != "Scrivlet *"; waited += 50)
		usleep(50000);
	std::string log = home.Path() + "/renames";
	pid_t tracer = fork();
	if (tracer == 0) {
		std::string pid = std::to_string(editor.Pid());
		freopen("/dev/null", "w", stderr);
		execlp("strace", "strace", "-f", "-qq", "-e", "trace=rename", "-o", log.c_str(), "-p",
			pid.c_str(), (char*)nullptr);
		_exit(127);
	}
	usleep(1000000);
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	waitpid(tracer, nullptr, 0);
	std::string renames = ReadFileBytes(log);
	EXPECT_EQ(Shell("grep -c 'Scrivlet_Script\"' " + Quoted(log)), "1") << renames;
	EXPECT_EQ(Shell("grep -c 'Scrivlet.Prefs\"' " + Quoted(log)), "1") << renames;
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"), "#!/usr/bin/python3 \nx = 1\n");
	std::string left;
	for (int waited = 0; waited < 3000; waited += 50) {
		left = Shell("ls -A " + Quoted(home.ProgramFolder()) + " | grep '^Unsaved-'");
		if (left.empty())
			break;
		usleep(50000);
	}
	EXPECT_EQ(left, "");
}

TEST(EndToEnd, OpensAtTheSavedFrame)
{
	TempHome home;
	WritePrefs(home, "4 line(s):\ntop = 50.000000\nleft = 60.000000\nright = 460.000000\n"
		"bottom = 350.000000\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Geometry g = Editor::WindowGeometry(window);
	EXPECT_EQ(g.x, 60);
	EXPECT_EQ(g.y, 50);
	EXPECT_EQ(g.width, 401);
	EXPECT_EQ(g.height, 301);
}

TEST(EndToEnd, ASavedCornerWithoutASizeGetsTheFirstWindowsSize)
{
	TempHome home;
	WritePrefs(home, "2 line(s):\ntop = 40.000000\nleft = 30.000000\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Geometry g = Editor::WindowGeometry(window);
	EXPECT_EQ(g.x, 30);
	EXPECT_EQ(g.y, 40);
	EXPECT_EQ(g.width, kFirstWindow.width);
	EXPECT_EQ(g.height, kFirstWindow.height);
}

TEST(EndToEnd, ASavedFrameComesBackWhereItWasOrTheFirstWindowReplacesIt)
{
	struct Case {
		const char* top;
		const char* left;
		const char* right;
		const char* bottom;
		Geometry shown;
		const char* saved;  // the frame lines written back
	} cases[] = {
		{"0", "0", "300", "300", {0, 0, 301, 301},
			"top = 0.000000\nleft = 0.000000\nright = 300.000000\nbottom = 300.000000\n"},
		{"3", "-40", "260", "203", {-40, 3, 301, 201},
			"top = 3.000000\nleft = -40.000000\nright = 260.000000\nbottom = 203.000000\n"},
		{"5000", "5000", "5200", "5200", kFirstWindow, FIRST_FRAME},
		{"100", "100", "2147483648", "300", kFirstWindow, FIRST_FRAME},
		{"nan", "100", "300", "300", kFirstWindow, FIRST_FRAME},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.top) + " " + c.left + " " + c.right + " " + c.bottom);
		TempHome home;
		WritePrefs(home, std::string("4 line(s):\ntop = ") + c.top + "\nleft = " + c.left
			+ "\nright = " + c.right + "\nbottom = " + c.bottom + "\n");
		Editor editor(home.Path());
		std::string window = Editor::FindWindow(kMain);
		ASSERT_FALSE(window.empty());
		Geometry g = Editor::WindowGeometry(window);
		EXPECT_EQ(g.x, c.shown.x);
		EXPECT_EQ(g.y, c.shown.y);
		EXPECT_EQ(g.width, c.shown.width);
		EXPECT_EQ(g.height, c.shown.height);
		Editor::Key(window, "ctrl+q");
		ASSERT_EQ(editor.WaitExit(), 0);
		std::string prefs = ReadFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs");
		EXPECT_EQ(prefs.substr(0, prefs.find("wrap text")),
			std::string("14 line(s):\n") + c.saved);
	}
}

TEST(EndToEnd, CtrlRRunsTheScriptInTheTerminal)
{
	TempHome home;
	std::string log = home.Path() + "/term";
	mkdir(log.c_str(), 0755);
	WritePrefs(home, FakeTerminalPrefs(log));
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Type(window, "import sys\nprint(6 * 7, sys.flags.optimize)");
	Editor::Key(window, "ctrl+r");
	ASSERT_TRUE(WaitForFile(log + "/output", "Press <Enter> to continue"))
		<< ReadFileBytes(log + "/output");
	EXPECT_NE(ReadFileBytes(log + "/output").find("42 1\n"), std::string::npos)
		<< "the options field's -O reaches the interpreter: " << ReadFileBytes(log + "/output");
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"),
		"#!/usr/bin/python3 -O\nimport sys\nprint(6 * 7, sys.flags.optimize)\n");
}

TEST(EndToEnd, RunInRealXterm)
{
	TempHome home;
	// xterm's own log shows what its window showed.
	std::string log = home.Path() + "/xterm.log";
	WritePrefs(home, "1 line(s):\nTerminal = /usr/bin/xterm -l -lf " + Quoted(log) + " -e\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Type(window, "print('hello from xterm')");
	Editor::Key(window, "ctrl+r");
	std::string term;
	for (int i = 0; i < 200 * TimeoutScale() && term.empty(); i++) {
		std::string ids = Shell("xdotool search --onlyvisible --class xterm 2>/dev/null");
		term = ids.substr(0, ids.find('\n'));
		if (term.empty())
			usleep(50000);
	}
	ASSERT_FALSE(term.empty()) << "no xterm window appeared";
	ASSERT_TRUE(WaitForFile(log, "Press <Enter> to continue")) << ReadFileBytes(log);
	EXPECT_NE(ReadFileBytes(log).find("hello from xterm"), std::string::npos);
	Editor::Key(term, "Return");
	EXPECT_TRUE(Editor::WaitGone(term)) << "Enter closes the terminal";
}

TEST(EndToEnd, SaveAsThroughThePanelThenReopen)
{
	TempHome home;
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Type(window, "print('saved')\n");
	Editor::Key(window, "ctrl+s");
	std::string panel = Editor::FindWindow("^Save");
	ASSERT_FALSE(panel.empty()) << "no save panel";
	std::string leaf = "my script; 'one'.py";
	std::string target = home.Path() + "/" + leaf;
	Editor::Type(panel, leaf);
	Editor::Key(panel, "Return");
	ASSERT_TRUE(WaitForFile(target, "saved"));
	// The title changes once the whole save is done, the execute bit included.
	for (int i = 0; i < 100 * TimeoutScale() && Editor::WindowName(window).rfind("Scrivlet ->", 0) != 0; i++)
		usleep(50000);
	EXPECT_EQ(Editor::WindowName(window), "Scrivlet -> my script; 'one'.py");
	EXPECT_EQ(ReadFileBytes(target), "#!/usr/bin/python3 \nprint('saved')\n");
	struct stat st;
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	EXPECT_TRUE(st.st_mode & S_IXUSR);

	// Clear, then open the file again through the open panel.
	Editor::Key(window, "ctrl+m");
	Editor::Key(window, "ctrl+o");
	panel = Editor::FindWindow("^Open");
	ASSERT_FALSE(panel.empty()) << "no open panel";
	Editor::Type(panel, leaf);
	Editor::Key(panel, "Return");
	for (int i = 0; i < 100 * TimeoutScale() && Editor::WindowName(window) == "Scrivlet"; i++)
		usleep(50000);
	EXPECT_EQ(Editor::WindowName(window), "Scrivlet -> my script; 'one'.py");
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"),
		"#!/usr/bin/python3 \nprint('saved')\n\n");
}

TEST(EndToEnd, PanelsStartInTheFilesFolderAndASaveAsksBeforeReplacing)
{
	TempHome home;
	std::string one = home.Path() + "/one", two = home.Path() + "/two";
	mkdir(one.c_str(), 0755);
	mkdir(two.c_str(), 0755);
	WriteFileBytes(one + "/a.py", "print('a')\n");
	WriteFileBytes(two + "/b.py", "print('b')\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	auto wait_title = [&](const std::string& title) {
		for (int i = 0; i < 100 && Editor::WindowName(window) != title; i++)
			usleep(50000);
		return Editor::WindowName(window);
	};
	// File > Save As..., with the mouse.
	auto save_as = [&] {
		Shell("xdotool mousemove --window " + window + " 15 10 click 1");
		usleep(300000);
		Shell("xdotool mousemove --window " + window + " 37 68 click 1");
	};

	Editor::Key(window, "ctrl+o");
	std::string panel = Editor::FindWindow("^Open$");
	ASSERT_FALSE(panel.empty());
	Editor::Type(panel, one + "/a.py");
	Editor::Key(panel, "Return");
	ASSERT_EQ(wait_title("Scrivlet -> a.py"), "Scrivlet -> a.py");

	// Save As starts on the file itself, so Enter asks; Cancel goes back to the panel.
	save_as();
	panel = Editor::FindWindow("^Save$");
	ASSERT_FALSE(panel.empty()) << "no save panel";
	Editor::Key(panel, "Return");
	std::string question = Editor::FindWindow("^Replace File$");
	ASSERT_FALSE(question.empty()) << "no question before replacing a.py";
	Editor::Key(question, "Escape");
	EXPECT_TRUE(Editor::WaitGone(question));
	panel = Editor::FindWindow("^Save$");
	ASSERT_FALSE(panel.empty()) << "the panel is back";
	Editor::Key(panel, "ctrl+a");
	Editor::Type(panel, two + "/c.py");
	Editor::Key(panel, "Return");
	EXPECT_EQ(wait_title("Scrivlet -> c.py"), "Scrivlet -> c.py");
	EXPECT_EQ(ReadFileBytes(one + "/a.py"), "print('a')\n") << "Cancel wrote nothing";

	// Open starts in the folder of the file now shown, where a bare name is found.
	Editor::Key(window, "ctrl+o");
	panel = Editor::FindWindow("^Open$");
	ASSERT_FALSE(panel.empty());
	Editor::Key(panel, "ctrl+a");
	Editor::Type(panel, "b.py");
	Editor::Key(panel, "Return");
	ASSERT_EQ(wait_title("Scrivlet -> b.py"), "Scrivlet -> b.py");

	// Replace writes the file.
	Editor::Key(window, "ctrl+End x");
	save_as();
	panel = Editor::FindWindow("^Save$");
	ASSERT_FALSE(panel.empty());
	Editor::Key(panel, "Return");
	question = Editor::FindWindow("^Replace File$");
	ASSERT_FALSE(question.empty()) << "no question before replacing b.py";
	Editor::Key(question, "Tab space");
	EXPECT_TRUE(WaitForFile(two + "/b.py", "print('b')\nx"));
	Editor::Key(window, "ctrl+q");
	EXPECT_EQ(editor.WaitExit(), 0);
}

TEST(EndToEnd, PreferencesOpenCentredAndBlockQuitting)
{
	TempHome home;
	const std::string frame = "4 line(s):\ntop = 100.000000\nleft = 100.000000\n"
		"right = 300.000000\nbottom = 300.000000\n";
	WritePrefs(home, frame);
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Key(window, "ctrl+p");
	std::string prefs = Editor::FindWindow("^Preferences$");
	ASSERT_FALSE(prefs.empty());
	Geometry g = Editor::WindowGeometry(prefs);
	EXPECT_EQ(g.x, 95);
	EXPECT_EQ(g.y, 95);
	EXPECT_EQ(g.width, 211);
	Editor::Key(window, "ctrl+q");
	EXPECT_EQ(editor.WaitExit(1000), -1) << "Exit is declined while the preferences are open";
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs"), frame) << "nothing saved";
}

TEST(EndToEnd, QuittingWhileARunnerWaitsLeavesItsTerminalOpen)
{
	TempHome home;
	// A terminal that stays open until the test ends it.
	WritePrefs(home, "1 line(s):\nTerminal = /bin/sleep 61.75 #\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Type(window, "print(1)");
	Editor::Key(window, "ctrl+r");
	int status = 1;
	for (int i = 0; i < 100 * TimeoutScale() && status != 0; i++) {
		Shell("pgrep -f 'sleep 61.75' >/dev/null", &status);
		if (status != 0)
			usleep(50000);
	}
	ASSERT_EQ(status, 0) << "the terminal did not start";
	Editor::Key(window, "ctrl+q");
	EXPECT_EQ(editor.WaitExit(), 0) << "the program ends at once and cleanly";
	Shell("pgrep -f 'sleep 61.75' >/dev/null", &status);
	EXPECT_EQ(status, 0) << "the terminal is still open";
	Shell("pkill -f 'sleep 61.75'");
}

// Pipes in place of the settings file and the last script used to keep the window from
// ever appearing; the temporary files of a killed save used to pile up.
TEST(EndToEnd, PipesInPlaceOfTheProgramFilesAndTemporariesOfAKilledSave)
{
	TempHome home;
	WritePrefs(home, "");
	const std::string dir = home.ProgramFolder();
	ASSERT_EQ(unlink((dir + "/Scrivlet.Prefs").c_str()), 0);
	ASSERT_EQ(mkfifo((dir + "/Scrivlet.Prefs").c_str(), 0644), 0);
	ASSERT_EQ(mkfifo((dir + "/Scrivlet_Script").c_str(), 0644), 0);
	ASSERT_TRUE(WriteFileBytes(dir + "/.Scrivlet_Script.tmp-4242-0-0", "#!/usr/bin/python3 \nhalf"));
	ASSERT_TRUE(WriteFileBytes(dir + "/.Scrivlet.Prefs.tmp-4242-1-0", "3 line(s):\n"));

	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty()) << "no Scrivlet window appeared";
	EXPECT_EQ(Editor::WindowName(window), "Scrivlet");
	EXPECT_FALSE(FileExists(dir + "/.Scrivlet_Script.tmp-4242-0-0"));
	EXPECT_FALSE(FileExists(dir + "/.Scrivlet.Prefs.tmp-4242-1-0"));
	Editor::Type(window, "x = 1");
	Editor::Key(window, "ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	// The pipes are left as they are, and nothing is left beside them but the text,
	// which could not become the last script: it is kept for the next start.
	struct stat st;
	ASSERT_EQ(lstat((dir + "/Scrivlet_Script").c_str(), &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));
	EXPECT_EQ(Shell("ls -A " + Quoted(dir) + " | grep -v '^Unsaved-'"),
		"Container_View\nRun_Bootstrap\nScrivlet.Prefs\nScrivlet_Script");
	EXPECT_EQ(Shell("ls -A " + Quoted(dir) + " | grep -c '^Unsaved-'"), "2");
	Editor again(home.Path());
	window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	for (int waited = 0; waited < 3000 && Editor::WindowName(window) != "Scrivlet *"; waited += 50)
		usleep(50000);
	EXPECT_EQ(Editor::WindowName(window), "Scrivlet *") << "the text comes back";
}

TEST(EndToEnd, TheEndOfTheSessionSavesWithoutAsking)
{
	for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
		SCOPED_TRACE(strsignal(sig));
		TempHome home;
		Editor editor(home.Path());
		std::string window = Editor::FindWindow(kMain);
		ASSERT_FALSE(window.empty());
		Editor::Type(window, "x = 1\nprint(x)");
		// The keys reach the window through the toolkit and its queue: a moment for that.
		usleep(500000);
		kill(editor.Pid(), sig);
		EXPECT_EQ(editor.WaitExit(), 128 + sig) << "ends by the signal";
		EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"),
			"#!/usr/bin/python3 \nx = 1\nprint(x)\n");
		EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs"), kFifteenLines);
	}
}

TEST(EndToEnd, TheEndOfTheSessionLeavesAnOpenFileAsItIs)
{
	// A named file with changes: Exit may ask about it; a session's end asks nothing and
	// keeps the text in the last script only.
	TempHome home;
	std::string file = home.Path() + "/named.py";
	WriteFileBytes(file, "#!/usr/bin/python3 \nold = 1\n");
	Editor editor(home.Path());
	std::string window = Editor::FindWindow(kMain);
	ASSERT_FALSE(window.empty());
	Editor::Key(window, "ctrl+o");
	std::string panel = Editor::FindWindow("^Open");
	ASSERT_FALSE(panel.empty());
	Editor::Type(panel, file);
	Editor::Key(panel, "Return");
	for (int i = 0; i < 100 && Editor::WindowName(window) == "Scrivlet"; i++)
		usleep(50000);
	ASSERT_EQ(Editor::WindowName(window), "Scrivlet -> named.py");
	Editor::Key(window, "ctrl+End n e w");
	usleep(500000);
	kill(editor.Pid(), SIGTERM);
	EXPECT_EQ(editor.WaitExit(), 128 + SIGTERM);
	EXPECT_EQ(ReadFileBytes(file), "#!/usr/bin/python3 \nold = 1\n");
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"),
		"#!/usr/bin/python3 \nold = 1\nnew\n");
}

TEST(EndToEnd, ALostDisplaySavesBeforeTheProgramEnds)
{
	PrivateDisplay display;
	ASSERT_FALSE(display.Name().empty()) << "no Xvfb of its own";
	TempHome home;
	int status = -1;
	{
		ScopedDisplay use(display.Name());
		Editor editor(home.Path());
		std::string window = Editor::FindWindow(kMain);
		ASSERT_FALSE(window.empty());
		Editor::Type(window, "print('kept')");
		usleep(500000);
		display.Kill();
		status = editor.WaitExit();
	}
	EXPECT_EQ(status, 1);
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"),
		"#!/usr/bin/python3 \nprint('kept')\n");
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs"), kFifteenLines);
}
