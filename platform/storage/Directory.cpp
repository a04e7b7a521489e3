/*
 * Keeps a folder's absolute path together with a status, and creates folders along with their
 * missing parents. SetTo stores a path only after stat has found a folder there; CreateDirectory
 * uses that stored path as the base for relative ones.
 */
#include "Directory.h"

#include <cerrno>
#include <sys/stat.h>

#include "PathUtil.h"

BDirectory::BDirectory()
	: status_(B_NO_INIT)
{
}

BDirectory::BDirectory(const char* path)
	: status_(B_NO_INIT)
{
	SetTo(path);
}

status_t BDirectory::InitCheck() const
{
	return status_;
}

status_t BDirectory::SetTo(const char* path)
{
	std::string clean;
	status_t status = path ? storage_path::MakeAbsolute(path, false, &clean) : B_BAD_VALUE;
	if (status == B_OK) {
		struct stat st;
		if (stat(clean.c_str(), &st) != 0)
			status = status_from_errno(errno);
		else if (!S_ISDIR(st.st_mode))
			status = B_NOT_A_DIRECTORY;
	}
	// Unset also resets status_, so the outcome is stored after it; a failed SetTo leaves path_
	// empty and the error in status_.
	Unset();
	if (status == B_OK)
		path_ = clean;
	status_ = status;
	return status_;
}

void BDirectory::Unset()
{
	path_.clear();
	status_ = B_NO_INIT;
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	std::string text = path;
	if (text[0] != '/') {
		if (status_ != B_OK)
			return B_NO_INIT;
		text = path_ + "/" + text;
	}
	std::string target;
	status_t status = storage_path::MakeAbsolute(text, false, &target);
	if (status != B_OK)
		return status;

	struct stat st;
	// lstat doesn't follow links, so even a dangling link counts as an existing name.
	if (lstat(target.c_str(), &st) == 0)
		return B_FILE_EXISTS;

	// Walk down from the root, making each missing folder on the way.
	bool madeParent = false;
	// Starting at 1 skips the root's slash: "/a/b" gives the prefixes "/a" and then "/a/b".
	size_t next = 1;
	while (true) {
		size_t slash = target.find('/', next);
		bool last = slash == std::string::npos;
		std::string prefix = last ? target : target.substr(0, slash);
		if (!last && stat(prefix.c_str(), &st) == 0) {
			if (!S_ISDIR(st.st_mode))
				return B_NOT_A_DIRECTORY;
		} else {
			// If "/a" exists, "/a/b" gets 0755; if both are missing, both get 0700.
			mode_t mode = (last && !madeParent) ? 0755 : 0700;
			if (mkdir(prefix.c_str(), mode) == 0) {
				madeParent = true;
			} else {
				int error = errno;
				// Someone else may have made it in the meantime.
				if (error != EEXIST)
					return status_from_errno(error);
				if (last)
					return B_FILE_EXISTS;
				// A parent made by someone else is accepted if it is a folder, and leaves
				// madeParent unchanged.
				if (stat(prefix.c_str(), &st) != 0)
					return status_from_errno(errno);
				if (!S_ISDIR(st.st_mode))
					return B_NOT_A_DIRECTORY;
			}
		}
		if (last)
			break;
		next = slash + 1;
	}
	if (dir != nullptr)
		dir->SetTo(target.c_str());
	return B_OK;
}
