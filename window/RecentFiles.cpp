/*
 * Keeps a short list of absolute paths in one text file under the user's settings directory.
 * Reading cuts what it finds down to distinct absolute paths. Adding rereads the file first,
 * changes that fresh list in memory and writes the whole of it back. Both directions get the
 * file's place from ListPath, and only the writing side asks it to make the folder.
 */
#include "RecentFiles.h"

#include <algorithm>

#include <AtomicFile.h>
#include <Directory.h>
#include <Errors.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>

namespace {

// The list's path in the program folder, made when `create`; false when there is none.
bool ListPath(BPath* path, bool create)
{
	if (find_directory(B_USER_SETTINGS_DIRECTORY, path, false) != B_OK
		|| path->Append("Scrivlet") != B_OK)
		return false;
	if (create)
		BDirectory().CreateDirectory(path->Path(), nullptr);
	return path->Append(RecentFiles::kFileName) == B_OK;
}

}  // namespace

RecentFiles::RecentFiles()
	: paths_(Read())
{
}

void RecentFiles::Add(const char* path)
{
	if (path == nullptr || path[0] != '/')
		return;
	std::string entry(path);
	// Read would take such a path back as two lines.
	if (entry.find('\n') != std::string::npos)
		return;
	// Another window (or program) may have changed the file since: start from it.
	paths_ = Read();
	// Erasing before inserting moves a known path instead of doubling it: with a, b, c in the
	// list, adding c gives c, a, b.
	paths_.erase(std::remove(paths_.begin(), paths_.end(), entry), paths_.end());
	paths_.insert(paths_.begin(), entry);
	if (paths_.size() > kMaxFiles)
		paths_.resize(kMaxFiles);
	Write(paths_);
}

std::vector<std::string> RecentFiles::Read()
{
	std::vector<std::string> paths;
	BPath path;
	if (!ListPath(&path, false))
		return paths;
	BFile file(path.Path(), B_READ_ONLY);
	off_t size = 0;
	// An empty file, or one over 65536 bytes, counts as no list at all.
	if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK || size <= 0
		|| size > 64 * 1024)
		return paths;
	std::string bytes(static_cast<size_t>(size), '\0');
	if (file.Read(&bytes[0], bytes.size()) != static_cast<ssize_t>(bytes.size()))
		return paths;
	size_t start = 0;
	while (start < bytes.size() && paths.size() < kMaxFiles) {
		size_t end = bytes.find('\n', start);
		// A last line without its line feed still counts; start then lands past the end and the
		// loop stops.
		if (end == std::string::npos)
			end = bytes.size();
		std::string line = bytes.substr(start, end - start);
		start = end + 1;
		if (!line.empty() && line[0] == '/' && line.find('\0') == std::string::npos
			&& std::find(paths.begin(), paths.end(), line) == paths.end())
			paths.push_back(line);
	}
	return paths;
}

status_t RecentFiles::Write(const std::vector<std::string>& paths)
{
	BPath path;
	if (!ListPath(&path, true))
		return B_ENTRY_NOT_FOUND;
	std::string bytes;
	for (const std::string& entry : paths)
		bytes += entry + "\n";
	AtomicFile file(path.Path());
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	file.Write(bytes.data(), bytes.size());
	return file.Commit();
}
