// Runs in the window on the real program, under a window manager (the question before a
// second run is a window of its own), driven with keys and clicks as a person would:
// a script that asks for input, one that sleeps until it is stopped, one that floods,
// one that raises, one given arguments. What the pane shows is read through the
// clipboard, what the scripts saw from the files they write, and what is left of their
// processes from /proc.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Desktop.h"
#include "TempHome.h"
#include "Timeouts.h"

namespace {

const char* kMain = "^Scrivlet";

void Sleep(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// openbox on the test's display, for all the tests here: it is ready once the window
// it names as the one that shows it is running is there and names it.
class WindowManager : public ::testing::Environment {
public:
	void SetUp() override
	{
		pid_ = fork();
		if (pid_ == 0) {
			execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
			_exit(127);
		}
		for (int i = 0; i < ScaledMs(10000) / 50; i++) {
			std::string check = Shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null");
			size_t at = check.find("# ");
			if (at != std::string::npos
				&& Shell("xprop -id " + check.substr(at + 2) + " _NET_WM_NAME 2>/dev/null")
					.find("Openbox") != std::string::npos)
				return;
			Sleep(50);
		}
		ADD_FAILURE() << "openbox did not start";
	}
	void TearDown() override
	{
		if (pid_ > 0) {
			kill(pid_, SIGTERM);
			waitpid(pid_, nullptr, 0);
		}
	}

private:
	pid_t pid_ = -1;
};

::testing::Environment* const kWindowManager =
	::testing::AddGlobalTestEnvironment(new WindowManager);

// A window's pixels as xwd takes them, 0xRRGGBB each.
struct Image {
	int width = 0;
	int height = 0;
	std::vector<uint32_t> pixels;
	uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool Capture(const std::string& window, Image* image)
{
	std::string bytes = Shell("xwd -silent -id " + window);
	auto word = [&bytes](size_t index) {
		size_t at = index * 4;
		return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24)
			| (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16)
			| (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8)
			| static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
	};
	if (bytes.size() < 100)
		return false;
	uint32_t header_size = word(0), width = word(4), height = word(5), byte_order = word(7);
	uint32_t bits_per_pixel = word(11), bytes_per_line = word(12), ncolors = word(19);
	size_t data = header_size + ncolors * 12;
	if (bits_per_pixel != 32 || data + static_cast<size_t>(bytes_per_line) * height > bytes.size())
		return false;
	image->width = static_cast<int>(width);
	image->height = static_cast<int>(height);
	image->pixels.resize(static_cast<size_t>(width) * height);
	for (uint32_t y = 0; y < height; y++) {
		for (uint32_t x = 0; x < width; x++) {
			const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data())
				+ data + y * bytes_per_line + x * 4;
			uint32_t v = byte_order == 0 ? (p[2] << 16 | p[1] << 8 | p[0])
				: (p[1] << 16 | p[2] << 8 | p[3]);
			image->pixels[y * width + x] = v;
		}
	}
	return true;
}

std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line))
		lines.push_back(line);
	return lines;
}

// Processes of `pids` that are there still (zombies too), and those of session `sid`.
std::string Left(const std::vector<pid_t>& pids, pid_t sid)
{
	std::string left;
	for (pid_t pid : pids) {
		if (access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0)
			left += std::to_string(pid) + " ";
	}
	if (sid > 0)
		left += Shell("pgrep -s " + std::to_string(sid) + " 2>/dev/null");
	return left;
}

bool WaitNoneLeft(const std::vector<pid_t>& pids, pid_t sid, int ms)
{
	for (int waited = 0; waited <= ScaledMs(ms); waited += 50) {
		if (Left(pids, sid).empty())
			return true;
		Sleep(50);
	}
	return false;
}

std::vector<pid_t> Numbers(const std::string& text)
{
	std::vector<pid_t> out;
	std::istringstream in(text);
	long n;
	while (in >> n)
		out.push_back(static_cast<pid_t>(n));
	return out;
}

class PaneEndToEnd : public ::testing::Test {
protected:
	// The editor on `script` (written into the home folder), in an 800 x 600 window
	// whose pane is 200 high.
	void Start(const std::string& script, const std::string& more_prefs = "")
	{
		script_ = home_.Path() + "/script.py";
		WriteFileBytes(script_, script);
		mkdir((home_.Path() + "/.config").c_str(), 0700);
		mkdir(home_.ProgramFolder().c_str(), 0755);
		WriteFileBytes(home_.ProgramFolder() + "/Scrivlet.Prefs",
			"5 line(s):\ntop = 60.000000\nleft = 60.000000\nright = 860.000000\n"
			"bottom = 660.000000\nOutput Pane = 200.000000\n" + more_prefs);
		editor_.reset(new Editor(home_.Path(), script_.c_str()));
		window_ = Editor::FindWindow(kMain);
		ASSERT_FALSE(window_.empty()) << "no Scrivlet window appeared";
		Editor::Focus(window_);
	}

	std::string File(const char* name) const { return home_.Path() + "/" + name; }

	// What the pane holds, as Select All and Copy in it give it (the pane has the keys;
	// Ctrl+Shift+C copies whether a script runs or not, and never interrupts it).
	std::string PaneText()
	{
		Shell("xdotool key --delay 20 ctrl+a ctrl+shift+c");
		Sleep(50);
		return Shell("xclip -o -selection clipboard 2>/dev/null");
	}
	bool WaitForPane(const std::string& needle, int ms = 10000)
	{
		for (int waited = 0; waited <= ScaledMs(ms); waited += 200) {
			if (PaneText().find(needle) != std::string::npos)
				return true;
			Sleep(150);
		}
		return false;
	}
	// A click in the pane gives it the keys.
	void FocusPane()
	{
		Geometry g = Editor::WindowGeometry(window_);
		Shell("xdotool mousemove --window " + window_ + " 60 " + std::to_string(g.height - 60)
			+ " click 1");
	}

	TempHome home_;
	std::unique_ptr<Editor> editor_;
	std::string window_;
	std::string script_;
};

TEST_F(PaneEndToEnd, AScriptThatAsksGetsWhatIsTypedEchoedAndCtrlDEndsTheInput)
{
	Start("import sys, time\n"
		"name = input('Your name? ')\n"
		"print('Hello,', name)\n"
		"rest = sys.stdin.read()\n"
		"open('answer.txt', 'w').write(repr([name, rest]))\n"
		"print('waiting', flush=True)\n"
		"time.sleep(60)\n");
	Editor::Key(window_, "F5");
	// (A copy leaves out the blanks that end a line, as terminals do.)
	ASSERT_TRUE(WaitForPane("Your name?"));
	Shell("xdotool type --delay 15 -- \"Ann O'Neil\"");
	Shell("xdotool key Return");
	Shell("xdotool type --delay 15 more");
	Shell("xdotool key Return ctrl+d");
	ASSERT_TRUE(WaitForFile(File("answer.txt"), "more"));
	EXPECT_EQ(ReadFileBytes(File("answer.txt")), "[\"Ann O'Neil\", 'more\\n']");
	ASSERT_TRUE(WaitForPane("waiting"));
	// Ctrl+C in the pane interrupts the script, as in a terminal; with text selected
	// (as reading the pane left it) the first copies it and unselects it.
	Shell("xdotool key --delay 100 ctrl+c ctrl+c");
	ASSERT_TRUE(WaitForPane("Killed by signal 2"));
	std::string pane = PaneText();
	EXPECT_NE(pane.find("Your name? Ann O'Neil\nHello, Ann O'Neil\nmore\n"), std::string::npos)
		<< pane;
	EXPECT_NE(pane.find("KeyboardInterrupt"), std::string::npos) << pane;
	EXPECT_EQ(pane.find("\xE2\x96\xB6 " + script_ + "\n"), 0u)
		<< "the run's first line names the script: " << pane;
}

// A script that ignores Ctrl+C, with a child in its group and a grandchild in a session
// of its own, all sleeping; the ids file gets "session pid child grandchild" per run.
const char* kSleeper =
	"import os, signal, time\n"
	"signal.signal(signal.SIGINT, signal.SIG_IGN)\n"
	"r, w = os.pipe()\n"
	"child = os.fork()\n"
	"if child == 0:\n"
	"    grandchild = os.fork()\n"
	"    if grandchild == 0:\n"
	"        os.setsid()\n"
	"        time.sleep(1000)\n"
	"        os._exit(0)\n"
	"    os.write(w, str(grandchild).encode())\n"
	"    time.sleep(1000)\n"
	"    os._exit(0)\n"
	"grandchild = os.read(r, 32).decode()\n"
	"with open('ids.txt', 'a') as f:\n"
	"    f.write('%d %d %d %s\\n' % (os.getsid(0), os.getpid(), child, grandchild))\n"
	"print('sleeping', flush=True)\n"
	"time.sleep(1000)\n";

TEST_F(PaneEndToEnd, StopAndRunningAgainLeaveNoProcessBehind)
{
	Start(kSleeper);
	Editor::Key(window_, "F5");
	ASSERT_TRUE(WaitForFile(File("ids.txt"), "\n"));
	std::vector<pid_t> first = Numbers(ReadFileBytes(File("ids.txt")));
	ASSERT_EQ(first.size(), 4u);

	// F5 while it runs asks first; Cancel leaves it running.
	Editor::Key(window_, "F5");
	std::string question = Editor::FindWindow("^Run in Window$");
	ASSERT_FALSE(question.empty()) << "no question before a second run";
	Editor::Key(question, "Escape");
	ASSERT_TRUE(Editor::WaitGone(question));
	Sleep(300);
	EXPECT_FALSE(Left({first[1]}, 0).empty()) << "Cancel stopped the script";

	// Stop and Run (the default): the first run goes, as Stop takes it, and a second comes.
	Editor::Key(window_, "F5");
	question = Editor::FindWindow("^Run in Window$");
	ASSERT_FALSE(question.empty());
	Editor::Key(question, "Return");
	ASSERT_TRUE(WaitNoneLeft({first[1], first[2], first[3]}, first[0], 6000))
		<< "left of the first run: " << Left({first[1], first[2], first[3]}, first[0]);
	ASSERT_TRUE(WaitForFile(File("ids.txt"), "\n", 10000));
	for (int i = 0; i < ScaledMs(5000) / 50 && Lines(ReadFileBytes(File("ids.txt"))).size() < 2; i++)
		Sleep(50);
	std::vector<pid_t> both = Numbers(ReadFileBytes(File("ids.txt")));
	ASSERT_EQ(both.size(), 8u);
	std::vector<pid_t> second(both.begin() + 4, both.end());

	// Shift+F5 stops it: Ctrl+C first, then after 2 seconds everything it started.
	Editor::Focus(window_);
	FocusPane();
	Editor::Key(window_, "shift+F5");
	ASSERT_TRUE(WaitForPane("Stopped: killed after 2 seconds"));
	EXPECT_TRUE(WaitNoneLeft({second[1], second[2], second[3]}, second[0], 3000))
		<< "left of the second run: " << Left({second[1], second[2], second[3]}, second[0]);
	std::string pane = PaneText();
	EXPECT_EQ(Lines(pane).back(), "Stopped: killed after 2 seconds") << pane;
}

TEST_F(PaneEndToEnd, ExitStopsARunningScript)
{
	Start(kSleeper);
	Editor::Key(window_, "F5");
	ASSERT_TRUE(WaitForFile(File("ids.txt"), "\n"));
	std::vector<pid_t> ids = Numbers(ReadFileBytes(File("ids.txt")));
	ASSERT_EQ(ids.size(), 4u);
	Editor::Key(window_, "ctrl+q");
	EXPECT_EQ(editor_->WaitExit(15000), 0);
	EXPECT_TRUE(WaitNoneLeft({ids[1], ids[2], ids[3]}, ids[0], 3000))
		<< "left: " << Left({ids[1], ids[2], ids[3]}, ids[0]);
}

TEST_F(PaneEndToEnd, AFloodKeepsTheLastLinesWhileTheTextStaysUsable)
{
	Start("for i in range(200000):\n"
		"    print('line', i, 'of the flood')\n");
	Editor::Key(window_, "F5");
	// Escape gives the keys back to the text, which takes them while the output pours in.
	Editor::Key(window_, "Escape ctrl+End Return");
	Shell("xdotool type --delay 15 -- '# typed during the flood'");
	Editor::Key(window_, "ctrl+s");
	ASSERT_TRUE(WaitForFile(script_, "# typed during the flood"));
	FocusPane();
	ASSERT_TRUE(WaitForPane("Exit status 0", 60000));
	std::vector<std::string> lines = Lines(PaneText());
	ASSERT_GE(lines.size(), 3u);
	EXPECT_LE(lines.size(), 10000u);
	EXPECT_GE(lines.size(), 9990u);
	EXPECT_EQ(lines[lines.size() - 2], "line 199999 of the flood");
	EXPECT_EQ(lines.back(), "Exit status 0");
	// The lines kept are the last ones, in order.
	EXPECT_EQ(lines[lines.size() - 3], "line 199998 of the flood");
	EXPECT_EQ(lines[0], "line " + std::to_string(200000 - (lines.size() - 1)) + " of the flood");
}

// The lines a link's underline takes in the window's pixels (the link colour, a run of
// at least 20 pixels), top first.
std::vector<int> LinkRows(const Image& image)
{
	std::vector<int> rows;
	for (int y = 0; y < image.height; y++) {
		int run = 0, longest = 0;
		for (int x = 0; x < image.width; x++) {
			run = image.At(x, y) == 0x0B57D0 ? run + 1 : 0;
			longest = std::max(longest, run);
		}
		if (longest >= 20 && (rows.empty() || y > rows.back() + 1))
			rows.push_back(y);
	}
	return rows;
}

TEST_F(PaneEndToEnd, ATracebackLeadsToItsLinesByEnterAndByClick)
{
	// Line numbers as the Line label counts them: the "#!" line is line 1.
	Start("def divide(a, b):\n"
		"    return a / b\n"
		"\n"
		"print(divide(1, 0))\n");
	Editor::Key(window_, "F5");
	// Looked at before anything is selected in the pane: the bootstrap notes the error
	// as the traceback is printed.
	ASSERT_TRUE(WaitForFile(home_.ProgramFolder() + "/Pane_Error", "ZeroDivisionError"));
	Sleep(500);
	Image image;
	ASSERT_TRUE(Capture(window_, &image));
	std::vector<int> links = LinkRows(image);
	ASSERT_EQ(links.size(), 2u) << "both frames in the script are underlined";
	// The error shows in the error colour (red, drawn smooth at its edges).
	int red = 0;
	for (uint32_t pixel : image.pixels) {
		int r = pixel >> 16, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
		red += r > 150 && g < 90 && b < 90;
	}
	EXPECT_GT(red, 100) << "no text in the error colour";

	ASSERT_TRUE(WaitForPane("ZeroDivisionError: division by zero"));
	std::string pane = PaneText();
	EXPECT_NE(pane.find("  File \"" + script_ + "\", line 5, in <module>"), std::string::npos)
		<< pane;
	EXPECT_NE(pane.find("  File \"" + script_ + "\", line 3, in divide"), std::string::npos);

	// The pane's line cursor waits on the innermost frame: Enter goes to line 3.
	Editor::Key(window_, "Return");
	Shell("xdotool type --delay 15 -- '#E'");
	// A click on the first link goes to line 5.
	Shell("xdotool mousemove --window " + window_ + " 60 " + std::to_string(links[0] - 4)
		+ " click 1");
	Sleep(200);
	Shell("xdotool type --delay 15 -- '#C'");
	Editor::Key(window_, "ctrl+s");
	ASSERT_TRUE(WaitForFile(script_, "#C"));
	std::string saved = ReadFileBytes(script_);
	// The caret goes to the line's first character of code, as Go to Error puts it.
	EXPECT_NE(saved.find("\n    #Ereturn a / b\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\n#Cprint(divide(1, 0))\n"), std::string::npos) << saved;
}

TEST_F(PaneEndToEnd, ArgumentsWithBlanksAndQuotesReachTheScriptAndAreKept)
{
	Start("import sys, json\n"
		"open('argv.txt', 'w').write(json.dumps(sys.argv[1:]))\n");
	Editor::Key(window_, "ctrl+F5");
	Sleep(300);
	Shell("xdotool type --delay 15 -- \"plain \\\"two words\\\" 'it'\\\"'\\\"'s' a\\\\ b ''\"");
	Shell("xdotool key Return");
	const std::string expected = "[\"plain\", \"two words\", \"it's\", \"a b\", \"\"]";
	ASSERT_TRUE(WaitForFile(File("argv.txt"), "plain"));
	EXPECT_EQ(ReadFileBytes(File("argv.txt")), expected);

	// F5 passes them again.
	unlink(File("argv.txt").c_str());
	Editor::Key(window_, "F5");
	ASSERT_TRUE(WaitForFile(File("argv.txt"), "plain"));
	EXPECT_EQ(ReadFileBytes(File("argv.txt")), expected);

	// A quote left open is said, and nothing runs.
	unlink(File("argv.txt").c_str());
	Editor::Key(window_, "ctrl+F5");
	Sleep(300);
	Shell("xdotool type --delay 15 -- ' \"open'");
	Shell("xdotool key Return");
	Sleep(1000);
	EXPECT_FALSE(FileExists(File("argv.txt")));
	Editor::Key(window_, "Escape ctrl+q");
	ASSERT_EQ(editor_->WaitExit(), 0);
	EXPECT_NE(ReadFileBytes(home_.ProgramFolder() + "/Scrivlet_More.Prefs")
		.find("Arguments = plain \"two words\" 'it'\"'\"'s' a\\ b ''\n"), std::string::npos);
}

}  // namespace
