// Start-up time (exec to the window being mapped) and RSS after start, median of 20
// interleaved runs, for Scrivlet, a bare FLTK window with a text editor, and IDLE, each started the
// same way on the same X server. Run it under an X server (make bench does, on Xvfb).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
	const char* label;
	std::vector<std::string> argv;
	const char* title_prefix;
};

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

long RssKiB(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(in, line))
		if (line.rfind("VmRSS:", 0) == 0)
			return atol(line.c_str() + 6);
	return -1;
}

// One start: ms from fork+exec to the MapNotify of a window with the right title.
bool RunOnce(Display* display, const Program& program, const std::string& home, double* ms,
	long* rss)
{
	Window root = DefaultRootWindow(display);
	XSelectInput(display, root, SubstructureNotifyMask);
	XSync(display, True);

	Clock::time_point start = Clock::now();
	pid_t pid = fork();
	if (pid == 0) {
		setenv("HOME", home.c_str(), 1);
		unsetenv("XDG_CONFIG_HOME");
		std::vector<char*> args;
		for (const std::string& a : program.argv)
			args.push_back(const_cast<char*>(a.c_str()));
		args.push_back(nullptr);
		execv(args[0], args.data());
		_exit(127);
	}
	bool seen = false;
	while (!seen && Clock::now() - start < std::chrono::seconds(20)) {
		while (XPending(display)) {
			XEvent event;
			XNextEvent(display, &event);
			if (event.type == MapNotify) {
				Window w = event.xmap.window;
				// Titles can be set just after mapping; retry briefly below.
				if (NameStartsWith(display, w, program.title_prefix))
					seen = true;
				else {
					for (int i = 0; i < 50 && !seen; i++) {
						XSync(display, False);
						if (NameStartsWith(display, w, program.title_prefix))
							seen = true;
						else
							std::this_thread::sleep_for(std::chrono::microseconds(200));
					}
				}
			}
		}
		if (!seen)
			std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	*ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
	// Let the program settle into its idle loop before reading its memory.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	*rss = RssKiB(pid);
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
	XSelectInput(display, root, 0);
	return seen;
}

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
	std::string dir = argc > 1 ? argv[1] : ".";
	int runs = argc > 2 ? atoi(argv[2]) : 20;
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr) {
		fprintf(stderr, "bench_startup: no X display\n");
		return 1;
	}
	char home_template[] = "/tmp/scrivlet-bench-XXXXXX";
	std::string home = mkdtemp(home_template);

	std::vector<Program> programs = {
		{"scrivlet", {dir + "/scrivlet"}, "Scrivlet"},
		{"bare FLTK text editor", {dir + "/bench/startup/bare_fltk"}, "bare-fltk"},
		{"python3 -m idlelib", {"/usr/bin/python3", "-m", "idlelib"}, "IDLE Shell"},
	};
	printf("%-24s %12s %12s   (median of %d)\n", "program", "start ms", "RSS KiB", runs);
	// Interleaved: one start of each program per round, so that load on the machine
	// falls on all of them alike.
	std::vector<std::vector<double>> times(programs.size()), rss(programs.size());
	std::vector<bool> present(programs.size());
	for (size_t p = 0; p < programs.size(); p++)
		present[p] = access(programs[p].argv[0].c_str(), X_OK) == 0;
	for (int i = 0; i < runs; i++) {
		for (size_t p = 0; p < programs.size(); p++) {
			if (!present[p])
				continue;
			double ms;
			long kib;
			if (RunOnce(display, programs[p], home, &ms, &kib)) {
				times[p].push_back(ms);
				rss[p].push_back(kib);
			}
		}
	}
	std::vector<double> medians;
	for (size_t p = 0; p < programs.size(); p++) {
		if (!present[p]) {
			printf("%-24s %12s\n", programs[p].label, "not found");
			medians.push_back(0);
		} else if (times[p].empty()) {
			printf("%-24s %12s\n", programs[p].label, "no window");
			medians.push_back(0);
		} else {
			medians.push_back(Median(times[p]));
			printf("%-24s %12.1f %12.0f\n", programs[p].label, Median(times[p]), Median(rss[p]));
		}
	}
	if (medians[0] > 0 && medians[1] > 0)
		printf("scrivlet / bare FLTK: %.2fx\n", medians[0] / medians[1]);
	if (medians[0] > 0 && medians[2] > 0)
		printf("scrivlet / IDLE:      %.2fx\n", medians[0] / medians[2]);
	std::string cleanup = "rm -rf '" + home + "'";
	if (system(cleanup.c_str())) {
	}
	XCloseDisplay(display);
	return 0;
}
