#include "RecoveryData.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <AtomicFile.h>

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
	if (log_fd_ >= 0)
		return B_OK;
	std::string folder;
	status_t status = AtomicFile::BackupFolder(&folder);
	if (status != B_OK)
		return status;
	for (int attempt = 0; attempt < 10 && log_fd_ < 0; attempt++) {
		// Made under another name and locked before it takes its own, so that no start
		// ever sees it unlocked while this instance lives.
		std::string base = folder + "/" + recovery_format::NewName();
		std::string making = base + ".new";
		int fd = open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
		if (fd < 0) {
			if (errno == EEXIST)
				continue;
			return status_from_errno(errno);
		}
		std::string log = base + recovery_format::kLogSuffix;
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
	std::string bytes = recovery_format::Snapshot(generation, meta, text);
	{
		AtomicFile file(snapshot_.c_str());
		status = file.InitCheck();
		if (status == B_OK)
			status = file.Write(bytes.data(), bytes.size());
		if (status == B_OK)
			status = file.Commit();
	}
	if (status != B_OK)
		return status;
	written_ += bytes.size();
	has_snapshot_ = true;
	generation_ = generation;
	// The old log belongs to the old snapshot, which is gone: its edits are in this one.
	std::string header = recovery_format::LogHeader(generation);
	if (ftruncate(log_fd_, 0) != 0 || lseek(log_fd_, 0, SEEK_SET) != 0)
		return status_from_errno(errno);
	status = WriteAll(log_fd_, header);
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
	log_fd_ = -1;
	snapshot_.clear();
	log_.clear();
	has_snapshot_ = false;
}
