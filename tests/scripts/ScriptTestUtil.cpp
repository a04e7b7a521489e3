/*
 * Reads back recorded terminal calls, file modes and folder listings for script tests, and swaps
 * the working folder or umask for a scope. The readers report trouble in what they return, an
 * empty list or -1. Both scope classes change state of the whole process and put the old value
 * back in the destructor, so nested ones must end in reverse order.
 */
#include "ScriptTestUtil.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <TempHome.h>

std::vector<std::vector<std::string>> ReadCallRecords(const std::string& path)
{
	std::vector<std::vector<std::string>> calls;
	if (!FileExists(path))
		return calls;
	std::string bytes = ReadFileBytes(path);
	size_t at = 0;
	auto next = [&](std::string* field) {
		size_t end = bytes.find('\0', at);
		if (end == std::string::npos)
			return false;
		*field = bytes.substr(at, end - at);
		at = end + 1;
		return true;
	};
	while (at < bytes.size()) {
		std::string count_text;
		char* end = nullptr;
		long count = -1;
		if (next(&count_text))
			count = strtol(count_text.c_str(), &end, 10);
		// A count such as "2x" leaves end on the x, so the record is damaged although strtol
		// returned 2.
		if (count < 0 || end == nullptr || *end != '\0') {
			calls.push_back({"<damaged>"});
			return calls;
		}
		std::vector<std::string> args(static_cast<size_t>(count));
		for (std::string& arg : args) {
			if (!next(&arg)) {
				calls.push_back({"<damaged>"});
				return calls;
			}
		}
		calls.push_back(args);
	}
	return calls;
}

int ModeOf(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return -1;
	return static_cast<int>(st.st_mode & 07777);
}

std::vector<std::string> FolderNames(const std::string& folder)
{
	std::vector<std::string> names;
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return names;
	while (dirent* entry = readdir(dir)) {
		std::string name = entry->d_name;
		if (name != "." && name != "..")
			names.push_back(name);
	}
	closedir(dir);
	std::sort(names.begin(), names.end());
	return names;
}

bool MakeFolder(const std::string& path)
{
	return mkdir(path.c_str(), 0755) == 0;
}

InFolder::InFolder(const std::string& folder)
	: ok_(false)
{
	char buffer[PATH_MAX];
	if (getcwd(buffer, sizeof buffer) == nullptr)
		return;
	old_ = buffer;
	// True only when both getcwd and chdir worked, so the destructor never goes back from a folder
	// that was not entered.
	ok_ = chdir(folder.c_str()) == 0;
}

InFolder::~InFolder()
{
	if (ok_ && chdir(old_.c_str()) != 0) {
	}
}

WithUmask::WithUmask(mode_t mask)
	: old_(umask(mask))
{
}

WithUmask::~WithUmask()
{
	umask(old_);
}
