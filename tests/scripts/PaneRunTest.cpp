// Runs in the window without the window: real programs on a real pseudo-terminal, their
// output and end as messages to a looper, and no process left behind.
#include <PaneRun.h>
#include <PaneStart.h>
#include <RunArguments.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Looper.h>
#include <Message.h>
#include <TempHome.h>
#include <Timeouts.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// What the looper's thread has received, for the test's thread to wait on. The mutex guards all
// the fields, and `changed` is signalled after each message that alters them.
struct Seen {
	std::mutex mu;
	std::condition_variable changed;
	std::string output;
	int batches = 0;
	size_t largest = 0;
	bool ended = false;
	// A value no ending gives: Describe knows -1 as an end without a status, so -2 shows that no
	// message or no status came.
	int status = -2;
	bool stopped = false;
	bool killed = false;
	std::string failure;
};

// Takes in what a run posts, as the window does; `hold` keeps it from taking more.
class Sink : public BLooper {
public:
	explicit Sink(Seen* seen) : BLooper("sink"), seen_(seen) {}

	// Runs in the looper's thread, while the test waits in its own.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == PaneRun::kOutput) {
			const void* data = nullptr;
			ssize_t size = 0;
			if (message->FindData("bytes", B_RAW_TYPE, &data, &size) == B_OK) {
				// The lock covers only the bookkeeping and is released before Consumed() below, so
				// the run is never called with it held.
				std::lock_guard<std::mutex> g(seen_->mu);
				seen_->output.append(static_cast<const char*>(data), static_cast<size_t>(size));
				seen_->batches++;
				seen_->largest = std::max(seen_->largest, static_cast<size_t>(size));
			}
			seen_->changed.notify_all();
			// Without Consumed() the run is not told that its batch was taken, and it sends no
			// further one. AFloodWaitsForTheWindowAndLosesNothing rests on this.
			if (hold) {
				held++;
				return;
			}
			if (run != nullptr)
				run->Consumed();
			return;
		}
		if (message->what == PaneRun::kEnded) {
			std::lock_guard<std::mutex> g(seen_->mu);
			seen_->ended = true;
			seen_->status = message->GetInt32("status", -2);
			message->FindBool("stopped", &seen_->stopped);
			message->FindBool("killed", &seen_->killed);
			// The question mark stands for a message that lacks the field, since a run without a
			// failure is expected to send an empty string.
			seen_->failure = message->GetString("failure", "?");
			seen_->changed.notify_all();
			return;
		}
		BLooper::MessageReceived(message);
	}

	// Not owned. The fixture sets it before it starts the run, so that the first batch can already
	// be answered.
	PaneRun* run = nullptr;
	std::atomic<bool> hold{false};
	std::atomic<int> held{0};

private:
	Seen* seen_;
};

std::vector<std::string> Environment()
{
	std::vector<std::string> env;
	// The list has no count; a null pointer ends it.
	for (char** e = environ; *e != nullptr; e++)
		env.push_back(*e);
	return env;
}

TerminalCommand Python(const std::string& code)
{
	TerminalCommand command;
	// The program is a full path while argv[0] is the bare name, so the two can differ as they do
	// for a shell.
	command.program = "/usr/bin/python3";
	command.argv = {"python3", "-c", code};
	command.environment = Environment();
	command.directory = "/tmp";
	return command;
}

// A looper and a run posting to it, for one test.
class PaneRunTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// A raw pointer because a looper deletes itself when it quits; deleting it here would do
		// that twice.
		sink_ = new Sink(&seen_);
		sink_->Run();
	}
	void TearDown() override
	{
		// The run goes first, while the looper it posts to is still there. Quit() then needs the
		// looper locked.
		run_.reset();
		if (sink_->Lock())
			sink_->Quit();
	}

	void Start(const TerminalCommand& command)
	{
		// The new run is built before reset() destroys the one of an earlier round, so tests with
		// several cases can call this again and again.
		run_.reset(new PaneRun(BMessenger(sink_), 7));
		sink_->run = run_.get();
		std::string error;
		ASSERT_TRUE(run_->Start(command, &error)) << error;
	}

	// The condition is called with the mutex held, so it must use the Seen it is given and not
	// call Output() or Ending(), which lock it again. It is tested before the first wait, so
	// something that has already arrived is not missed; false means the time ran out.
	bool WaitFor(std::function<bool(const Seen&)> condition, int ms = 10000)
	{
		std::unique_lock<std::mutex> g(seen_.mu);
		return seen_.changed.wait_for(g, std::chrono::milliseconds(ScaledMs(ms)),
			[&] { return condition(seen_); });
	}
	bool WaitForOutput(const std::string& text, int ms = 10000)
	{
		// Searches everything since the output was last cleared, so a text that came earlier
		// counts as well.
		return WaitFor([&](const Seen& s) { return s.output.find(text) != std::string::npos; },
			ms);
	}
	bool WaitForEnd(int ms = 10000)
	{
		return WaitFor([](const Seen& s) { return s.ended; }, ms);
	}
	std::string Output()
	{
		std::lock_guard<std::mutex> g(seen_.mu);
		return seen_.output;
	}
	std::string Ending()
	{
		std::lock_guard<std::mutex> g(seen_.mu);
		return PaneRun::Describe(seen_.status, seen_.stopped, seen_.killed, seen_.failure);
	}

	Seen seen_;
	Sink* sink_ = nullptr;
	std::unique_ptr<PaneRun> run_;
};

// Processes still there (zombies too) among `pids`.
std::vector<pid_t> StillThere(const std::vector<pid_t>& pids)
{
	std::vector<pid_t> there;
	for (pid_t pid : pids) {
		// A process keeps its folder in /proc until its parent has reaped it, which is why zombies
		// show up here.
		if (access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0)
			there.push_back(pid);
	}
	return there;
}

// The numbers printed after "pids:" in the output.
std::vector<pid_t> PrintedPids(const std::string& output)
{
	std::vector<pid_t> pids;
	size_t at = 0;
	while ((at = output.find("pid:", at)) != std::string::npos) {
		// atoi skips the blank after the colon and stops at the CR, so "pid: 412\r\npid: 413\r\n"
		// gives 412 and 413.
		at += 4;
		pids.push_back(static_cast<pid_t>(atoi(output.c_str() + at)));
	}
	return pids;
}

struct EndCase {
	const char* code;
	const char* output;  // exactly what the terminal gives back
	const char* ending;
};

TEST_F(PaneRunTest, OutputAndErrorsInOrderAndHowItEnded)
{
	// Expected lines end in CR LF because the terminal puts a CR before each line feed the script
	// writes. The second case flips between the two streams and must keep their order.
	const EndCase cases[] = {
		{"print('hi')", "hi\r\n", "Exit status 0"},
		{"import sys; print('a'); sys.stderr.write('b\\n'); print('c'); sys.stderr.write('d\\n')",
			"a\r\nb\r\nc\r\nd\r\n", "Exit status 0"},
		{"print('x', end=''); raise SystemExit(3)", "x", "Exit status 3"},
		{"import os; os.kill(os.getpid(), 9)", "", "Killed by signal 9"},
		// A terminal on every standard stream, in a group of its own that has the
		// terminal's foreground, in a session it does not lead (the keeper does).
		{"import os\n"
			"print(all(os.isatty(f) for f in (0, 1, 2)), os.getpgrp() == os.getpid(),"
			" os.tcgetpgrp(0) == os.getpgrp(), os.getsid(0) != os.getpid())",
			"True True True True\r\n", "Exit status 0"},
		{"import os; print(os.getcwd())", "/tmp\r\n", "Exit status 0"},
	};
	for (const EndCase& c : cases) {
		seen_.output.clear();
		// The cases share one Seen. Left true, this would end the next wait at once with the
		// result of the run before.
		seen_.ended = false;
		Start(Python(c.code));
		ASSERT_TRUE(WaitForEnd()) << c.code;
		EXPECT_EQ(Output(), c.output) << c.code;
		EXPECT_EQ(Ending(), c.ending) << c.code;
		EXPECT_TRUE(run_->Ended());
	}
}

TEST_F(PaneRunTest, TheTerminalHasTheSizeGivenAndFollowsResizes)
{
	// The last line waits for input, which keeps the script alive until the resize has been seen.
	TerminalCommand command = Python(
		"import shutil, signal, sys\n"
		"print(shutil.get_terminal_size(), flush=True)\n"
		"signal.signal(signal.SIGWINCH, lambda *a: print('now', shutil.get_terminal_size()))\n"
		"sys.stdin.readline()\n");
	command.columns = 101;
	command.rows = 33;
	Start(command);
	ASSERT_TRUE(WaitForOutput("os.terminal_size(columns=101, lines=33)"));
	run_->Resize(60, 20);
	ASSERT_TRUE(WaitForOutput("now os.terminal_size(columns=60, lines=20)"));
	// Enter sends a CR; the terminal hands it on as a line feed, which completes the readline and
	// lets the script end.
	run_->Write("\r");
	ASSERT_TRUE(WaitForEnd());
}

TEST_F(PaneRunTest, TypedInputIsEchoedAndCtrlDEndsIt)
{
	Start(Python("import sys\n"
		"name = input('Name? ')\n"
		"print('Hello', name)\n"
		"print(repr(sys.stdin.read()))\n"));
	ASSERT_TRUE(WaitForOutput("Name? "));
	run_->Write("Ann\r");
	ASSERT_TRUE(WaitForOutput("Hello Ann"));
	// Erase works as the line discipline does it: DEL takes back the last character.
	run_->Write("xy\x7fz\r");
	// At the start of a line Ctrl-D ends the input; the Enter before it has already handed over
	// the line with the z.
	run_->Write("\x04");
	ASSERT_TRUE(WaitForEnd());
	// Everything typed is echoed, so it is in the output too. Erasing the y shows as backspace,
	// blank, backspace; then comes the z, and the script reads "xz" and a line feed.
	EXPECT_EQ(Output(), "Name? Ann\r\nHello Ann\r\nxy\b \bz\r\n'xz\\n'\r\n");
	EXPECT_EQ(Ending(), "Exit status 0");
}

TEST_F(PaneRunTest, CtrlCInterruptsThroughTheTerminal)
{
	Start(Python("import time\nprint('ready', flush=True)\ntime.sleep(60)\n"));
	// The interrupt is sent only once the script is running its own code, so it ends in the
	// traceback looked for below.
	ASSERT_TRUE(WaitForOutput("ready"));
	run_->Write("\x03");
	ASSERT_TRUE(WaitForEnd());
	EXPECT_NE(Output().find("^C"), std::string::npos) << Output();
	EXPECT_NE(Output().find("KeyboardInterrupt"), std::string::npos) << Output();
	// After an interrupt nobody caught, Python ends itself with the signal, so the status is that
	// of a kill and not an exit code.
	EXPECT_EQ(Ending(), "Killed by signal 2");
}

// A script that forks: a child in its group, a grandchild in a session of its own,
// each sleeping; `ignore` makes them all ignore SIGINT.
std::string Forker(bool ignore)
{
	// The child ignores SIGINT even when `ignore` is false, and the grandchild has left the group
	// by then. An interrupt to the group therefore ends the script alone, and the other two must
	// be ended some other way.
	return std::string("import os, signal, time, sys\n")
		+ (ignore ? "signal.signal(signal.SIGINT, signal.SIG_IGN)\n" : "")
		+ "if os.fork() == 0:\n"
		"    if os.fork() == 0:\n"
		"        os.setsid()\n"
		"        print('pid:', os.getpid(), flush=True)\n"
		"        time.sleep(100)\n"
		"        os._exit(0)\n"
		"    print('pid:', os.getpid(), flush=True)\n"
		"    signal.signal(signal.SIGINT, signal.SIG_IGN)\n"
		"    time.sleep(100)\n"
		"    os._exit(0)\n"
		"print('pid:', os.getpid(), flush=True)\n"
		"time.sleep(100)\n";
}

TEST_F(PaneRunTest, StopLeavesNoProcessBehind)
{
	struct StopCase {
		bool ignore;
		const char* ending;
	};
	const StopCase cases[] = {
		{false, "Stopped"},
		{true, "Stopped: killed after 2 seconds"},
	};
	for (const StopCase& c : cases) {
		seen_.output.clear();
		seen_.ended = false;
		Start(Python(Forker(c.ignore)));
		// All three numbers must be known before the stop, or a process not yet announced could
		// stay behind unnoticed.
		ASSERT_TRUE(WaitFor([](const Seen& s) { return PrintedPids(s.output).size() == 3; }))
			<< Output();
		std::vector<pid_t> pids = PrintedPids(Output());
		// Asked for while the process is alive; after the stop there would be nothing left to ask
		// about.
		pid_t keeper_session = getsid(pids.back());
		auto asked = std::chrono::steady_clock::now();
		run_->Stop();
		ASSERT_TRUE(WaitForEnd());
		auto took = std::chrono::steady_clock::now() - asked;
		EXPECT_EQ(Ending(), c.ending);
		// A script that ignores the interrupt must get nearly the full two seconds of the message,
		// hence the lower bound. One that obeys has to be done well before they are over.
		if (c.ignore)
			EXPECT_GE(took, std::chrono::milliseconds(1900));
		else
			EXPECT_LT(took, std::chrono::milliseconds(ScaledMs(1500)));
		// Once the run is gone, so is everything it started, reaped.
		run_.reset();
		// Looked at right after the reset, with no waiting, so the destructor may return only when
		// all three are gone and reaped.
		EXPECT_EQ(StillThere(pids), std::vector<pid_t>{}) << Output();
		EXPECT_NE(keeper_session, getsid(0));
	}
}

TEST_F(PaneRunTest, WhatTheScriptLeftIsHungUpWhenItEnds)
{
	// The script does not wait for its sleep, so it ends with status 0 while the child would go on
	// for 100 seconds.
	Start(Python("import subprocess\n"
		"p = subprocess.Popen(['sleep', '100'])\n"
		"print('pid:', p.pid, flush=True)\n"));
	ASSERT_TRUE(WaitForEnd());
	EXPECT_EQ(Ending(), "Exit status 0");
	std::vector<pid_t> pids = PrintedPids(Output());
	ASSERT_EQ(pids.size(), 1u);
	run_.reset();
	EXPECT_EQ(StillThere(pids), std::vector<pid_t>{});
}

TEST_F(PaneRunTest, TheEndOfTheRunObjectStopsTheScript)
{
	Start(Python(Forker(true)));
	ASSERT_TRUE(WaitFor([](const Seen& s) { return PrintedPids(s.output).size() == 3; }));
	std::vector<pid_t> pids = PrintedPids(Output());
	auto asked = std::chrono::steady_clock::now();
	// Destroyed without a call to Stop(), and with a script that ignores SIGINT, so the destructor
	// has to do all the ending itself and within the limit below.
	run_.reset();
	EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(ScaledMs(4000) / 1000));
	EXPECT_EQ(StillThere(pids), std::vector<pid_t>{});
}

TEST_F(PaneRunTest, AFloodWaitsForTheWindowAndLosesNothing)
{
	// 300,000 numbered lines, far more than the terminal and one batch hold.
	const int kLines = 300000;
	// Set before the start, so that the very first batch is already left unanswered.
	sink_->hold = true;
	Start(Python("import sys\n"
		"for i in range(" + std::to_string(kLines) + "):\n"
		"    sys.stdout.write('%d\\n' % i)\n"));
	ASSERT_TRUE(WaitFor([](const Seen& s) { return s.batches >= 1; }));
	// Held: no second batch comes, and the script cannot finish.
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	{
		std::lock_guard<std::mutex> g(seen_.mu);
		EXPECT_EQ(seen_.batches, 1);
		EXPECT_FALSE(seen_.ended);
	}
	// The hold is lifted before the batch is answered. The other way round, the next batch could
	// still meet the hold and the run would stand still.
	sink_->hold = false;
	run_->Consumed();
	ASSERT_TRUE(WaitForEnd(60000));
	std::string output = Output();
	std::string expected;
	for (int i = 0; i < kLines; i++)
		expected += std::to_string(i) + "\r\n";
	// A plain comparison, since EXPECT_EQ would print both texts on a failure: 1,688,890 digits
	// and 600,000 line end characters make 2,288,890 bytes.
	EXPECT_TRUE(output == expected) << output.size() << " bytes, not " << expected.size();
	EXPECT_LE(seen_.largest, PaneRun::kBatchBytes);
	EXPECT_GT(seen_.largest, 4096u) << "batches gather what comes while one is on its way";
	EXPECT_EQ(Ending(), "Exit status 0");
}

TEST_F(PaneRunTest, WhatCannotStartSaysWhy)
{
	struct FailureCase {
		const char* program;
		const char* directory;
		const char* ending;
	};
	// The second case names a folder as its program. It exists but cannot be executed, so the
	// reason is the permission and not a missing file.
	const FailureCase cases[] = {
		{"/nonexistent/python3", "/tmp", "Could not run the interpreter: No such file or directory."},
		{"/tmp", "/tmp", "Could not run the interpreter: Permission denied."},
		{"/usr/bin/python3", "/nonexistent", "Could not enter the folder to run in: No such file or directory."},
	};
	for (const FailureCase& c : cases) {
		seen_.output.clear();
		seen_.ended = false;
		TerminalCommand command = Python("print('ran')");
		command.program = c.program;
		command.directory = c.directory;
		// The start itself succeeds, as Start() asserts; the failure arrives later as a run's
		// ending, the way the window would learn of it.
		Start(command);
		ASSERT_TRUE(WaitForEnd()) << c.program;
		EXPECT_EQ(Ending(), c.ending);
		EXPECT_EQ(Output(), "");
	}
}

TEST_F(PaneRunTest, RunsTheTextByTheDocumentsNameWithItsArgumentsAndErrorsFramed)
{
	TempHome home;
	RunJob job;
	job.shell_path = "/bin/bash";
	job.python_path = "/usr/bin/python3";
	job.options = "-X dev";
	job.file_path = home.Path() + "/my script.py";
	job.directory = job.module_folder = home.Path();
	job.text = "import sys, os\n"
		"print(sys.argv, os.getcwd() == sys.path[0])\n"
		"print('out')\n"
		"sys.stderr.write('err\\n')\n"
		"print('after', __file__ == sys.argv[0])\n"
		"1/0\n";
	std::vector<std::string> arguments;
	std::string error;
	// Three ways of quoting in one line: single quotes keep the blank, a backslash gives it's, and
	// escaped quotes inside double quotes give "q" with its quotes.
	ASSERT_TRUE(RunArguments::Split("'two words' it\\'s \"\\\"q\\\"\"", &arguments, &error));
	PaneLaunch launch;
	ASSERT_TRUE(PaneStart::Prepare(job, arguments, 80, 24, &launch, &error)) << error;
	EXPECT_EQ(launch.name, job.file_path);
	EXPECT_EQ(launch.command.directory, home.Path());
	Start(launch.command);
	ASSERT_TRUE(WaitForEnd());
	const std::string on = "\x1b]5379;1\x07", off = "\x1b]5379;0\x07";
	std::string output = Output();
	// Position 0 means the output begins with exactly this: standard output stays bare and only
	// what went to standard error sits between the marks.
	EXPECT_EQ(output.find("['" + job.file_path + "', 'two words', \"it's\", '\"q\"'] True\r\n"
		"out\r\n" + on + "err\r\n" + off + "after True\r\n"), 0u) << output;
	EXPECT_EQ(Ending(), "Exit status 1");
	// The traceback is within the marks, and nothing of it outside them.
	std::string inside;
	// Joins what lies between each pair of marks, as a traceback may be written in several pieces.
	// An opening mark without its closing one fails the test.
	for (size_t at = 0; (at = output.find(on, at)) != std::string::npos;) {
		size_t end = output.find(off, at);
		ASSERT_NE(end, std::string::npos);
		inside += output.substr(at + on.size(), end - at - on.size());
		at = end;
	}
	EXPECT_NE(inside.find("Traceback (most recent call last):\r\n  File \"" + job.file_path
		+ "\", line 7, in <module>\r\n    1/0\r\n"), std::string::npos) << inside;
	EXPECT_NE(inside.find("ZeroDivisionError: division by zero\r\n"), std::string::npos) << inside;
	EXPECT_EQ(ReadFileBytes(launch.error_file), "7\nZeroDivisionError: division by zero\n");
	EXPECT_NE(std::string(PaneStart::ErrorFraming()).find(
		"\\x1b]" + std::to_string(PaneStart::kErrorMark) + ";1"), std::string::npos);
}

TEST_F(PaneRunTest, TheStartUpIsKeptCompiledAndADamagedCopyIsMadeAgain)
{
	TempHome home;
	RunJob job;
	job.shell_path = "/bin/bash";
	job.python_path = "/usr/bin/python3";
	job.text = "import sys\nprint('ran', sys.argv[0].endswith('untitled'))\n";
	const std::string cache = home.ProgramFolder() + "/Pane_Bootstrap.cache";
	// The order of the cases matters: each one works on the copy the one before it left, so "kept"
	// needs the first run and "damaged" needs a good copy to spoil.
	struct CacheCase {
		const char* name;
		std::function<void()> before;  // done to the kept copy before the run
		bool made_again;
	} cases[] = {
		{"first run", [] {}, true},
		{"kept", [] {}, false},
		{"damaged", [&] {
			std::string bytes = ReadFileBytes(cache);
			// The first line stays as it was and only the data after it is spoilt, so the damage
			// cannot be seen from that line.
			WriteFileBytes(cache, bytes.substr(0, bytes.find('\n') + 1) + "not marshal data");
		}, true},
		{"another interpreter's", [&] { WriteFileBytes(cache, "cpython-99 0 0\nxyz"); }, true},
	};
	auto inode = [&cache] {
		struct stat st;
		// Zero stands for no file, so the first run counts as a copy made.
		return stat(cache.c_str(), &st) == 0 ? st.st_ino : 0;
	};
	std::string kept;
	for (const CacheCase& c : cases) {
		c.before();
		// Taken after `before`, whose own writing may change the file, so that only what the run
		// does is measured.
		ino_t before = inode();
		seen_.output.clear();
		seen_.ended = false;
		PaneLaunch launch;
		std::string error;
		ASSERT_TRUE(PaneStart::Prepare(job, {}, 80, 24, &launch, &error)) << error;
		Start(launch.command);
		ASSERT_TRUE(WaitForEnd()) << c.name;
		EXPECT_EQ(Output(), "ran True\r\n") << c.name;
		std::string now = ReadFileBytes(cache);
		EXPECT_EQ(now.compare(0, 10, "cpython-31"), 0) << c.name << ": " << now.substr(0, 30);
		// A new inode shows that another file took the old one's place; the same one shows that
		// the copy was left where it was.
		EXPECT_EQ(inode() != before, c.made_again) << c.name;
		if (!kept.empty()) {
			EXPECT_EQ(now, kept) << c.name << ": the copy made again is the same";
		}
		kept = now;
	}
}

TEST_F(PaneRunTest, WithOptionsThatRunNoFileByNameTheScriptRunsItself)
{
	TempHome home;
	RunJob job;
	job.shell_path = "/bin/bash";
	job.python_path = "/usr/bin/python3";
	// Python takes -c as the whole program, so the job's text is never run and the output is 42.
	// There is no file to report errors for either, so error_file stays empty.
	job.options = "-c print(6*7)";
	job.text = "print('not this')\n";
	PaneLaunch launch;
	std::string error;
	ASSERT_TRUE(PaneStart::Prepare(job, {}, 80, 24, &launch, &error)) << error;
	EXPECT_EQ(launch.error_file, "");
	Start(launch.command);
	ASSERT_TRUE(WaitForEnd());
	EXPECT_EQ(Output(), "42\r\n");
	// A Python setting that names no program stops it before anything starts.
	job.python_path = "/nonexistent/python";
	// Refused by Prepare itself, with a message that names the setting, so there is no launch to
	// start.
	EXPECT_FALSE(PaneStart::Prepare(job, {}, 80, 24, &launch, &error));
	EXPECT_NE(error.find("Python setting"), std::string::npos) << error;
}

TEST(PaneRunDescribeTest, SaysHowARunEnded)
{
	struct DescribeCase {
		int status;
		bool stopped;
		bool killed;
		const char* failure;
		const char* text;
	};
	// These are statuses as wait gives them: an exit code sits in the second byte, so 1 << 8 is
	// exit status 1, and a bare signal number means killed by it. A stop outranks the status, as
	// with SIGINT here, and a failure's text replaces the 127.
	const DescribeCase cases[] = {
		{0, false, false, "", "Exit status 0"},
		{1 << 8, false, false, "", "Exit status 1"},
		{255 << 8, false, false, "", "Exit status 255"},
		{SIGSEGV, false, false, "", "Killed by signal 11"},
		{SIGINT, true, false, "", "Stopped"},
		{0, true, false, "", "Stopped"},
		{SIGKILL, true, true, "", "Stopped: killed after 2 seconds"},
		{-1, false, false, "", "Ended"},
		{127 << 8, false, false, "Could not run it.", "Could not run it."},
	};
	for (const DescribeCase& c : cases)
		EXPECT_EQ(PaneRun::Describe(c.status, c.stopped, c.killed, c.failure), c.text);
}

}  // namespace
