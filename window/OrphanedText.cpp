/*
 * Gathers the unsaved texts that ended instances left in the backup folder, and reads or deletes
 * them. Find pairs snapshots with logs by base name and tries each log's flock: a lock already
 * held means its instance still runs, and that text is passed over. An object with a log keeps the
 * lock until Remove or the destructor closes it. Read takes the snapshot and replays the log's
 * edits onto it.
 */
#include "OrphanedText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <AtomicFile.h>

namespace {

// A largest snapshot or log worth reading: the text view's limit and some.
const off_t kLargest = static_cast<off_t>(INT32_MAX) + (64 << 20);

bool ReadWhole(const std::string& path, std::string* out)
{
	// O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO.
	// Type, owner and size are then checked on the descriptor, not the path.
	int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return false;
	struct stat st;
	bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
		&& st.st_size <= kLargest;
	if (ok) {
		try {
			out->assign(static_cast<size_t>(st.st_size), '\0');
		} catch (const std::bad_alloc&) {
			ok = false;
		}
	}
	size_t done = 0;
	while (ok && done < out->size()) {
		ssize_t got = pread(fd, &(*out)[done], out->size() - done, static_cast<off_t>(done));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		done += static_cast<size_t>(got);
	}
	// A file that shrank since fstat gives fewer bytes; the zero filling after them is cut off.
	if (ok)
		out->resize(done);
	close(fd);
	return ok;
}

int64 ModifiedNs(const struct stat& st)
{
	return static_cast<int64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

OrphanedText::~OrphanedText()
{
	if (lock_fd_ >= 0)
		close(lock_fd_);
}

std::vector<std::unique_ptr<OrphanedText>> OrphanedText::Find()
{
	std::vector<std::unique_ptr<OrphanedText>> found;
	std::string folder;
	if (AtomicFile::BackupFolder(&folder) != B_OK)
		return found;
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return found;
	std::map<std::string, std::pair<bool, bool>> names;  // base: snapshot, log
	std::vector<std::string> unfinished;
	while (struct dirent* entry = readdir(dir)) {
		std::string name = entry->d_name, base;
		bool is_log;
		if (recovery_format::ParseName(name, &base, &is_log))
			(is_log ? names[base].second : names[base].first) = true;
		else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0
				&& recovery_format::ParseName(name.substr(0, name.size() - 4), &base, &is_log) && !is_log)
			unfinished.push_back(folder + "/" + name);
	}
	closedir(dir);
	// A log its instance was still making when it ended.
	for (const std::string& path : unfinished) {
		int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
		if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
			unlink(path.c_str());
		if (fd >= 0)
			close(fd);
	}

	for (const auto& name : names) {
		std::unique_ptr<OrphanedText> text(new OrphanedText());
		text->snapshot_ = folder + "/" + name.first;
		text->log_ = text->snapshot_ + recovery_format::kLogSuffix;
		struct stat st;
		if (name.second.second) {
			// Its instance holds the log's lock while it runs.
			text->lock_fd_ = open(text->log_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
			// LOCK_NB fails at once on a held lock instead of waiting. On `continue` the
			// destructor closes the descriptor.
			if (text->lock_fd_ < 0 || fstat(text->lock_fd_, &st) != 0 || !S_ISREG(st.st_mode)
					|| st.st_uid != geteuid() || flock(text->lock_fd_, LOCK_EX | LOCK_NB) != 0)
				continue;
			text->when_ = ModifiedNs(st);
		}
		// An entry has at least one of the two files, so here there is a log and its lock is held.
		if (!name.second.first) {
			// A log whose instance ended before its first snapshot: nothing to take back.
			text->Remove();
			continue;
		}
		if (lstat(text->snapshot_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
			continue;
		// when_ is still 0 without a log; with a log at 250 and a snapshot at 100 it stays 250.
		text->when_ = std::max(text->when_, ModifiedNs(st));
		found.push_back(std::move(text));
	}
	std::sort(found.begin(), found.end(),
		[](const std::unique_ptr<OrphanedText>& a, const std::unique_ptr<OrphanedText>& b) {
			return a->when_ > b->when_;
		});
	return found;
}

bool OrphanedText::Read(std::string* text, UnsavedMeta* meta) const
{
	std::string bytes;
	uint64 generation;
	if (!ReadWhole(snapshot_, &bytes) || !recovery_format::ReadSnapshot(bytes, &generation, meta, text))
		return false;
	// A log that cannot be read is no failure: the snapshot's text stands alone.
	std::string log;
	if (ReadWhole(log_, &log))
		recovery_format::Replay(log, generation, text, meta);
	return true;
}

std::string OrphanedText::File() const
{
	std::string text;
	UnsavedMeta meta;
	std::string bytes;
	uint64 generation;
	if (!ReadWhole(snapshot_, &bytes) || !recovery_format::ReadSnapshot(bytes, &generation, &meta, &text))
		return std::string();
	return meta.file;
}

void OrphanedText::Remove()
{
	// Snapshot first: if the process ends between the two, a lone log remains, which Find deletes,
	// not a snapshot it would offer again. A lock is held until both are gone.
	unlink(snapshot_.c_str());
	unlink(log_.c_str());
	if (lock_fd_ >= 0)
		close(lock_fd_);
	lock_fd_ = -1;
}
