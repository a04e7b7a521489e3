// Big texts, program against program: Scrivlet, the bare FLTK editor (wrap on and off)
// and IDLE open the same Python files of 1, 10 and 50 MiB, interleaved, each started
// afresh on the same X server (make bench runs it on Xvfb). Per program and file:
//   open   ms from exec until the window is mapped and the program has gone idle
//          (no CPU time for 150 ms; the kernel counts CPU time in 10 ms ticks);
//   RSS    after opening, and RSS over an empty start, per byte of text;
//   exit   ms from the close request (WM_DELETE_WINDOW) to the process ending.
// Then, with the 50 MiB file open and the caret at its end: CPU time and context
// switches (all threads, voluntary and not) over 30 s of doing nothing.
//
// bench_files BUILD_DIR [RUNS] [IDLE_SECONDS]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "SampleText.h"
#include "../common/BenchStats.h"

using bench_stats::Median;
using bench_stats::Ticks;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

bool WriteAll(const std::string& path, const std::string& bytes, bool durable = false)
{
	FILE* f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		return false;
	bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	ok = fflush(f) == 0 && ok;
	if (durable)
		ok = fsync(fileno(f)) == 0 && ok;
	return fclose(f) == 0 && ok;
}

long StatusField(const std::string& path, const char* name)
{
	std::ifstream in(path);
	std::string line;
	size_t n = strlen(name);
	while (std::getline(in, line))
		if (line.compare(0, n, name) == 0)
			return atol(line.c_str() + n);
	return 0;
}

long RssKiB(pid_t pid)
{
	return StatusField("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
}

// Voluntary and involuntary switches of every thread: each is a wake-up or a preemption.
long Switches(pid_t pid)
{
	std::string dir = "/proc/" + std::to_string(pid) + "/task";
	long total = 0;
	if (DIR* d = opendir(dir.c_str())) {
		while (dirent* e = readdir(d)) {
			if (e->d_name[0] == '.')
				continue;
			std::string status = dir + "/" + e->d_name + "/status";
			total += StatusField(status, "voluntary_ctxt_switches:");
			total += StatusField(status, "nonvoluntary_ctxt_switches:");
		}
		closedir(d);
	}
	return total;
}

struct Program {
	std::string label;
	std::vector<std::string> argv;  // "%f" is replaced with the file
	std::string title;              // prefix of the window's name; "%b": the file's name
	bool scrivlet = false;
};

struct Running {
	pid_t pid = -1;
	Window window = 0;
	double map_ms = 0;     // exec to the window mapped
	double settle_ms = 0;  // to the program going idle
	double open_ms = 0;
	bool settled = false;
};

void Settle(Running& run, Clock::time_point start, double settle_ms);

bool NameStartsWith(Display* display, Window window, const std::string& prefix)
{
	char* name = nullptr;
	bool match = false;
	if (XFetchName(display, window, &name) && name != nullptr) {
		match = strncmp(name, prefix.c_str(), prefix.size()) == 0;
		XFree(name);
	}
	return match;
}

std::string Basename(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Starts the program with `file` (Scrivlet: as its last script, in a fresh home) and
// waits for its window and for it to go idle.
Running Start(Display* display, const Program& program, const std::string& file,
	const std::string& home)
{
	Running run;
	Window root = DefaultRootWindow(display);
	XSelectInput(display, root, SubstructureNotifyMask);
	XSync(display, True);
	std::string title = program.title;
	if (title == "%b")
		title = Basename(file);

	Clock::time_point start = Clock::now();
	run.pid = fork();
	if (run.pid == 0) {
		setenv("HOME", home.c_str(), 1);
		unsetenv("XDG_CONFIG_HOME");
		std::vector<std::string> args;
		for (const std::string& a : program.argv)
			if (a == "%f") {
				if (!file.empty())
					args.push_back(file);
			} else {
				args.push_back(a);
			}
		std::vector<char*> argv;
		for (std::string& a : args)
			argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		execv(argv[0], argv.data());
		_exit(127);
	}
	while (run.window == 0 && Ms(start) < 60000) {
		while (XPending(display)) {
			XEvent event;
			XNextEvent(display, &event);
			if (event.type == MapNotify) {
				for (int i = 0; i < 100 && run.window == 0; i++) {
					if (NameStartsWith(display, event.xmap.window, title))
						run.window = event.xmap.window;
					else {
						XSync(display, False);
						std::this_thread::sleep_for(std::chrono::microseconds(200));
					}
				}
			}
		}
		if (run.window == 0)
			std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	XSelectInput(display, root, 0);
	double last_change = Ms(start);
	Settle(run, start, 1500);
	run.map_ms = last_change;
	run.open_ms = run.window != 0 ? run.settle_ms : -1;
	return run;
}

// Waits for the window and for the program to go idle (no CPU time for 150 ms), at most
// `settle_ms` after the window shows: a program that keeps working (IDLE colours in the
// background) is taken as it is then.
void Settle(Running& run, Clock::time_point start, double settle_ms)
{
	long ticks = Ticks(run.pid);
	double mapped = Ms(start);
	double last_change = mapped;
	run.settled = true;
	while (Ms(start) - last_change < 150) {
		if (Ms(start) - mapped > settle_ms) {
			run.settled = false;
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
		long now = Ticks(run.pid);
		if (now != ticks) {
			ticks = now;
			last_change = Ms(start);
		}
	}
	run.settle_ms = last_change;
}

void Close(Display* display, Window window)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
	event.xclient.data.l[1] = CurrentTime;
	XSendEvent(display, window, False, NoEventMask, &event);
	XFlush(display);
}

// ms from the close request until the process has ended; -1 if it needs killing.
double Exit(Display* display, Running& run)
{
	Clock::time_point start = Clock::now();
	Close(display, run.window);
	while (Ms(start) < 30000) {
		int status;
		if (waitpid(run.pid, &status, WNOHANG) == run.pid)
			return Ms(start);
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	}
	kill(run.pid, SIGKILL);
	waitpid(run.pid, nullptr, 0);
	return -1;
}

void Kill(Running& run)
{
	kill(run.pid, SIGKILL);
	waitpid(run.pid, nullptr, 0);
}

std::string NewHome(const std::string& script)
{
	char name[] = "/tmp/scrivlet-bench-home-XXXXXX";
	std::string home = mkdtemp(name);
	std::string dir = home + "/.config";
	mkdir(dir.c_str(), 0700);
	dir += "/Scrivlet";
	mkdir(dir.c_str(), 0700);
	// A window as big as a common editor's, the same for every program.
	WriteAll(dir + "/Scrivlet.Prefs", "4 line(s):\ntop = 100.000000\nleft = 100.000000\n"
		"right = 900.000000\nbottom = 700.000000\n");
	if (!script.empty())
		WriteAll(dir + "/Scrivlet_Script", "#!/usr/bin/python3\n" + script + "\n");
	return home;
}

void RemoveTree(const std::string& path)
{
	std::string command = "rm -rf '" + path + "'";
	if (system(command.c_str())) {
	}
}

void Ctrl_End(Window window)
{
	std::string command = "xdotool windowfocus --sync " + std::to_string(window)
		+ " key --delay 50 ctrl+End >/dev/null 2>&1";
	if (system(command.c_str())) {
	}
}

}  // namespace

int main(int argc, char** argv)
{
	std::string build = argc > 1 ? argv[1] : "build";
	int runs = argc > 2 ? atoi(argv[2]) : 15;
	int idle_seconds = argc > 3 ? atoi(argv[3]) : 30;
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr) {
		fprintf(stderr, "bench_files: no X display\n");
		return 1;
	}
	char dir_name[] = "/tmp/scrivlet-bench-files-XXXXXX";
	std::string dir = mkdtemp(dir_name);

	std::vector<Program> programs = {
		{"scrivlet", {build + "/scrivlet"}, "Scrivlet", true},
		{"bare FLTK, wrap", {build + "/bench/startup/bare_fltk", "--wrap", "%f"}, "bare-fltk"},
		{"bare FLTK, no wrap", {build + "/bench/startup/bare_fltk", "%f"}, "bare-fltk"},
		{"IDLE", {"/usr/bin/python3", "-m", "idlelib", "%f"}, "%b"},
	};
	bool have_idle = system("/usr/bin/python3 -c 'import idlelib.pyshell, tkinter' >/dev/null 2>&1") == 0;

	struct Size {
		const char* label;
		size_t bytes;
		int runs;
	};
	std::vector<Size> sizes = {{"1 MiB", 1u << 20, runs}, {"10 MiB", 10u << 20, runs},
		{"50 MiB", 50u << 20, runs}};

	setvbuf(stdout, nullptr, _IOLBF, 0);
	printf("Open (ms to mapped and idle), RSS over an empty start (bytes per byte of text),\n"
		"exit (ms from the close request to the end); medians of %d interleaved runs.\n\n", runs);
	printf("%-8s %-20s %10s %10s %10s %12s %10s\n", "file", "program", "mapped ms", "idle ms",
		"RSS MiB", "RSS/byte", "exit ms");

	// The empty start each program's RSS is counted from.
	std::vector<double> base_rss(programs.size(), 0);
	for (size_t p = 0; p < programs.size(); p++) {
		if (programs[p].label == "IDLE" && !have_idle)
			continue;
		std::vector<double> rss;
		for (int i = 0; i < 5; i++) {
			std::string empty = dir + "/empty.py";
			WriteAll(empty, "");
			std::string home = NewHome("");
			Running run = Start(display, programs[p], empty, home);
			rss.push_back(static_cast<double>(RssKiB(run.pid)));
			Kill(run);
			RemoveTree(home);
		}
		base_rss[p] = Median(rss);
	}

	std::vector<double> scrivlet_open, bare_wrap_open, bare_open, idle_open;
	for (const Size& size : sizes) {
		std::string text = MakeText(size.bytes);
		std::string file = dir + "/text.py";
		WriteAll(file, text);
		std::vector<std::vector<double>> open(programs.size()), rss(programs.size()),
			exits(programs.size()), maps(programs.size());
		std::vector<int> busy(programs.size(), 0);
		for (int i = 0; i < size.runs; i++) {
			for (size_t p = 0; p < programs.size(); p++) {
				if (programs[p].label == "IDLE" && !have_idle)
					continue;
				std::string home = NewHome(programs[p].scrivlet ? text : "");
				Running run = Start(display, programs[p], file, home);
				if (run.open_ms < 0) {
					Kill(run);
					RemoveTree(home);
					continue;
				}
				open[p].push_back(run.open_ms);
				maps[p].push_back(run.map_ms);
				busy[p] += run.settled ? 0 : 1;
				rss[p].push_back(static_cast<double>(RssKiB(run.pid)));
				double ms = Exit(display, run);
				if (ms >= 0)
					exits[p].push_back(ms);
				RemoveTree(home);
			}
		}
		for (size_t p = 0; p < programs.size(); p++) {
			if (open[p].empty()) {
				printf("%-8s %-20s %10s\n", size.label, programs[p].label.c_str(), "n/a");
				continue;
			}
			double kib = Median(rss[p]);
			printf("%-8s %-20s %10.1f %10.1f %10.1f %12.2f %10.1f   (%zu runs%s)\n", size.label,
				programs[p].label.c_str(), Median(maps[p]), Median(open[p]), kib / 1024,
				(kib - base_rss[p]) * 1024 / static_cast<double>(text.size()),
				Median(exits[p]), open[p].size(),
				busy[p] > 0 ? ", still busy 1.5 s after mapping" : "");
		}
		double s = Median(open[0]);
		if (s > 0) {
			if (!open[1].empty())
				printf("%-8s scrivlet / bare FLTK wrap: %.2fx", size.label, s / Median(open[1]));
			if (!open[2].empty())
				printf("   / bare no wrap: %.2fx", s / Median(open[2]));
			if (!open[3].empty())
				printf("   / IDLE (to mapped): %.2fx", s / Median(maps[3]));
			printf("\n");
		}
		// What exit has to write anyway: Scrivlet saves the text as its last script.
		{
			std::vector<double> writes;
			for (int i = 0; i < 5; i++) {
				Clock::time_point start = Clock::now();
				WriteAll(dir + "/written.py", "#!/usr/bin/python3\n" + text + "\n", true);
				writes.push_back(Ms(start));
			}
			printf("%-8s writing the text once, to the disk (fsync), takes %.1f ms; Scrivlet's exit does that\n", size.label,
				Median(writes));
		}
		printf("\n");
	}

	// Exit with one 100 MB line.
	{
		std::string text(100u * 1000 * 1000, 'x');
		std::vector<double> exits, opens;
		for (int i = 0; i < std::max(15, runs); i++) {
			std::string home = NewHome(text);
			Running run = Start(display, programs[0], "", home);
			if (run.open_ms >= 0) {
				opens.push_back(run.open_ms);
				double ms = Exit(display, run);
				if (ms >= 0)
					exits.push_back(ms);
			} else {
				Kill(run);
			}
			RemoveTree(home);
		}
		printf("one 100 MB line: scrivlet opens in %.1f ms and exits in %.1f ms (median of %zu)\n\n",
			Median(opens), Median(exits), exits.size());
	}

	// Idle with the caret at the end of 50 MiB, all programs at once.
	{
		std::string text = MakeText(50u << 20);
		std::string file = dir + "/text.py";
		WriteAll(file, text);
		std::vector<Running> running(programs.size());
		std::vector<std::string> homes(programs.size());
		for (size_t p = 0; p < programs.size(); p++) {
			if (programs[p].label == "IDLE" && !have_idle)
				continue;
			if (programs[p].label == "bare FLTK, wrap")
				continue;  // its Ctrl+End alone takes seconds; the no-wrap editor stands for it
			homes[p] = NewHome(programs[p].scrivlet ? text : "");
			running[p] = Start(display, programs[p], file, homes[p]);
			Ctrl_End(running[p].window);
		}
		std::this_thread::sleep_for(std::chrono::seconds(2));
		std::vector<long> ticks(programs.size()), switches(programs.size());
		for (size_t p = 0; p < programs.size(); p++) {
			if (running[p].pid > 0) {
				ticks[p] = Ticks(running[p].pid);
				switches[p] = Switches(running[p].pid);
			}
		}
		std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
		long hz = sysconf(_SC_CLK_TCK);
		printf("Idle for %d s with the caret at the end of 50 MiB:\n", idle_seconds);
		for (size_t p = 0; p < programs.size(); p++) {
			if (running[p].pid <= 0)
				continue;
			long cpu = Ticks(running[p].pid) - ticks[p];
			long sw = Switches(running[p].pid) - switches[p];
			printf("  %-20s CPU %6.2f %%   context switches %ld (%.2f per second)\n",
				programs[p].label.c_str(), 100.0 * cpu / hz / idle_seconds, sw,
				static_cast<double>(sw) / idle_seconds);
			Kill(running[p]);
			RemoveTree(homes[p]);
		}
	}
	RemoveTree(dir);
	XCloseDisplay(display);
	return 0;
}
