/*
 * Keeps unsaved text on disk in two files. WriteSnapshot puts the whole text in the first through
 * AtomicFile, then StartLog empties the second, to which Append adds the edits that follow. The
 * generation number ties the two together, and Append refuses edits meant for another snapshot
 * than the last. Create picks the names and locks the log; log_fd_ holds that lock until Remove or
 * the destructor closes it or Release hands it over.
 */
#include "RecoveryData.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <AtomicFile.h>
#include <ContentHash.h>

RecoveryData::RecoveryData()
	: log_fd_(-1), generation_(0), has_snapshot_(false), written_(0)
{
}

RecoveryData::~RecoveryData()
{
	if (log_fd_ >= 0)
		close(log_fd_);
}

status_t RecoveryData::Create()
{
	// An open log means that the names are chosen and the lock is held, so later snapshots replace
	// the same file.
	if (log_fd_ >= 0)
		return B_OK;
	std::string folder;
	status_t status = AtomicFile::BackupFolder(&folder);
	if (status != B_OK)
		return status;
	// A clash of names gets a new random name, up to ten times, then B_FILE_EXISTS. Any other
	// failure to open ends the loop at once.
	for (int attempt = 0; attempt < 10 && log_fd_ < 0; attempt++) {
		// Made under another name and locked before it takes its own, so that no start
		// ever sees it unlocked while this instance lives.
		std::string base = folder + "/" + recovery_format::NewName();
		std::string making = base + ".new";
		// O_EXCL turns an existing file into EEXIST instead of sharing it. O_CLOEXEC matters for
		// the lock: a flock belongs to the open file, so a started program that inherited the
		// descriptor would keep it locked after this instance died.
		int fd = open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
		if (fd < 0) {
			if (errno == EEXIST)
				continue;
			return status_from_errno(errno);
		}
		std::string log = base + recovery_format::kLogSuffix;
		// The log's name is looked up first because rename would replace an existing file without
		// a word. The lock is on the open file and not on its name, so it outlasts the rename.
		if (flock(fd, LOCK_EX | LOCK_NB) != 0 || access(log.c_str(), F_OK) == 0
				|| rename(making.c_str(), log.c_str()) != 0) {
			unlink(making.c_str());
			close(fd);
			continue;
		}
		log_fd_ = fd;
		snapshot_ = base;
		log_ = log;
	}
	if (log_fd_ < 0)
		return B_FILE_EXISTS;
	return B_OK;
}

namespace {

status_t WriteAll(int fd, const std::string& bytes)
{
	size_t done = 0;
	// write may take only a part, so the loop goes on from what is done. A result of 0 counts as
	// an error, else the loop could turn forever.
	while (done < bytes.size()) {
		ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return n < 0 ? status_from_errno(errno) : B_IO_ERROR;
		done += static_cast<size_t>(n);
	}
	return B_OK;
}

}  // namespace

status_t RecoveryData::WriteSnapshot(uint64 generation, const UnsavedMeta& meta,
	const std::string& text)
{
	status_t status = Create();
	if (status != B_OK)
		return status;
	ContentHash hash;
	hash.Add(text.data(), text.size());
	std::string header = recovery_format::SnapshotHeader(generation, meta, text.size());
	std::string end = recovery_format::SnapshotEnd(hash.Finish());
	{
		AtomicFile file(snapshot_.c_str());
		status = file.InitCheck();
		if (status == B_OK)
			status = file.Write(header.data(), header.size());
		if (status == B_OK)
			status = file.Write(text.data(), text.size());
		if (status == B_OK)
			status = file.Write(end.data(), end.size());
		if (status == B_OK)
			status = file.Commit();
	}
	if (status != B_OK)
		return status;
	written_ += header.size() + text.size() + end.size();
	return StartLog(generation);
}

namespace {

bool SameFile(const struct stat& st, const DiskStamp& stamp)
{
	// A file replaced by renaming shows another inode, one rewritten in place another time or
	// size. A stamp that is not known matches nothing.
	return stamp.known && static_cast<uint64>(st.st_dev) == stamp.device
		&& static_cast<uint64>(st.st_ino) == stamp.inode && st.st_size == stamp.size
		&& st.st_mtim.tv_sec == stamp.modified_seconds
		&& st.st_mtim.tv_nsec == stamp.modified_nanoseconds;
}

}  // namespace

status_t RecoveryData::WriteSnapshot(uint64 generation, const UnsavedMeta& meta,
	const TextSource& source)
{
	if (source.length < 0)
		return B_BAD_VALUE;
	status_t status = Create();
	if (status != B_OK)
		return status;
	// O_NONBLOCK keeps a pipe at this path from holding up the open; the S_ISREG test below then
	// turns it away.
	int fd = open(source.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return B_BAD_DATA;
	struct stat st;
	off_t end_at = 0;
	status = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, source.stamp) ? B_OK : B_BAD_DATA;
	if (status == B_OK) {
		// For a file of 100 bytes with skip 20 and drop_last, end_at is 99 and the bytes 20 to 98
		// are copied, 79 in all.
		end_at = st.st_size - (source.drop_last ? 1 : 0);
		if (static_cast<off_t>(source.skip) > end_at)
			status = B_BAD_DATA;
	}
	// The header states the length before a byte has been read, so the copy must come to exactly
	// source.length or the snapshot is not committed.
	std::string header = recovery_format::SnapshotHeader(generation, meta,
		static_cast<uint64>(source.length));
	uint64 copied = 0;
	ContentHash hash;
	{
		AtomicFile file(snapshot_.c_str());
		if (status == B_OK)
			status = file.InitCheck();
		if (status == B_OK)
			status = file.Write(header.data(), header.size());
		std::vector<char> buffer(1 << 20);
		bool ended = false;
		for (off_t at = static_cast<off_t>(source.skip); status == B_OK && !ended && at < end_at;) {
			size_t want = std::min<off_t>(end_at - at, static_cast<off_t>(buffer.size()));
			ssize_t got = pread(fd, buffer.data(), want, at);
			if (got < 0 && errno == EINTR)
				continue;
			// Nothing read before end_at means that the file has become shorter since the fstat.
			if (got <= 0) {
				status = B_BAD_DATA;
				break;
			}
			// The text stops at the first NUL, as the view took it.
			const char* nul = static_cast<const char*>(memchr(buffer.data(), '\0', static_cast<size_t>(got)));
			size_t take = nul != nullptr ? static_cast<size_t>(nul - buffer.data()) : static_cast<size_t>(got);
			ended = nul != nullptr;
			hash.Add(buffer.data(), take);
			status = file.Write(buffer.data(), take);
			copied += take;
			at += got;
		}
		// Still the same file, and the text it was: else no snapshot from it.
		struct stat after;
		if (status == B_OK && (copied != static_cast<uint64>(source.length)
				|| fstat(fd, &after) != 0 || !SameFile(after, source.stamp)))
			status = B_BAD_DATA;
		std::string end = recovery_format::SnapshotEnd(hash.Finish());
		if (status == B_OK)
			status = file.Write(end.data(), end.size());
		if (status == B_OK)
			status = file.Commit();
		if (status == B_OK)
			written_ += header.size() + copied + end.size();
	}
	close(fd);
	if (status != B_OK)
		return status;
	return StartLog(generation);
}

status_t RecoveryData::StartLog(uint64 generation)
{
	has_snapshot_ = true;
	generation_ = generation;
	// The old log belongs to the old snapshot, which is gone: its edits are in this one.
	std::string header = recovery_format::LogHeader(generation);
	// A kill before this point leaves the old log beside the new snapshot. Its header names the
	// old generation, so Replay refuses it, provided the caller gives each snapshot a new number.
	// The lseek is needed because ftruncate leaves the write position where it was, and the header
	// would land behind a gap of zero bytes.
	if (ftruncate(log_fd_, 0) != 0 || lseek(log_fd_, 0, SEEK_SET) != 0)
		return status_from_errno(errno);
	status_t status = WriteAll(log_fd_, header);
	if (status == B_OK && fdatasync(log_fd_) != 0)
		status = status_from_errno(errno);
	written_ += header.size();
	return status;
}

status_t RecoveryData::Append(uint64 generation, const std::vector<UnsavedEdit>& edits,
	const UnsavedMeta& meta)
{
	if (!has_snapshot_ || generation != generation_ || log_fd_ < 0)
		return B_BAD_VALUE;
	std::string bytes;
	for (const UnsavedEdit& edit : edits)
		bytes += recovery_format::EditRecord(edit);
	bytes += recovery_format::CaretRecord(meta.caret_start, meta.caret_end);
	bytes += recovery_format::OptionsRecord(meta.options);
	// All records go out as one buffer with a single flush. The caret and options come after the
	// edits, so a replay that reaches the end finishes with the newest ones.
	status_t status = WriteAll(log_fd_, bytes);
	if (status == B_OK && fdatasync(log_fd_) != 0)
		status = status_from_errno(errno);
	written_ += bytes.size();
	return status;
}

void RecoveryData::Remove()
{
	if (!snapshot_.empty())
		unlink(snapshot_.c_str());
	if (!log_.empty())
		unlink(log_.c_str());
	// The lock is let go last, so the files are never without an owner while they are being
	// removed. With the names cleared too, a later WriteSnapshot makes a new pair.
	if (log_fd_ >= 0)
		close(log_fd_);
	log_fd_ = -1;
	snapshot_.clear();
	log_.clear();
	has_snapshot_ = false;
}

void RecoveryData::Release(std::vector<std::string>* paths, int* lock)
{
	paths->clear();
	*lock = log_fd_;
	if (log_fd_ >= 0) {
		paths->push_back(snapshot_);
		paths->push_back(log_);
	}
	// The descriptor is forgotten and not closed: closing it here or in the destructor would drop
	// the lock that the caller has just been given.
	log_fd_ = -1;
	snapshot_.clear();
	log_.clear();
	has_snapshot_ = false;
}
