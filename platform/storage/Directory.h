// BDirectory: a folder, named by its absolute path.
#pragma once

#include <string>

#include <SupportDefs.h>

class BDirectory {
public:
	BDirectory();
	BDirectory(const char* path);

	status_t InitCheck() const;
	// B_NOT_A_DIRECTORY when `path` names something else.
	status_t SetTo(const char* path);
	void Unset();

	// Makes the folder `path` (relative paths are relative to this folder) and any
	// missing folders above it. Folders made for the way there get mode 0700, as the
	// XDG base folders want; the last one 0755 unless a folder above it was made too,
	// then 0700 (both less the umask). B_FILE_EXISTS when `path` is already there.
	// On success `dir` (may be NULL) is set to the new folder.
	status_t CreateDirectory(const char* path, BDirectory* dir);

private:
	std::string path_;
	status_t status_;
};
