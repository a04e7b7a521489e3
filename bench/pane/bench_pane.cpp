// Runs in the window against a terminal, end to end on one X server, driven with XTest
// keys and timed to the screen with XDamage (make bench runs it on Xvfb):
//
//   flood   a script printing 200,000 lines: how long it takes, as the script times
//           itself (it waits whenever its output is not taken), through the pane (F5),
//           through xterm (a fresh `xterm -e python3 script`) and, for reference,
//           through a bare pseudo-terminal whose output is read as it comes and thrown
//           away (what the kernel's terminal costs, with no terminal's work at all),
//           interleaved; twice: with Python's own buffering (a line a write, as a
//           script's output to a terminal goes) and unbuffered (PYTHONUNBUFFERED=1, as
//           `python3 -u` runs: a write for each piece printed);
//   keys    a key typed in the text while the flood pours into the pane, from the XTest
//           key to the text's damage on screen, against the same keys with no run;
//   memory  the editor's RSS after runs of 200,000, 1,000,000 and 3,000,000 lines;
//   first   from the key that starts the script (F5 in the editor; Return after
//           `/usr/bin/python3 script.py` typed in xterm's shell) to its first output
//           line on screen (the first damage after the script's own time stamp just
//           before it prints), interleaved.
//
// Medians (and p90 for the keys) of RUNS rounds; ratios.
//
// bench_pane BUILD_DIR [RUNS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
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
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "../common/BenchStats.h"

using bench_stats::Median;
using bench_stats::Percentile;

namespace {

using Clock = std::chrono::steady_clock;

long long NowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(
		Clock::now().time_since_epoch()).count();
}

std::string ReadAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
	std::ofstream(path, std::ios::binary) << bytes;
}

long RssKiB(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(in, line))
		if (line.compare(0, 6, "VmRSS:") == 0)
			return atol(line.c_str() + 6);
	return 0;
}

void Sleep(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& home)
{
	pid_t pid = fork();
	if (pid == 0) {
		setenv("HOME", home.c_str(), 1);
		unsetenv("XDG_CONFIG_HOME");
		if (chdir(home.c_str()) != 0)
			_exit(126);
		std::vector<char*> argv;
		for (const std::string& a : args)
			argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	return pid;
}

class Desk {
public:
	Desk()
	{
		display_ = XOpenDisplay(nullptr);
		if (display_ == nullptr)
			return;
		int error;
		ok_ = XDamageQueryExtension(display_, &damage_event_, &error) != 0;
		int major, minor;
		ok_ = ok_ && XTestQueryExtension(display_, &error, &error, &major, &minor);
		XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
	}
	~Desk()
	{
		if (display_ != nullptr)
			XCloseDisplay(display_);
	}
	bool Ok() const { return ok_; }
	Display* X() const { return display_; }

	// The mapped top-level window whose name begins with `prefix`, owned by nobody in
	// particular: the newest such.
	Window Find(const std::string& prefix, int timeout_ms = 20000)
	{
		Clock::time_point start = Clock::now();
		while (Clock::now() - start < std::chrono::milliseconds(timeout_ms)) {
			Window found = Search(DefaultRootWindow(display_), prefix);
			if (found != 0)
				return found;
			Sleep(20);
		}
		return 0;
	}

	void Key(KeySym sym, KeySym modifier = 0)
	{
		KeyCode code = XKeysymToKeycode(display_, sym);
		KeyCode mod = modifier != 0 ? XKeysymToKeycode(display_, modifier) : 0;
		if (mod != 0)
			XTestFakeKeyEvent(display_, mod, True, 0);
		XTestFakeKeyEvent(display_, code, True, 0);
		XTestFakeKeyEvent(display_, code, False, 0);
		if (mod != 0)
			XTestFakeKeyEvent(display_, mod, False, 0);
		XFlush(display_);
	}
	void Type(const std::string& text)
	{
		for (char c : text) {
			KeySym sym = c == ' ' ? XK_space : c == '/' ? XK_slash : c == '.' ? XK_period
				: c == '_' ? XK_underscore : c == '-' ? XK_minus : static_cast<KeySym>(c);
			bool shift = c == '_';
			Key(sym, shift ? XK_Shift_L : 0);
		}
	}
	void Focus(Window window)
	{
		XRaiseWindow(display_, window);
		XSetInputFocus(display_, window, RevertToParent, CurrentTime);
		XSync(display_, False);
	}

	// Damage events of `window`, as rectangles in its coordinates with when they came.
	struct Damaged {
		long long ns;
		XRectangle area;
	};
	void Watch(Window window)
	{
		if (damage_ != 0)
			XDamageDestroy(display_, damage_);
		damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
		XSync(display_, False);
		Drain();
	}
	void Drain()
	{
		while (XPending(display_)) {
			XEvent event;
			XNextEvent(display_, &event);
		}
	}
	// Waits up to `timeout_ms` for damage matching `wanted`; its time, or -1.
	long long WaitDamage(const std::function<bool(const XRectangle&)>& wanted, int timeout_ms,
		std::vector<Damaged>* all = nullptr)
	{
		long long end = NowNs() + static_cast<long long>(timeout_ms) * 1000000;
		int fd = ConnectionNumber(display_);
		while (NowNs() < end) {
			while (XPending(display_)) {
				XEvent event;
				XNextEvent(display_, &event);
				if (event.type != damage_event_ + XDamageNotify)
					continue;
				const XDamageNotifyEvent* d = reinterpret_cast<XDamageNotifyEvent*>(&event);
				long long now = NowNs();
				if (all != nullptr)
					all->push_back({now, d->area});
				if (wanted(d->area))
					return now;
			}
			fd_set set;
			FD_ZERO(&set);
			FD_SET(fd, &set);
			long long left = std::max(0LL, end - NowNs());
			timeval tv = {static_cast<time_t>(left / 1000000000),
				static_cast<suseconds_t>((left % 1000000000) / 1000)};
			select(fd + 1, &set, nullptr, nullptr, &tv);
		}
		return -1;
	}

	// The pixels of `area` of `window`.
	std::vector<unsigned long> Pixels(Window window, const XRectangle& area)
	{
		std::vector<unsigned long> out;
		XImage* image = XGetImage(display_, window, area.x, area.y, area.width, area.height,
			AllPlanes, ZPixmap);
		if (image == nullptr)
			return out;
		for (int y = 0; y < area.height; y++)
			for (int x = 0; x < area.width; x++)
				out.push_back(XGetPixel(image, x, y));
		XDestroyImage(image);
		return out;
	}

private:
	Window Search(Window parent, const std::string& prefix)
	{
		Window root, up, *children = nullptr;
		unsigned int count = 0;
		if (!XQueryTree(display_, parent, &root, &up, &children, &count))
			return 0;
		Window found = 0;
		for (unsigned int i = count; i-- > 0 && found == 0;) {
			char* name = nullptr;
			XWindowAttributes attributes;
			if (XGetWindowAttributes(display_, children[i], &attributes)
				&& attributes.map_state == IsViewable && XFetchName(display_, children[i], &name)
				&& name != nullptr) {
				if (strncmp(name, prefix.c_str(), prefix.size()) == 0)
					found = children[i];
				XFree(name);
			}
			if (found == 0)
				found = Search(children[i], prefix);
		}
		if (children != nullptr)
			XFree(children);
		return found;
	}

	Display* display_ = nullptr;
	int damage_event_ = 0;
	bool ok_ = false;
	Damage damage_ = 0;
};

// The script both programs run. It times itself: when it starts, just before its first
// line, and once it has printed everything; the number of lines is read from a file
// beside it, so one editor runs every size.
// The interpreter for both: the editor's default Python setting.
const char kPython[] = "/usr/bin/python3";

const char kScript[] =
	"import os, time\n"
	"here = os.path.dirname(os.path.abspath(__file__))\n"
	"lines = int(open(os.path.join(here, 'lines.txt')).read())\n"
	"first = time.monotonic_ns()\n"
	"for i in range(lines):\n"
	"    print('line', i, 'of the flood, with a little more text after it')\n"
	"last = time.monotonic_ns()\n"
	"with open(os.path.join(here, 'result.txt'), 'w') as f:\n"
	"    f.write('%d %d' % (first, last))\n";

bool WaitResult(const std::string& path, long long* first, long long* last, int timeout_ms)
{
	for (int waited = 0; waited < timeout_ms; waited += 5) {
		std::string text = ReadAll(path);
		if (!text.empty() && sscanf(text.c_str(), "%lld %lld", first, last) == 2)
			return true;
		Sleep(5);
	}
	return false;
}

// The time from the key to the first damage at or after the script's first output, into
// `times` (none while warming up); with BENCH_PANE_DEBUG, every damage seen.
void Shown(const char* who, const std::vector<Desk::Damaged>& seen, long long pressed,
	long long first, std::vector<double>* times)
{
	if (getenv("BENCH_PANE_DEBUG") != nullptr) {
		fprintf(stderr, "%s: first %.2f ms after the key\n", who, (first - pressed) / 1e6);
		for (const Desk::Damaged& d : seen)
			fprintf(stderr, "  %.2f ms: %d,%d %dx%d\n", (d.ns - pressed) / 1e6, d.area.x,
				d.area.y, d.area.width, d.area.height);
	}
	for (const Desk::Damaged& d : seen) {
		if (d.ns >= first) {
			if (times != nullptr)
				times->push_back((d.ns - pressed) / 1e6);
			break;
		}
	}
}

// The script on a pseudo-terminal of 128 x 24 (as xterm's) whose output is read as soon
// as it comes and thrown away.
bool RunOnBarePty(const std::string& script, const std::string& home)
{
	int master = -1;
	winsize size = {24, 128, 0, 0};
	pid_t pid = forkpty(&master, nullptr, nullptr, &size);
	if (pid < 0)
		return false;
	if (pid == 0) {
		if (chdir(home.c_str()) != 0)
			_exit(126);
		execl(kPython, kPython, script.c_str(), static_cast<char*>(nullptr));
		_exit(127);
	}
	static char buffer[64 * 1024];
	for (;;) {
		ssize_t got = read(master, buffer, sizeof buffer);
		if (got > 0 || (got < 0 && errno == EINTR))
			continue;
		break;  // EIO: the script and all that held the terminal have gone
	}
	close(master);
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
	char* real = realpath(argc > 1 ? argv[1] : "build", nullptr);
	if (real == nullptr) {
		fprintf(stderr, "bench_pane: no such build folder\n");
		return 1;
	}
	std::string build = real;
	free(real);
	int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 15;
	setvbuf(stdout, nullptr, _IOLBF, 0);
	Desk screen;
	if (!screen.Ok()) {
		fprintf(stderr, "bench_pane: needs an X display with XTest and DAMAGE\n");
		return 1;
	}
	char dir[] = "/tmp/scrivlet-bench-pane-XXXXXX";
	if (mkdtemp(dir) == nullptr)
		return 1;
	std::string home = dir;
	std::string script = home + "/flood.py";
	std::string lines_file = home + "/lines.txt";
	std::string result = home + "/result.txt";
	WriteAll(script, kScript);
	WriteAll(lines_file, "200000");
	mkdir((home + "/.config").c_str(), 0700);
	mkdir((home + "/.config/Scrivlet").c_str(), 0755);
	// 900 x 700 at the top left, the pane 300 high.
	WriteAll(home + "/.config/Scrivlet/Scrivlet.Prefs",
		"5 line(s):\ntop = 0.000000\nleft = 0.000000\nright = 900.000000\n"
		"bottom = 700.000000\nOutput Pane = 300.000000\n");

	// The editor, started with Python's own buffering or with PYTHONUNBUFFERED=1 (its
	// runs, as xterm's, take its environment).
	pid_t editor = 0;
	Window window = 0;
	auto start_editor = [&](bool unbuffered) {
		if (editor > 0) {
			kill(editor, SIGTERM);
			waitpid(editor, nullptr, 0);
			Sleep(300);
		}
		if (unbuffered)
			setenv("PYTHONUNBUFFERED", "1", 1);
		else
			unsetenv("PYTHONUNBUFFERED");
		editor = Spawn({build + "/scrivlet", script}, home);
		window = screen.Find("Scrivlet -> flood.py");
		if (window == 0) {
			fprintf(stderr, "bench_pane: no editor window\n");
			exit(1);
		}
		Sleep(500);
	};
	// The text's room ends above the divider, at 700 - 15 - 300 - 6; the pane is below.
	const int text_bottom = 700 - 15 - 300 - 6;

	// BENCH_PANE_ONLY=flood or =first runs that part alone.
	std::string only = getenv("BENCH_PANE_ONLY") != nullptr ? getenv("BENCH_PANE_ONLY") : "";
	bool first_only = only == "first";
	bool flood_only = only == "flood";
	// --- flood ---
	struct Mode {
		const char* name;
		bool unbuffered;
	};
	const Mode modes[] = {{"Python's own buffering (a line a write)", false}, {"unbuffered, PYTHONUNBUFFERED=1", true}};
	for (const Mode& mode : modes) {
		if (first_only)
			break;
		start_editor(mode.unbuffered);
		std::vector<double> pane_flood, xterm_flood, bare_flood, pane_wall, xterm_wall;
		for (int round = -1; round < runs; round++) {
			unlink(result.c_str());
			screen.Focus(window);
			long long start = NowNs();
			screen.Key(XK_F5);
			long long first, last;
			if (!WaitResult(result, &first, &last, 120000)) {
				fprintf(stderr, "bench_pane: the run in the pane gave no result\n");
				return 1;
			}
			if (round >= 0) {
				pane_flood.push_back((last - first) / 1e6);
				pane_wall.push_back((last - start) / 1e6);
			}
			Sleep(300);

			unlink(result.c_str());
			start = NowNs();
			pid_t xterm = Spawn({"xterm", "-geometry", "128x24+0+0", "-e", kPython, script}, home);
			if (!WaitResult(result, &first, &last, 120000)) {
				fprintf(stderr, "bench_pane: the run in xterm gave no result\n");
				return 1;
			}
			waitpid(xterm, nullptr, 0);
			if (round >= 0) {
				xterm_flood.push_back((last - first) / 1e6);
				xterm_wall.push_back((last - start) / 1e6);
			}
			Sleep(100);

			unlink(result.c_str());
			if (!RunOnBarePty(script, home) || !WaitResult(result, &first, &last, 1000)) {
				fprintf(stderr, "bench_pane: the run on a bare terminal gave no result\n");
				return 1;
			}
			if (round >= 0)
				bare_flood.push_back((last - first) / 1e6);
			Sleep(100);
		}
		double p = Median(pane_flood), x = Median(xterm_flood), b = Median(bare_flood);
		printf("flood of 200,000 lines, %s, as the script times itself (median of %d):\n",
			mode.name, runs);
		printf("  pane %9.1f ms   xterm %9.1f ms   bare terminal %9.1f ms\n", p, x, b);
		printf("  pane/xterm %.2f   pane/bare %.2f   xterm/bare %.2f\n", p / x, p / b, x / b);
		printf("  from the key (pane: F5; xterm: exec) to its end: pane %9.1f ms   xterm %9.1f ms\n",
			Median(pane_wall), Median(xterm_wall));
	}
	// The rest with Python's own buffering, as a desktop session runs it.
	if (!flood_only)
		start_editor(false);
	long rss_start = RssKiB(editor);
	if (!first_only) {
		if (!flood_only) {
		// --- keys in the text, with and without a flood in the pane ---
	// The editor draws its whole window at each change, so a key's own damage cannot be
	// told from the pane's: a key counts as shown at the first damage after which the
	// pixels where it goes show it. Those pixels are found first: an "a" typed at the
	// end of the text's first line, and taken back.
	screen.Focus(window);
	screen.Key(XK_Escape);  // the keys to the text
	screen.Key(XK_Home, XK_Control_L);
	screen.Key(XK_End);
	Sleep(300);
	XRectangle strip = {0, 21, 900, static_cast<unsigned short>(text_bottom - 21 - 40)};
	std::vector<unsigned long> without = screen.Pixels(window, strip);
	screen.Key(XK_a);
	Sleep(300);
	std::vector<unsigned long> with = screen.Pixels(window, strip);
	screen.Key(XK_BackSpace);
	Sleep(300);
	int left = strip.width, right = -1, top = strip.height, bottom = -1;
	for (int y = 0; y < strip.height; y++) {
		for (int x = 0; x < strip.width; x++) {
			size_t i = static_cast<size_t>(y) * strip.width + x;
			if (i < with.size() && i < without.size() && with[i] != without[i]) {
				left = std::min(left, x);
				right = std::max(right, x);
				top = std::min(top, y);
				bottom = std::max(bottom, y);
			}
		}
	}
	if (right < 0) {
		fprintf(stderr, "bench_pane: a typed key changed nothing on screen\n");
		return 1;
	}
	XRectangle cell = {static_cast<short>(strip.x + left), static_cast<short>(strip.y + top),
		static_cast<unsigned short>(right - left + 1), static_cast<unsigned short>(bottom - top + 1)};
	std::vector<unsigned long> shows_a = screen.Pixels(window, cell);
	std::vector<unsigned long> shows_none = screen.Pixels(window, cell);
	screen.Key(XK_a);
	Sleep(300);
	shows_a = screen.Pixels(window, cell);
	screen.Key(XK_BackSpace);
	Sleep(300);
	shows_none = screen.Pixels(window, cell);
	auto type_keys = [&](bool flooding, std::vector<double>* times) {
		screen.Focus(window);
		screen.Watch(window);
		if (flooding) {
			unlink(result.c_str());
			screen.Key(XK_F5);
			Sleep(200);
			screen.Key(XK_Escape);  // the keys go back to the text
			Sleep(50);
		}
		for (int i = 0; i < 12 * runs; i++) {
			screen.Drain();
			bool typing = i % 2 == 0;
			const std::vector<unsigned long>& wanted = typing ? shows_a : shows_none;
			long long pressed = NowNs();
			screen.Key(typing ? XK_a : XK_BackSpace);
			long long drawn = screen.WaitDamage([&](const XRectangle&) {
				return screen.Pixels(window, cell) == wanted;
			}, 1000);
			if (drawn > 0)
				times->push_back((drawn - pressed) / 1e6);
			Sleep(15);
			if (flooding && !ReadAll(result).empty() && !typing)
				break;
		}
		long long first, last;
		if (flooding) {
			WaitResult(result, &first, &last, 120000);
			Sleep(1000);  // the run's end, before the next F5
		}
	};
	std::vector<double> idle_keys, flood_keys;
		for (int round = 0; round < 3; round++) {
			type_keys(false, &idle_keys);
			type_keys(true, &flood_keys);
		}
		printf("keys in the text, XTest key to its damage (%zu and %zu keys):\n", idle_keys.size(),
			flood_keys.size());
		printf("  no run        median %6.2f ms   p90 %6.2f ms\n", Median(idle_keys),
			Percentile(idle_keys, 0.9));
		printf("  during flood  median %6.2f ms   p90 %6.2f ms   (p90 under 16 ms: %s)\n",
			Median(flood_keys), Percentile(flood_keys, 0.9),
			Percentile(flood_keys, 0.9) < 16 ? "yes" : "NO");

		// --- memory ---
		printf("editor RSS: %ld KiB at start", rss_start);
		for (const char* count : {"200000", "1000000", "3000000"}) {
			WriteAll(lines_file, count);
			unlink(result.c_str());
			screen.Focus(window);
			screen.Key(XK_F5);
			long long first, last;
			WaitResult(result, &first, &last, 600000);
			Sleep(1000);
			printf(", %ld KiB after %s lines", RssKiB(editor), count);
		}
		printf("\n");

		}
	}

	if (flood_only) {
		kill(editor, SIGTERM);
		waitpid(editor, nullptr, 0);
		std::string rm = std::string("rm -rf '") + home + "'";
		return system(rm.c_str()) == 0 ? 0 : 1;
	}

	// --- first output ---
	WriteAll(lines_file, "1");
	pid_t shell_term = Spawn({"xterm", "-geometry", "100x30+0+0", "-T", "bench shell", "-e",
		"bash", "--norc", "--noprofile"}, home);
	Window term = screen.Find("bench shell");
	Sleep(500);
	std::vector<double> pane_first, xterm_first;
	for (int round = -1; round < runs; round++) {
		// The pane: F5 to the damage that comes after the script's first line.
		unlink(result.c_str());
		screen.Focus(window);
		screen.Watch(window);
		std::vector<Desk::Damaged> seen;
		long long pressed = NowNs();
		screen.Key(XK_F5);
		screen.WaitDamage([](const XRectangle&) { return false; }, 400, &seen);
		long long first, last;
		if (!WaitResult(result, &first, &last, 5000))
			return 1;
		Shown("pane", seen, pressed, first, round >= 0 ? &pane_first : nullptr);
		// xterm: Return after the command line, to the damage after its first line.
		unlink(result.c_str());
		screen.Focus(term);
		screen.Type(std::string(kPython) + " flood.py");
		Sleep(100);
		screen.Watch(term);
		seen.clear();
		pressed = NowNs();
		screen.Key(XK_Return);
		screen.WaitDamage([](const XRectangle&) { return false; }, 400, &seen);
		if (!WaitResult(result, &first, &last, 5000))
			return 1;
		Shown("xterm", seen, pressed, first, round >= 0 ? &xterm_first : nullptr);
	}
	double pf = Median(pane_first), xf = Median(xterm_first);
	printf("key to the first output line on screen (median of %zu and %zu):\n",
		pane_first.size(), xterm_first.size());
	printf("  pane (F5) %7.2f ms   xterm (python3 script.py) %7.2f ms   difference %+.2f ms"
		"   (within 5 ms: %s)\n", pf, xf, pf - xf, pf - xf <= 5 ? "yes" : "NO");

	kill(shell_term, SIGTERM);
	waitpid(shell_term, nullptr, 0);
	kill(editor, SIGTERM);
	waitpid(editor, nullptr, 0);
	std::string rm = std::string("rm -rf '") + home + "'";
	return system(rm.c_str()) == 0 ? 0 : 1;
}
