// Driving the real program as a person would: start it with a temporary HOME, find its
// windows, type into them with xdotool, and wait for what it writes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

std::string SourcePath(const std::string& relative);
std::string BinaryPath(const std::string& relative);

// Runs a command through sh, returns its standard output (trailing line feeds cut).
std::string Shell(const std::string& command, int* status = nullptr);
std::string Quoted(const std::string& text);

struct Geometry {
	int x = -1, y = -1, width = -1, height = -1;
};

// What part of the screen shows, as rows of red, green and blue bytes.
struct Picture {
	int width = 0, height = 0;
	std::vector<unsigned char> rgb;

	// Pixels within `tolerance` of the colour in each of its three parts.
	int Count(int r, int g, int b, int tolerance = 0) const;
	// Rows (from the top) that hold at least `least` such pixels.
	std::vector<int> Rows(int r, int g, int b, int least, int tolerance = 0) const;
	// The part from (x, y), clipped to the picture.
	Picture Crop(int x, int y, int w, int h) const;
	// A PNG of it, through ImageMagick when it is there (for a person to look at).
	bool SaveAs(const std::string& png_path) const;
};

// Every wait below is a bound that grows by SCRIVLET_TIMEOUT_SCALE (Timeouts.h).
class Editor {
public:
	// Starts build/scrivlet in `home`, with `file` as its argument when given, and with
	// a file size limit (ulimit -f, in bytes) when `file_size_limit` is not negative.
	explicit Editor(const std::string& home, const char* file = nullptr,
		long file_size_limit = -1);
	// Kills it if still running; fails the test if a sanitizer in it reported anything.
	~Editor();

	// Waits until a window whose name matches `pattern` (a regex) is mapped; "" on timeout.
	static std::string FindWindow(const std::string& pattern, int timeout_ms = 10000);
	static Geometry WindowGeometry(const std::string& window);
	static std::string WindowName(const std::string& window);
	// Waits until the window's title is `title`; false on timeout.
	static bool WaitTitle(const std::string& window, const std::string& title,
		int timeout_ms = 5000);
	static bool WaitGone(const std::string& window, int timeout_ms = 10000);
	static void Focus(const std::string& window);
	static void Type(const std::string& window, const std::string& text);
	static void Key(const std::string& window, const std::string& keys);
	// What the window shows on the screen now.
	static Picture Grab(const std::string& window);

	// Waits for the program to end; returns its exit status, or -1 on timeout.
	int WaitExit(int timeout_ms = 10000);
	pid_t Pid() const { return pid_; }
	// What the program's sanitizers reported so far ("" in a plain build).
	std::string SanitizerReports() const;

private:
	pid_t pid_ = -1;
	int exit_status_ = -1;
	std::string report_dir_;
};

// A window manager (openbox) on the test's display while it lives, for the tests where
// focus and the order of windows matter as they do on a desktop.
class WindowManager {
public:
	WindowManager();
	~WindowManager();
	bool Running() const;
	// Gives `window` the focus as a click on it would (through the window manager); with
	// `sync`, once it has it (a window that at once shows a question never has).
	static void Activate(const std::string& window, bool sync = true);

private:
	pid_t pid_ = -1;
};

bool WaitForFile(const std::string& path, const std::string& needle, int timeout_ms = 10000);
