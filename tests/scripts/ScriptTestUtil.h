// Helpers shared by the script tests.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The records that tests/fake-terminal appends: per call the argument count, then
// the arguments, each ended by a NUL. Empty for a missing file;
// a damaged record ends the list with an entry {"<damaged>"}.
std::vector<std::vector<std::string>> ReadCallRecords(const std::string& path);

// The permission bits of a file (not following a link), or -1 when it is missing.
int ModeOf(const std::string& path);
// Names in a folder, "." and ".." left out, sorted.
std::vector<std::string> FolderNames(const std::string& folder);
bool MakeFolder(const std::string& path);

// Changes the working folder for one scope.
class InFolder {
public:
	explicit InFolder(const std::string& folder);
	~InFolder();
	InFolder(const InFolder&) = delete;
	InFolder& operator=(const InFolder&) = delete;
	bool Ok() const { return ok_; }

private:
	std::string old_;
	bool ok_;
};

// Sets the process umask for one scope (chmod's symbolic modes depend on it).
class WithUmask {
public:
	explicit WithUmask(mode_t mask);
	~WithUmask();
	WithUmask(const WithUmask&) = delete;
	WithUmask& operator=(const WithUmask&) = delete;

private:
	mode_t old_;
};
