// The files opened or saved last, newest first, kept in "Recent_Files" in the program
// folder (one absolute path a line), apart from the settings.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

class RecentFiles {
public:
	static constexpr size_t kMaxFiles = 10;
	static constexpr const char* kFileName = "Recent_Files";

	// Reads the list; a missing or unreadable file gives an empty one.
	RecentFiles();

	// Puts `path` first (once), drops the oldest beyond ten and writes the list, the
	// old file staying whole when the write fails. A path that holds a line feed, or is
	// not absolute, cannot be kept and is left out.
	void Add(const char* path);

	const std::vector<std::string>& Paths() const { return paths_; }

	// Reads the list from the file (a path per line, blank lines skipped, at most ten).
	static std::vector<std::string> Read();
	// Writes `paths` to the file at once; B_OK when they are on disk.
	static status_t Write(const std::vector<std::string>& paths);

private:
	std::vector<std::string> paths_;
};
