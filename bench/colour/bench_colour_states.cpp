// The colouring states of a 50 MiB Python text, editor against editor: two builds of
// Scrivlet (this one and another, say one without the change under test), each on an
// X server of its own, started afresh in turn with the text as the last script (as
// bench_files opens it), for ROUNDS rounds. Each round, per program, two starts:
//   open     ms from exec until the window is mapped, until the text is first drawn
//            (damage to it), and until the program has gone idle (no CPU for 150 ms),
//            with nothing typed;
//   keys     then afresh, ms from an XTest key to the first XDamage on the window's
//            text: at the top and after a jump to the end right after the open (while
//            the states are being worked out), at the end once the program has gone
//            idle, and after typing """ at the top (which changes the state of every
//            line below it), with the ms from the """ until the program is idle again;
//   CPU      ms of CPU time per second over IDLE_SECONDS of doing nothing once idle.
// Medians and p90 over all rounds, and the ratio of this build to the other.
//
// bench_colour_states THIS_SCRIVLET OTHER_SCRIVLET [ROUNDS] [IDLE_SECONDS]
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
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

double Ms(Clock::time_point from)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

bool WriteAll(const std::string& path, const std::string& bytes)
{
	FILE* f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		return false;
	bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	return fclose(f) == 0 && ok;
}

// An Xvfb of its own for each program, on a display it picks itself.
struct Server {
	pid_t pid = -1;
	std::string name;
	Display* display = nullptr;
	int damage_event = 0;

	bool Start()
	{
		int fds[2];
		if (pipe(fds) != 0)
			return false;
		pid = fork();
		if (pid == 0) {
			prctl(PR_SET_PDEATHSIG, SIGTERM);  // it goes with the benchmark, however that ends
			close(fds[0]);
			std::string fd = std::to_string(fds[1]);
			int null = open("/dev/null", O_WRONLY);
			dup2(null, 1);
			dup2(null, 2);
			execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
				"-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
			_exit(127);
		}
		close(fds[1]);
		std::string number;
		char c;
		while (read(fds[0], &c, 1) == 1 && c != '\n')
			number += c;
		close(fds[0]);
		if (number.empty())
			return false;
		name = ":" + number;
		display = XOpenDisplay(name.c_str());
		int error_base = 0;
		if (display == nullptr || !XDamageQueryExtension(display, &damage_event, &error_base))
			return false;
		int major = 0, minor = 0, ev = 0, er = 0;
		return XTestQueryExtension(display, &ev, &er, &major, &minor);
	}
	~Server()
	{
		if (display != nullptr)
			XCloseDisplay(display);
		if (pid > 0) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}
	}
};

struct Program {
	std::string label;
	std::string binary;
	Server server;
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

// The main window's menu bar and bottom strip, in pixels.
const int kMenuBar = 21;
const int kStrip = 14;

// A running editor on its server, with damage reported for every window it makes.
struct Editor {
	Server* server = nullptr;
	pid_t pid = -1;
	Window window = 0;
	int height = 0;
	Clock::time_point exec;
	std::vector<Damage> damages;

	Display* D() const { return server->display; }

	// Waits up to `timeout_ms` for damage to the main window's text view (below the menu
	// bar, above the strip with the Line label); true when some came. Takes every event
	// waiting.
	bool WaitDamage(double timeout_ms)
	{
		Clock::time_point start = Clock::now();
		for (;;) {
			while (XPending(D())) {
				XEvent event;
				XNextEvent(D(), &event);
				if (event.type == server->damage_event + XDamageNotify) {
					auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
					XDamageSubtract(D(), notify->damage, None, None);
					const XRectangle& a = notify->area;
					if (notify->drawable == window && a.y < height - kStrip && a.y + a.height > kMenuBar)
						return true;
				}
			}
			double left = timeout_ms - Ms(start);
			if (left <= 0)
				return false;
			pollfd p = {ConnectionNumber(D()), POLLIN, 0};
			poll(&p, 1, std::max(1, static_cast<int>(left)));
		}
	}
	// ms from `from` until the first damage to the text (-1 if none within 10 s).
	double FirstDamage(Clock::time_point from)
	{
		return WaitDamage(10000) ? Ms(from) : -1;
	}
	// Waits until no damage has come for `quiet_ms`.
	void Quiet(double quiet_ms)
	{
		while (WaitDamage(quiet_ms)) {
		}
	}

	bool Start(const std::string& binary, const std::string& home)
	{
		Window root = DefaultRootWindow(D());
		XSelectInput(D(), root, SubstructureNotifyMask);
		XSync(D(), True);
		exec = Clock::now();
		pid = fork();
		if (pid == 0) {
			prctl(PR_SET_PDEATHSIG, SIGKILL);
			setenv("HOME", home.c_str(), 1);
			setenv("DISPLAY", server->name.c_str(), 1);
			unsetenv("XDG_CONFIG_HOME");
			int null = open("/dev/null", O_WRONLY);
			dup2(null, 1);
			dup2(null, 2);
			execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
			_exit(127);
		}
		while (window == 0 && Ms(exec) < 60000) {
			while (XPending(D())) {
				XEvent event;
				XNextEvent(D(), &event);
				if (event.type == CreateNotify) {
					damages.push_back(XDamageCreate(D(), event.xcreatewindow.window,
						XDamageReportRawRectangles));
				} else if (event.type == MapNotify
					&& NameStartsWith(D(), event.xmap.window, "Scrivlet")) {
					window = event.xmap.window;
				}
			}
			if (window == 0) {
				pollfd p = {ConnectionNumber(D()), POLLIN, 0};
				poll(&p, 1, 5);
			}
		}
		XSelectInput(D(), root, 0);
		if (window == 0)
			return false;
		XWindowAttributes attributes;
		XGetWindowAttributes(D(), window, &attributes);
		height = attributes.height;
		return true;
	}
	void Focus()
	{
		XSetInputFocus(D(), window, RevertToParent, CurrentTime);
		XSync(D(), False);
	}
	// ms from exec until the process has had no CPU time for 150 ms.
	double Idle()
	{
		long ticks = Ticks(pid);
		double last_change = Ms(exec);
		while (Ms(exec) - last_change < 150 && Ms(exec) < 120000) {
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			long now = Ticks(pid);
			if (now != ticks) {
				ticks = now;
				last_change = Ms(exec);
			}
		}
		return last_change;
	}
	// Presses and releases a key, with the modifier held when given; the ms until the
	// window's text shows damage (-1 if none within 2 s).
	double Key(KeySym key, KeySym modifier = 0)
	{
		Quiet(20);
		KeyCode code = XKeysymToKeycode(D(), key);
		KeyCode mod = modifier != 0 ? XKeysymToKeycode(D(), modifier) : 0;
		Clock::time_point start = Clock::now();
		if (mod != 0)
			XTestFakeKeyEvent(D(), mod, True, CurrentTime);
		XTestFakeKeyEvent(D(), code, True, CurrentTime);
		XTestFakeKeyEvent(D(), code, False, CurrentTime);
		if (mod != 0)
			XTestFakeKeyEvent(D(), mod, False, CurrentTime);
		XFlush(D());
		bool drawn = WaitDamage(2000);
		return drawn ? Ms(start) : -1;
	}
	void Kill()
	{
		for (Damage damage : damages)
			XDamageDestroy(D(), damage);
		XSync(D(), True);
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
};

std::string NewHome(const std::string& script)
{
	char name[] = "/tmp/scrivlet-bench-colour-home-XXXXXX";
	std::string home = mkdtemp(name);
	std::string dir = home + "/.config";
	mkdir(dir.c_str(), 0700);
	dir += "/Scrivlet";
	mkdir(dir.c_str(), 0700);
	// The same window for both, 900 x 600.
	WriteAll(dir + "/Scrivlet.Prefs", "4 line(s):\ntop = 100.000000\nleft = 100.000000\n"
		"right = 1000.000000\nbottom = 700.000000\n");
	WriteAll(dir + "/Scrivlet_Script", "#!/usr/bin/python3\n" + script + "\n");
	return home;
}

void RemoveTree(const std::string& path)
{
	std::string command = "rm -rf '" + path + "'";
	if (system(command.c_str())) {
	}
}

struct Figures {
	std::map<std::string, std::vector<double>> samples;
	std::vector<std::string> order;
	int missed = 0;  // keys that drew nothing within 2 s
	void Add(const std::string& what, double value)
	{
		if (samples.find(what) == samples.end())
			order.push_back(what);
		samples[what].push_back(value);
	}
	void Key(const std::string& what, double ms)
	{
		if (ms < 0)
			missed++;
		else
			Add(what, ms);
	}
};

void Round(Program& program, const std::string& text, int idle_seconds, Figures& f)
{
	std::string home = NewHome(text);
	{
		Editor e;
		e.server = &program.server;
		if (!e.Start(program.binary, home)) {
			fprintf(stderr, "%s: no window\n", program.label.c_str());
			e.Kill();
			RemoveTree(home);
			return;
		}
		double mapped = Ms(e.exec);
		double drawn = e.FirstDamage(e.exec);
		double idle = e.Idle();
		f.Add("open: mapped ms", mapped);
		f.Add("open: text drawn ms", drawn);
		f.Add("open: idle ms", idle);
		fprintf(stderr, "%s: mapped %.1f, drawn %.1f, idle %.1f ms\n", program.label.c_str(),
			mapped, drawn, idle);
		e.Kill();
	}

	Editor e;
	e.server = &program.server;
	if (!e.Start(program.binary, home)) {
		e.Kill();
		RemoveTree(home);
		return;
	}
	e.FirstDamage(e.exec);
	e.Focus();
	// Right after the open: keys at the top, a jump to the end, keys there.
	for (int i = 0; i < 8; i++)
		f.Key("key at the top, just opened", e.Key(XK_x));
	f.Key("Ctrl+End, just opened", e.Key(XK_End, XK_Control_L));
	for (int i = 0; i < 6; i++)
		f.Key("key at the end, just opened", e.Key(XK_x));
	f.Add("the last of those keys at ms", Ms(e.exec));
	e.Idle();

	for (int i = 0; i < 15; i++)
		f.Key("key at the end, idle", e.Key(XK_x));

	// A change of every line's state: """ at the top, then keys while it is followed.
	f.Key("Ctrl+Home", e.Key(XK_Home, XK_Control_L));
	for (int i = 0; i < 3; i++)
		f.Key("\" at the top (3rd: every state changes)", e.Key(XK_quotedbl, XK_Shift_L));
	Clock::time_point changed = Clock::now();
	for (int i = 0; i < 9; i++)
		f.Key("key at the top, after \"\"\"", e.Key(XK_x));
	double settled = e.Idle();
	f.Add("idle after \"\"\" ms", settled - std::chrono::duration<double, std::milli>(changed - e.exec).count());

	long before = Ticks(e.pid);
	std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
	f.Add("CPU ms per s, idle", 10.0 * static_cast<double>(Ticks(e.pid) - before) / idle_seconds);
	e.Kill();
	RemoveTree(home);
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: bench_colour_states THIS_SCRIVLET OTHER_SCRIVLET [ROUNDS] [IDLE_SECONDS]\n");
		return 2;
	}
	int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 15;
	int idle_seconds = argc > 4 ? std::max(1, atoi(argv[4])) : 3;
	std::vector<Program> programs(2);
	programs[0].label = "this build";
	programs[0].binary = argv[1];
	programs[1].label = "other build";
	programs[1].binary = argv[2];
	for (Program& p : programs) {
		if (!p.server.Start()) {
			fprintf(stderr, "bench_colour_states: cannot start Xvfb with XDamage and XTest\n");
			return 1;
		}
	}
	std::string text = MakeText(50u << 20);

	setvbuf(stdout, nullptr, _IOLBF, 0);
	std::vector<Figures> figures(programs.size());
	for (int r = 0; r < rounds; r++) {
		// Each goes first every other round.
		for (size_t k = 0; k < programs.size(); k++) {
			size_t p = (k + static_cast<size_t>(r)) % programs.size();
			Round(programs[p], text, idle_seconds, figures[p]);
		}
		fprintf(stderr, "round %d of %d\n", r + 1, rounds);
	}

	printf("50 MiB of Python, %zu lines; %d rounds; medians and p90, ratio of the medians\n",
		static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), rounds);
	printf("%-44s %10s %8s %10s %8s %8s\n", "", "this", "p90", "other", "p90", "ratio");
	for (const std::string& what : figures[0].order) {
		const std::vector<double>& a = figures[0].samples[what];
		const std::vector<double>& b = figures[1].samples[what];
		double ma = Median(a), mb = Median(b);
		printf("%-44s %10.1f %8.1f %10.1f %8.1f %7.2fx\n", what.c_str(), ma, Percentile(a, 0.9),
			mb, Percentile(b, 0.9), mb > 0 ? ma / mb : 0);
	}
	printf("keys that drew nothing within 2 s: this %d, other %d\n", figures[0].missed, figures[1].missed);
	return 0;
}
