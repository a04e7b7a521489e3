#include "FindDirectory.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "Directory.h"
#include "Path.h"

status_t find_directory(directory_which which, BPath* path, bool create, void* volume)
{
	(void)volume;
	if (path == nullptr)
		return B_BAD_VALUE;
	if (which != B_USER_SETTINGS_DIRECTORY) {
		path->Unset();
		return B_BAD_VALUE;
	}

	// The XDG base directory rules: a relative XDG_CONFIG_HOME is to be ignored.
	std::string folder;
	const char* xdg = getenv("XDG_CONFIG_HOME");
	const char* home = getenv("HOME");
	if (xdg != nullptr && xdg[0] == '/') {
		folder = xdg;
	} else if (home != nullptr && home[0] == '/') {
		folder = std::string(home) + "/.config";
	} else {
		path->Unset();
		return B_ENTRY_NOT_FOUND;
	}

	status_t status = path->SetTo(folder.c_str());
	if (status != B_OK || !create)
		return status;

	// Every folder made on the way is private, as the XDG rules ask for this one.
	status = BDirectory().CreateDirectory(path->Path(), nullptr);
	if (status == B_FILE_EXISTS) {
		struct stat st;
		status = (stat(path->Path(), &st) == 0 && S_ISDIR(st.st_mode))
			? B_OK : B_NOT_A_DIRECTORY;
	} else if (status == B_OK) {
		chmod(path->Path(), 0700);
	}
	if (status != B_OK)
		path->Unset();
	return status;
}
