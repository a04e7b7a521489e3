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
	static bool WaitGone(const std::string& window, int timeout_ms = 10000);
	static void Focus(const std::string& window);
	static void Type(const std::string& window, const std::string& text);
	static void Key(const std::string& window, const std::string& keys);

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

bool WaitForFile(const std::string& path, const std::string& needle, int timeout_ms = 10000);
