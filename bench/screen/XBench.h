// What the screen benchmarks share: each program on an X server of its own (Xvfb), started
// in a fresh HOME, keys pressed through XTest, and the drawing watched through XDamage on
// the root window, so that every pixel a program puts on screen is seen, from its first
// frame on. Times are what a person would see: from the key (or the exec) to the pixels.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "../common/BenchStats.h"

namespace xbench {

using bench_stats::Median;
using bench_stats::Percentile;
using bench_stats::Ticks;

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point from, Clock::time_point to)
{
	return std::chrono::duration<double, std::milli>(to - from).count();
}

inline bool WriteFile(const std::string& path, const std::string& bytes)
{
	FILE* f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		return false;
	bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	return fclose(f) == 0 && ok;
}

inline std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

inline void RemoveTree(const std::string& path)
{
	if (path.empty())
		return;
	std::string command = "rm -rf '" + path + "'";
	if (system(command.c_str())) {
	}
}

// A fresh HOME; for Scrivlet, with a Scrivlet.Prefs that gives its window the size the
// other programs get (and `extra` settings lines after the frame's).
inline std::string NewHome(int width, int height, const std::vector<std::string>& extra = {},
	bool with_prefs = true)
{
	char name[] = "/tmp/scrivlet-screen-home-XXXXXX";
	std::string home = mkdtemp(name);
	if (!with_prefs)
		return home;
	std::string dir = home + "/.config";
	mkdir(dir.c_str(), 0700);
	dir += "/Scrivlet";
	mkdir(dir.c_str(), 0700);
	std::string prefs = std::to_string(4 + extra.size()) + " line(s):\n";
	prefs += "top = 100.000000\nleft = 100.000000\n";
	prefs += "right = " + std::to_string(100 + width - 1) + ".000000\n";
	prefs += "bottom = " + std::to_string(100 + height - 1) + ".000000\n";
	for (const std::string& line : extra)
		prefs += line + "\n";
	WriteFile(dir + "/Scrivlet.Prefs", prefs);
	return home;
}

inline long RssKiB(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(in, line))
		if (line.rfind("VmRSS:", 0) == 0)
			return atol(line.c_str() + 6);
	return -1;
}

// CPU time (ns) and context switches (voluntary and not) of all the process's threads.
struct Usage {
	double cpu_ms = 0;
	long switches = 0;
};

inline Usage ThreadUsage(pid_t pid)
{
	Usage usage;
	std::string dir = "/proc/" + std::to_string(pid) + "/task";
	FILE* list = popen(("ls " + dir + " 2>/dev/null").c_str(), "r");
	if (list == nullptr)
		return usage;
	char tid[64];
	while (fgets(tid, sizeof tid, list) != nullptr) {
		std::string t(tid);
		while (!t.empty() && t.back() == '\n')
			t.pop_back();
		std::istringstream sched(ReadFile(dir + "/" + t + "/schedstat"));
		double ns = 0;
		sched >> ns;
		usage.cpu_ms += ns / 1e6;
		std::istringstream status(ReadFile(dir + "/" + t + "/status"));
		std::string line;
		while (std::getline(status, line)) {
			if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
				usage.switches += atol(line.c_str() + 24);
			else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
				usage.switches += atol(line.c_str() + 27);
		}
	}
	pclose(list);
	return usage;
}

struct Rect {
	int x = 0, y = 0, w = 0, h = 0;
	bool Meets(const XRectangle& r) const
	{
		return r.x < x + w && r.x + r.width > x && r.y < y + h && r.y + r.height > y;
	}
};

struct Drawn {
	Clock::time_point when;
	XRectangle area;  // root coordinates
};

// One Xvfb and a connection to it that watches all drawing on it.
class Server {
public:
	bool Start()
	{
		int fds[2];
		if (pipe(fds) != 0)
			return false;
		pid_ = fork();
		if (pid_ == 0) {
			close(fds[0]);
			int null = open("/dev/null", O_RDWR);
			dup2(null, 0);
			dup2(null, 1);
			dup2(null, 2);
			std::string fd = std::to_string(fds[1]);
			std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0",
				"1280x1024x24", "-nolisten", "tcp", "-noreset"};
			// SCRIVLET_BENCH_XVFB_ARGS: more options for the servers, blank-separated
			// (say "-extension DOUBLE-BUFFER", to see what a server without it costs).
			if (const char* more = getenv("SCRIVLET_BENCH_XVFB_ARGS")) {
				std::istringstream words(more);
				for (std::string word; words >> word;)
					args.push_back(word);
			}
			std::vector<char*> argv;
			for (std::string& a : args)
				argv.push_back(const_cast<char*>(a.c_str()));
			argv.push_back(nullptr);
			execvp("Xvfb", argv.data());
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
		name_ = ":" + number;
		display_ = XOpenDisplay(name_.c_str());
		if (display_ == nullptr)
			return false;
		int error, major, minor;
		if (!XDamageQueryExtension(display_, &damage_base_, &error)
			|| !XTestQueryExtension(display_, &error, &error, &major, &minor))
			return false;
		root_ = DefaultRootWindow(display_);
		damage_ = XDamageCreate(display_, root_, XDamageReportRawRectangles);
		XSelectInput(display_, root_, SubstructureNotifyMask);
		XSync(display_, False);
		return true;
	}

	~Server()
	{
		if (display_ != nullptr)
			XCloseDisplay(display_);
		if (pid_ > 0) {
			kill(pid_, SIGTERM);
			waitpid(pid_, nullptr, 0);
		}
	}

	Display* display() const { return display_; }
	const std::string& name() const { return name_; }
	Window root() const { return root_; }

	// The next damage, until `deadline` (true, in *damage); with `mapped`, a top-level
	// window mapped also ends the wait (true, *mapped set, *damage an empty area, so that
	// the damage right after it is not lost). False at the deadline.
	bool Next(Clock::time_point deadline, Drawn* damage, Window* mapped)
	{
		for (;;) {
			if (XPending(display_) > 0) {
				XEvent event;
				XNextEvent(display_, &event);
				Clock::time_point now = Clock::now();
				if (event.type == damage_base_ + XDamageNotify) {
					auto* d = reinterpret_cast<XDamageNotifyEvent*>(&event);
					damage->when = now;
					damage->area = d->area;
					return true;
				}
				if (event.type == MapNotify && mapped != nullptr
					&& event.xmap.event == root_ && !event.xmap.override_redirect) {
					*mapped = event.xmap.window;
					damage->when = now;
					damage->area = XRectangle{0, 0, 0, 0};
					return true;
				}
				continue;
			}
			Clock::time_point now = Clock::now();
			if (now >= deadline)
				return false;
			int wait = static_cast<int>(std::ceil(Ms(now, deadline)));
			pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
			poll(&fd, 1, std::max(1, wait));
			if (fd.revents & POLLIN) {
				// XPending reads what came in.
			}
		}
	}

	// The first damage that meets `area`, within timeout_ms; false if none.
	bool FirstDamage(const Rect& area, double timeout_ms, Drawn* first)
	{
		Clock::time_point deadline = Clock::now()
			+ std::chrono::microseconds(static_cast<long>(timeout_ms * 1000));
		Drawn d;
		while (Next(deadline, &d, nullptr)) {
			if (area.Meets(d.area)) {
				*first = d;
				return true;
			}
		}
		return false;
	}

	// Waits until nothing meeting `area` has been drawn for quiet_ms (at most max_ms);
	// returns the time of the last damage that met it, or `since` when there was none.
	Clock::time_point Settle(const Rect& area, double quiet_ms, double max_ms,
		Clock::time_point since, int* count = nullptr)
	{
		Clock::time_point last = since;
		Clock::time_point limit = Clock::now()
			+ std::chrono::microseconds(static_cast<long>(max_ms * 1000));
		int n = 0;
		for (;;) {
			Clock::time_point quiet_end = std::max(last, Clock::now() - std::chrono::milliseconds(1))
				+ std::chrono::microseconds(static_cast<long>(quiet_ms * 1000));
			Drawn d;
			if (!Next(std::min(quiet_end, limit), &d, nullptr))
				break;
			if (area.Meets(d.area)) {
				last = d.when;
				n++;
			}
		}
		if (count != nullptr)
			*count = n;
		return last;
	}

	// Discards what has come in: returns once nothing has been drawn for quiet_ms.
	void Drain(double quiet_ms = 50, double max_ms = 5000)
	{
		Rect all{0, 0, 1 << 16, 1 << 16};
		Settle(all, quiet_ms, max_ms, Clock::now());
	}

	KeyCode Code(KeySym sym) { return XKeysymToKeycode(display_, sym); }

	void Press(KeySym sym, bool down)
	{
		XTestFakeKeyEvent(display_, Code(sym), down ? True : False, CurrentTime);
	}

	// A key pressed and let go at once, with `modifiers` (keysyms) held.
	void Tap(KeySym sym, const std::vector<KeySym>& modifiers = {})
	{
		for (KeySym m : modifiers)
			Press(m, true);
		Press(sym, true);
		Press(sym, false);
		for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
			Press(*m, false);
		XFlush(display_);
	}

	void Type(const std::string& text)
	{
		for (char c : text) {
			if (c == '\n') {
				Tap(XK_Return);
				continue;
			}
			KeySym sym = XStringToKeysym(std::string(1, c).c_str());
			if (c == ' ')
				sym = XK_space;
			else if (c == '_')
				sym = XK_underscore;
			bool shift = (c >= 'A' && c <= 'Z') || c == '_';
			Tap(sym, shift ? std::vector<KeySym>{XK_Shift_L} : std::vector<KeySym>{});
		}
	}

	// An image of a part of the screen: whether any pixel there is dark (text).
	bool Inked(const Rect& r)
	{
		XImage* image = XGetImage(display_, root_, r.x, r.y, static_cast<unsigned>(r.w),
			static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
		if (image == nullptr)
			return false;
		bool ink = false;
		for (int y = 0; y < r.h && !ink; y++) {
			for (int x = 0; x < r.w && !ink; x++) {
				unsigned long p = XGetPixel(image, x, y);
				int red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
				ink = red + green + blue < 3 * 140;
			}
		}
		XDestroyImage(image);
		return ink;
	}

private:
	pid_t pid_ = -1;
	std::string name_;
	Display* display_ = nullptr;
	Window root_ = 0;
	int damage_base_ = 0;
	::Damage damage_ = 0;
};

struct Program {
	std::string label;
	std::vector<std::string> argv;  // "%f" stands for the file, left out without one
	bool scrivlet = false;
	std::vector<std::string> prefs;  // extra Scrivlet.Prefs lines
	// Where its text shows, from the window's top left: the first rows of it.
	int text_x = 0, text_y = 21;

	Program(std::string l, std::vector<std::string> a, bool s = false,
		std::vector<std::string> p = {})
		: label(std::move(l)), argv(std::move(a)), scrivlet(s), prefs(std::move(p))
	{
	}
	Program() = default;
};

// A program running on its own server, with its window.
struct App {
	Program program;
	Server* server = nullptr;
	pid_t pid = -1;
	Window window = 0;
	int x = 0, y = 0, w = 0, h = 0;  // the window in root coordinates
	std::string home;
	Clock::time_point exec;
	Clock::time_point mapped;

	Rect WindowRect() const { return Rect{x, y, w, h}; }
	// The text area (the window below its menu bar's height and above the status line).
	Rect TextRect() const { return Rect{x + program.text_x, y + program.text_y, w - program.text_x, h - program.text_y - 15}; }

	void UpdateGeometry()
	{
		Display* d = server->display();
		XWindowAttributes a;
		if (XGetWindowAttributes(d, window, &a)) {
			Window child;
			XTranslateCoordinates(d, window, server->root(), 0, 0, &x, &y, &child);
			w = a.width;
			h = a.height;
		}
	}

	void Focus()
	{
		XSetInputFocus(server->display(), window, RevertToParent, CurrentTime);
		XSync(server->display(), False);
	}

	void Kill()
	{
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
			pid = -1;
		}
		RemoveTree(home);
		home.clear();
	}
};

// Starts the program with `file` on the server, in a fresh HOME with a window of
// width x height (without `prefs`, an empty HOME); returns once its window is mapped
// (window 0 after 60 s without one).
inline App Launch(Server* server, const Program& program, const std::string& file, int width,
	int height, bool prefs = true)
{
	App app;
	app.program = program;
	app.server = server;
	app.home = NewHome(width, height, program.prefs, prefs);
	server->Drain(1, 200);
	std::vector<std::string> args;
	for (const std::string& a : program.argv) {
		if (a == "%f") {
			if (!file.empty())
				args.push_back(file);
		} else {
			args.push_back(a);
		}
	}
	app.exec = Clock::now();
	app.pid = fork();
	if (app.pid == 0) {
		setenv("DISPLAY", server->name().c_str(), 1);
		setenv("HOME", app.home.c_str(), 1);
		unsetenv("XDG_CONFIG_HOME");
		unsetenv("XAUTHORITY");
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
	Clock::time_point deadline = app.exec + std::chrono::seconds(60);
	Drawn d;
	while (app.window == 0 && server->Next(deadline, &d, &app.window)) {
	}
	app.mapped = Clock::now();
	if (app.window != 0)
		app.UpdateGeometry();
	return app;
}

// Waits for the program to go idle: no CPU time for 200 ms and nothing drawn for 100 ms
// (at most max_s seconds).
inline void WaitIdle(App& app, double max_s = 120)
{
	Clock::time_point start = Clock::now();
	long ticks = Ticks(app.pid);
	Clock::time_point changed = Clock::now();
	while (Ms(start, Clock::now()) < max_s * 1000) {
		app.server->Drain(20, 100);
		long now = Ticks(app.pid);
		if (now != ticks) {
			ticks = now;
			changed = Clock::now();
		} else if (Ms(changed, Clock::now()) > 200) {
			break;
		}
	}
	app.server->Drain(100, 2000);
}

}  // namespace xbench
