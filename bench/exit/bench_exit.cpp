// Exit (Ctrl+Q) with 10 and 50 MiB of text, against what copying the same bytes costs:
// `cp` of the file, and write+fsync of its bytes from a program. Rounds are interleaved
// (Scrivlet, cp, write+fsync, for each size), each Scrivlet started afresh in a fresh
// home with the text as its last script, on the same X server (run it under Xvfb).
//   Scrivlet  ms from the XTest Ctrl+Q to the process's end (it writes the settings,
//             the wrapper and the whole last script, each flushed to disk);
//   cp        ms from fork to the end of `cp FILE COPY`;
//   write     ms to write the bytes to a new file and fsync it.
// Each waits a few seconds before it starts, so that none finds the memory another has
// just freed (see the round's loop).
// Prints medians and 90th percentiles, the ratio to cp, and Scrivlet less cp.
//
// bench_exit BUILD_DIR [ROUNDS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../textview/SampleText.h"
#include "../common/BenchStats.h"

using bench_stats::Median;
using bench_stats::Percentile;
using bench_stats::Ticks;

namespace {

using Clock = std::chrono::steady_clock;
const int kRestSeconds = 3;

double Ms(Clock::time_point from)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

bool WriteFile(const std::string& path, const std::string& bytes, bool sync)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	size_t done = 0;
	while (done < bytes.size()) {
		ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n <= 0) {
			close(fd);
			return false;
		}
		done += static_cast<size_t>(n);
	}
	bool ok = !sync || fsync(fd) == 0;
	return close(fd) == 0 && ok;
}

bool NameStartsWith(Display* display, Window window, const char* prefix)
{
	char* name = nullptr;
	bool match = false;
	if (XFetchName(display, window, &name) && name != nullptr) {
		match = strncmp(name, prefix, strlen(prefix)) == 0;
		XFree(name);
	}
	return match;
}

// Starts Scrivlet in `home` and waits for its window and for it to go idle (no CPU
// time for 200 ms).
pid_t StartScrivlet(Display* display, const std::string& binary, const std::string& home,
	Window* window)
{
	Window root = DefaultRootWindow(display);
	XSelectInput(display, root, SubstructureNotifyMask);
	XSync(display, True);
	pid_t pid = fork();
	if (pid == 0) {
		setenv("HOME", home.c_str(), 1);
		unsetenv("XDG_CONFIG_HOME");
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		execl(binary.c_str(), binary.c_str(), (char*)nullptr);
		_exit(127);
	}
	*window = 0;
	Clock::time_point start = Clock::now();
	while (*window == 0 && Ms(start) < 60000) {
		while (XPending(display)) {
			XEvent event;
			XNextEvent(display, &event);
			if (event.type == MapNotify) {
				for (int i = 0; i < 200 && *window == 0; i++) {
					if (NameStartsWith(display, event.xmap.window, "Scrivlet"))
						*window = event.xmap.window;
					else
						std::this_thread::sleep_for(std::chrono::microseconds(500));
				}
			}
		}
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	}
	XSelectInput(display, root, 0);
	long ticks = Ticks(pid);
	Clock::time_point quiet = Clock::now();
	while (Ms(quiet) < 200 && Ms(start) < 60000) {
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		long now = Ticks(pid);
		if (now != ticks) {
			ticks = now;
			quiet = Clock::now();
		}
	}
	return pid;
}

// Ctrl+Q through XTest, as a keyboard gives it, then the time until the process ends.
double ExitScrivlet(Display* display, pid_t pid, Window window)
{
	XSetInputFocus(display, window, RevertToParent, CurrentTime);
	XSync(display, False);
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	KeyCode control = XKeysymToKeycode(display, XK_Control_L);
	KeyCode q = XKeysymToKeycode(display, XK_q);
	Clock::time_point start = Clock::now();
	XTestFakeKeyEvent(display, control, True, 0);
	XTestFakeKeyEvent(display, q, True, 0);
	XTestFakeKeyEvent(display, q, False, 0);
	XTestFakeKeyEvent(display, control, False, 0);
	XFlush(display);
	int status = 0;
	if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return -1;
	return Ms(start);
}

double Cp(const std::string& from, const std::string& to)
{
	Clock::time_point start = Clock::now();
	pid_t pid = fork();
	if (pid == 0) {
		execlp("cp", "cp", from.c_str(), to.c_str(), (char*)nullptr);
		_exit(127);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	double ms = Ms(start);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: bench_exit BUILD_DIR [ROUNDS]\n");
		return 2;
	}
	const std::string binary = std::string(argv[1]) + "/scrivlet";
	const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 15;
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr) {
		fprintf(stderr, "bench_exit: no X display\n");
		return 1;
	}
	char scratch_template[] = "/tmp/scrivlet-bench-exit-XXXXXX";
	const std::string scratch = mkdtemp(scratch_template);

	const size_t sizes[] = {10u << 20, 50u << 20};
	printf("Exit against copying the same bytes, %d interleaved rounds (ms: median, p90)\n", rounds);
	for (size_t size : sizes) {
		const std::string script = "#!/usr/bin/python3 \n" + MakeText(size) + "\n";
		const std::string source = scratch + "/source";
		WriteFile(source, script, true);
		std::vector<double> exits, copies, writes;
		for (int round = 0; round < rounds; round++) {
			std::string home = scratch + "/home" + std::to_string(round);
			std::string folder = home + "/.config/Scrivlet";
			if (system(("rm -rf '" + home + "' && mkdir -p '" + folder + "'").c_str()) != 0)
				return 1;
			WriteFile(folder + "/Scrivlet_Script", script, true);
			Window window;
			pid_t pid = StartScrivlet(display, binary, home, &window);
			// Each takes its turn first. Each also waits a while before it starts: memory
			// freed a moment ago (by the one before) is quicker to take again than memory
			// freed long since, most of all in a virtual machine that gives it back to its
			// host, and every one of them must take pages for the bytes it writes.
			auto rest = [] { std::this_thread::sleep_for(std::chrono::seconds(kRestSeconds)); };
			auto copy = [&] {
				rest();
				copies.push_back(Cp(source, scratch + "/copy"));
				unlink((scratch + "/copy").c_str());
				rest();
				Clock::time_point start = Clock::now();
				WriteFile(scratch + "/written", script, true);
				writes.push_back(Ms(start));
				unlink((scratch + "/written").c_str());
			};
			if (round % 2 == 1)
				copy();
			rest();
			double exit_ms = window != 0 ? ExitScrivlet(display, pid, window) : -1;
			struct stat st;
			if (exit_ms < 0 || stat((folder + "/Scrivlet_Script").c_str(), &st) != 0
					|| static_cast<size_t>(st.st_size) != script.size()) {
				fprintf(stderr, "bench_exit: the exit did not go as it should\n");
				return 1;
			}
			exits.push_back(exit_ms);
			if (round % 2 == 0)
				copy();
			if (system(("rm -rf '" + home + "'").c_str()) != 0)
				return 1;
		}
		double cp = Median(copies);
		printf("%3zu MiB  Scrivlet Exit %7.1f (%7.1f)   cp %6.1f (%6.1f)   write+fsync %6.1f (%6.1f)"
			"   Exit/cp %.2f   Exit-cp %+.1f\n",
			size >> 20, Median(exits), Percentile(exits, 0.9), cp, Percentile(copies, 0.9),
			Median(writes), Percentile(writes, 0.9), Median(exits) / cp,
			Median(exits) - cp);
		fflush(stdout);
	}
	system(("rm -rf '" + scratch + "'").c_str());
	XCloseDisplay(display);
	return 0;
}
