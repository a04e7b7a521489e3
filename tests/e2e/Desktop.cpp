/*
 * Starts the editor and a window manager as child processes and works them from outside, with
 * command-line X tools run by Shell and with Xlib for pixels. A test constructs an Editor, gets a
 * window id as text from FindWindow and passes it to the static calls, which keep no state between
 * them. The waits poll: look, return on success, else sleep 20 or 50 ms, up to a bound stretched
 * by ScaledMs. WaitExit alone records how the program ended, and the destructor calls it before it
 * collects the sanitizer reports.
 */
#include "Desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "TempHome.h"
#include "Timeouts.h"

namespace {

void Sleep(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// Falls back to the current directory when the variable is not set.
std::string SourcePath(const std::string& relative)
{
	const char* dir = getenv("SCRIVLET_SOURCE_DIR");
	return std::string(dir ? dir : ".") + "/" + relative;
}

std::string BinaryPath(const std::string& relative)
{
	const char* dir = getenv("SCRIVLET_BINARY_DIR");
	return std::string(dir ? dir : ".") + "/" + relative;
}

// Single quotes keep the shell from expanding anything, so a pattern's '$' arrives unchanged. A
// quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& text)
{
	std::string out = "'";
	for (char c : text) {
		if (c == '\'')
			out += "'\\''";
		else
			out += c;
	}
	return out + "'";
}

// `status` receives what pclose gives, a wait status and not an exit code (exit 1 reads as 256),
// so compare it with 0 only. It is -1 when the pipe cannot be opened.
std::string Shell(const std::string& command, int* status)
{
	std::string out;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr) {
		if (status)
			*status = -1;
		return out;
	}
	char buffer[4096];
	size_t n;
	// Reads until each holder of the pipe's writing end has closed it. A command that leaves a
	// process behind must send that one's output elsewhere, or this waits for it too.
	while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
		out.append(buffer, n);
	int rc = pclose(pipe);
	if (status)
		*status = rc;
	// Cuts every line feed at the end, not just one; a caller that needs them prints a mark after
	// them, as in "; echo .".
	while (!out.empty() && out.back() == '\n')
		out.pop_back();
	return out;
}

namespace {

// A sanitizer writes its report to a file of its own in this folder, so a report is seen
// even when the program is killed at the end of a test or its output goes nowhere.
void LogReportsTo(const std::string& dir)
{
	for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
		const char* old = getenv(name);
		// Options already set stay in front, joined by a colon: "a=1" becomes
		// "a=1:log_path=<dir>/report".
		std::string options = old != nullptr && *old != '\0' ? std::string(old) + ":" : "";
		setenv(name, (options + "log_path=" + dir + "/report").c_str(), 1);
	}
}

}  // namespace

Editor::Editor(const std::string& home, const char* file, long file_size_limit)
{
	std::string binary = BinaryPath("scrivlet");
	// An array and not a pointer to a literal, since mkdtemp writes the folder's name over the
	// X's.
	char dir[] = "/tmp/scrivlet-reports-XXXXXX";
	if (mkdtemp(dir) != nullptr)
		report_dir_ = dir;
	pid_ = fork();
	if (pid_ == 0) {
		// From here to execl only the child's environment, folder and limits change; the test's
		// own stay as they are. A step that fails leaves by _exit, which skips the exit handlers
		// and buffered output inherited from the test, with a number of its own that WaitExit
		// returns.
		if (!report_dir_.empty())
			LogReportsTo(report_dir_);
		setenv("HOME", home.c_str(), 1);
		unsetenv("XDG_CONFIG_HOME");
		// Started from its home folder, so the file panels open there.
		if (chdir(home.c_str()) != 0)
			_exit(126);
		if (file_size_limit >= 0) {
			// Soft and hard limit are the same, so the program cannot simply raise the soft one
			// again.
			struct rlimit limit = {(rlim_t)file_size_limit, (rlim_t)file_size_limit};
			if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
				_exit(125);
		}
		// Without a file, the null `file` itself ends the argument list.
		execl(binary.c_str(), binary.c_str(), file, (char*)nullptr);
		_exit(127);
	}
}

Editor::~Editor()
{
	// A bound of 0 still looks once, so a program that has ended by itself is reaped with its
	// status and only a running one is killed.
	if (pid_ > 0 && WaitExit(0) == -1) {
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
	// Read once the process is gone, so nothing more is added, and before the folder is removed
	// below.
	std::string reports = SanitizerReports();
	EXPECT_EQ(reports, "") << "the program's sanitizers reported:\n" << reports;
	// UBSan writes to standard error only; its halt ends the program with this status.
	const char* code = getenv("SCRIVLET_SANITIZER_EXITCODE");
	if (code != nullptr && *code != '\0') {
		EXPECT_NE(exit_status_, atoi(code)) << "the program ended on a sanitizer report";
	}
	if (!report_dir_.empty())
		Shell("rm -rf " + Quoted(report_dir_));
}

std::string Editor::SanitizerReports() const
{
	std::string reports;
	DIR* dir = report_dir_.empty() ? nullptr : opendir(report_dir_.c_str());
	if (dir == nullptr)
		return reports;
	while (dirent* entry = readdir(dir)) {
		std::string name = entry->d_name;
		if (name != "." && name != "..")
			reports += ReadFileBytes(report_dir_ + "/" + name);
	}
	closedir(dir);
	return reports;
}

// Once the program is reaped pid_ is -1: a later call returns -1 at once, and the destructor
// cannot signal a process that was given the same number.
int Editor::WaitExit(int timeout_ms)
{
	if (pid_ <= 0)
		return -1;
	timeout_ms = ScaledMs(timeout_ms);
	for (int waited = 0;; waited += 20) {
		int status;
		pid_t r = waitpid(pid_, &status, WNOHANG);
		if (r == pid_) {
			pid_ = -1;
			// Death by a signal is reported as a shell does, 128 plus its number: SIGKILL (9)
			// gives 137.
			exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			return exit_status_;
		}
		if (waited >= timeout_ms)
			return -1;
		Sleep(20);
	}
}

std::string Editor::FindWindow(const std::string& pattern, int timeout_ms)
{
	timeout_ms = ScaledMs(timeout_ms);
	// `waited` adds up the sleeps only; the time the commands take comes on top, so the real wait
	// can be longer than the bound.
	for (int waited = 0; waited <= timeout_ms; waited += 50) {
		std::string ids = Shell("xdotool search --onlyvisible --name " + Quoted(pattern) + " 2>/dev/null");
		if (!ids.empty()) {
			// xdotool prints one id a line when several windows match; the first is taken.
			std::istringstream in(ids);
			std::string first;
			in >> first;
			return first;
		}
		Sleep(50);
	}
	return "";
}

// Parses lines such as "WIDTH=600" and passes over other keys. A value that is not printed stays
// -1, which Grab takes as no window.
Geometry Editor::WindowGeometry(const std::string& window)
{
	Geometry g;
	std::string out = Shell("xdotool getwindowgeometry --shell " + window);
	std::istringstream in(out);
	std::string line;
	while (std::getline(in, line)) {
		size_t eq = line.find('=');
		if (eq == std::string::npos)
			continue;
		std::string key = line.substr(0, eq);
		int value = atoi(line.c_str() + eq + 1);
		if (key == "X")
			g.x = value;
		else if (key == "Y")
			g.y = value;
		else if (key == "WIDTH")
			g.width = value;
		else if (key == "HEIGHT")
			g.height = value;
	}
	return g;
}

std::string Editor::WindowName(const std::string& window)
{
	return Shell("xdotool getwindowname " + window + " 2>/dev/null");
}

bool Editor::WaitTitle(const std::string& window, const std::string& title, int timeout_ms)
{
	for (int waited = 0; waited <= ScaledMs(timeout_ms); waited += 50) {
		if (WindowName(window) == title)
			return true;
		Sleep(50);
	}
	return false;
}

bool Editor::WaitGone(const std::string& window, int timeout_ms)
{
	timeout_ms = ScaledMs(timeout_ms);
	for (int waited = 0; waited <= timeout_ms; waited += 50) {
		int status = 0;
		// The status is that of grep, the last in the pipe. A window that is unmapped and one that
		// no longer exists both fail to match, so both count as gone.
		Shell("xwininfo -id " + window + " 2>/dev/null | grep -q 'IsViewable'", &status);
		if (status != 0)
			return true;
		Sleep(50);
	}
	return false;
}

void Editor::Focus(const std::string& window)
{
	Shell("xdotool windowfocus --sync " + window + " 2>/dev/null");
}

void Editor::Type(const std::string& window, const std::string& text)
{
	Focus(window);
	// xdotool types a line feed as the Linefeed key; a person presses Return.
	size_t start = 0;
	// With "a\n" the last round starts at the text's end, finds an empty line and types nothing;
	// "a\nb" gives a, Return, b.
	while (start <= text.size()) {
		size_t end = text.find('\n', start);
		std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
		// The "--" keeps text that begins with a dash from being read as an option.
		if (!line.empty())
			Shell("xdotool type --delay 15 -- " + Quoted(line));
		if (end == std::string::npos)
			break;
		Shell("xdotool key Return");
		start = end + 1;
	}
}

void Editor::Key(const std::string& window, const std::string& keys)
{
	Focus(window);
	// `keys` is left unquoted on purpose: the shell splits "ctrl+a ctrl+c" into two chords,
	// pressed in turn. Pass key names only.
	Shell("xdotool key --delay 30 " + keys);
}

bool WaitForFile(const std::string& path, const std::string& needle, int timeout_ms)
{
	timeout_ms = ScaledMs(timeout_ms);
	for (int waited = 0; waited <= timeout_ms; waited += 50) {
		// Existing is not enough: a file that is still being written is read again until `needle`
		// is in it.
		if (FileExists(path) && ReadFileBytes(path).find(needle) != std::string::npos)
			return true;
		Sleep(50);
	}
	return false;
}

int Picture::Count(int r, int g, int b, int tolerance) const
{
	int count = 0;
	for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
		// The bytes widen to int before the subtraction, so a difference may be negative. With
		// tolerance 16, a part of 160 matches 144 to 176.
		if (abs(rgb[i] - r) <= tolerance && abs(rgb[i + 1] - g) <= tolerance
			&& abs(rgb[i + 2] - b) <= tolerance)
			count++;
	}
	return count;
}

std::vector<int> Picture::Rows(int r, int g, int b, int least, int tolerance) const
{
	std::vector<int> rows;
	for (int y = 0; y < height; y++) {
		int count = 0;
		for (int x = 0; x < width; x++) {
			const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
			if (abs(p[0] - r) <= tolerance && abs(p[1] - g) <= tolerance
				&& abs(p[2] - b) <= tolerance)
				count++;
		}
		if (count >= least)
			rows.push_back(y);
	}
	return rows;
}

Picture Picture::Crop(int x, int y, int w, int h) const
{
	Picture part;
	x = std::max(0, x);
	y = std::max(0, y);
	// Cuts what reaches past the right and bottom edges: x 90 and w 20 in a picture 100 wide leave
	// 10 columns. Nothing left gives an empty 0 by 0 picture.
	w = std::min(w, width - x);
	h = std::min(h, height - y);
	if (w <= 0 || h <= 0)
		return part;
	part.width = w;
	part.height = h;
	for (int row = y; row < y + h; row++) {
		const unsigned char* from = &rgb[3 * (static_cast<size_t>(row) * width + x)];
		part.rgb.insert(part.rgb.end(), from, from + 3 * w);
	}
	return part;
}

bool Picture::SaveAs(const std::string& png_path) const
{
	std::string ppm = png_path + ".ppm";
	FILE* f = fopen(ppm.c_str(), "wb");
	if (f == nullptr)
		return false;
	// A binary PPM is this header followed by the bytes in the order `rgb` already has, so they
	// are written as they are.
	fprintf(f, "P6\n%d %d\n255\n", width, height);
	fwrite(rgb.data(), 1, rgb.size(), f);
	fclose(f);
	int status = 0;
	Shell("convert " + Quoted(ppm) + " " + Quoted(png_path) + " 2>/dev/null", &status);
	unlink(ppm.c_str());
	return status == 0;
}

// The window's rectangle of the root window, so that everything drawn over it counts.
Picture Editor::Grab(const std::string& window)
{
	Picture picture;
	Geometry g = WindowGeometry(window);
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr || g.width <= 0 || g.height <= 0) {
		if (display != nullptr)
			XCloseDisplay(display);
		return picture;
	}
	XImage* image = XGetImage(display, DefaultRootWindow(display), g.x, g.y,
		static_cast<unsigned>(g.width), static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
	if (image != nullptr) {
		picture.width = g.width;
		picture.height = g.height;
		picture.rgb.reserve(static_cast<size_t>(g.width) * g.height * 3);
		// Takes one colour part out of a pixel and stretches it to 0..255. Mask 0xFF00 on 0xF0F4FA
		// gives 0xF4; a five-bit part of 16 gives 16 * 255 / 31 = 131. A zero mask is answered
		// first, as it has no lowest bit to count to and would divide by zero.
		auto part = [](unsigned long pixel, unsigned long mask) {
			if (mask == 0)
				return static_cast<unsigned char>(0);
			unsigned long value = (pixel & mask) >> __builtin_ctzl(mask);
			unsigned long most = mask >> __builtin_ctzl(mask);
			return static_cast<unsigned char>(value * 255 / most);
		};
		for (int y = 0; y < g.height; y++) {
			for (int x = 0; x < g.width; x++) {
				unsigned long pixel = XGetPixel(image, x, y);
				picture.rgb.push_back(part(pixel, image->red_mask));
				picture.rgb.push_back(part(pixel, image->green_mask));
				picture.rgb.push_back(part(pixel, image->blue_mask));
			}
		}
		XDestroyImage(image);
	}
	XCloseDisplay(display);
	return picture;
}

WindowManager::WindowManager()
{
	// One that ran before leaves its mark on the root window: this one's is another.
	std::string check = "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
	std::string before = Shell(check);
	pid_ = fork();
	if (pid_ == 0) {
		int null = open("/dev/null", O_WRONLY);
		if (null >= 0) {
			dup2(null, STDOUT_FILENO);
			dup2(null, STDERR_FILENO);
		}
		execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
		_exit(127);
	}
	// It has taken over the screen when the root window names its check window.
	for (int waited = 0; waited <= ScaledMs(10000); waited += 50) {
		std::string now = Shell(check);
		// The text must differ from `before` as well as name a window, or the mark of an earlier
		// manager would end the wait too soon.
		if (now != before && now.find("window id") != std::string::npos)
			return;
		Sleep(50);
	}
}

WindowManager::~WindowManager()
{
	if (pid_ > 0) {
		kill(pid_, SIGTERM);
		// Waits for the manager to end, so that it no longer holds the display when the next test
		// starts one.
		waitpid(pid_, nullptr, 0);
	}
}

bool WindowManager::Running() const
{
	// With WNOHANG, 0 means the child exists and has not ended.
	return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

// Asks the window manager, which then decides on focus and stacking; Editor::Focus sets the X
// focus directly and needs no manager.
void WindowManager::Activate(const std::string& window, bool sync)
{
	Shell("xdotool windowactivate " + std::string(sync ? "--sync " : "") + window
		+ " 2>/dev/null");
}
