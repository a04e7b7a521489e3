#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PathUtil.h"

namespace {

std::atomic<unsigned> sTempCounter{0};

// A hidden name next to the target, short enough for any file system.
std::string TempName(const std::string& folder, const std::string& leaf, unsigned attempt)
{
	char suffix[64];
	snprintf(suffix, sizeof suffix, ".tmp-%ld-%u-%u", (long)getpid(),
		sTempCounter.fetch_add(1), attempt);
	std::string name = "." + leaf.substr(0, NAME_MAX - 1 - sizeof suffix) + suffix;
	return (folder == "/" ? "" : folder) + "/" + name;
}

}  // namespace

AtomicFile::AtomicFile(const char* path)
	: fd_(-1), status_(B_NO_INIT), committed_(false)
{
	std::string clean;
	status_t status = path ? storage_path::MakeAbsolute(path, false, &clean) : B_BAD_VALUE;
	if (status == B_OK)
		status = storage_path::ResolveLeafLinks(clean, &target_);
	if (status != B_OK) {
		target_.clear();
		status_ = status;
		return;
	}

	struct stat old;
	bool exists = stat(target_.c_str(), &old) == 0;
	if (!exists && errno != ENOENT) {
		status_ = status_from_errno(errno);
		return;
	}
	if (exists && S_ISDIR(old.st_mode)) {
		status_ = B_IS_A_DIRECTORY;
		return;
	}
	// Renaming over a device or a pipe would replace it by a plain file.
	if (exists && !S_ISREG(old.st_mode)) {
		status_ = B_NOT_ALLOWED;
		return;
	}

	std::string folder = storage_path::Parent(target_);
	std::string leaf = target_.substr(storage_path::LeafOffset(target_));
	for (unsigned attempt = 0; attempt < 100; attempt++) {
		temp_ = TempName(folder, leaf, attempt);
		// O_EXCL never opens someone else's file; 0666 lets the kernel apply the umask.
		fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
		if (fd_ >= 0 || errno != EEXIST)
			break;
	}
	if (fd_ < 0) {
		status_ = status_from_errno(errno);
		temp_.clear();
		return;
	}
	if (exists) {
		// Keep the owner where we may (only root may give a file away; failing is fine)
		// and then the permission bits, which chown may have cleared.
		if (fchown(fd_, old.st_uid, old.st_gid) != 0) {
		}
		if (fchmod(fd_, old.st_mode & 07777) != 0) {
			status_ = status_from_errno(errno);
			Discard();
			return;
		}
	}
	status_ = B_OK;
}

AtomicFile::~AtomicFile()
{
	if (!committed_)
		Discard();
}

void AtomicFile::Discard()
{
	if (fd_ >= 0) {
		close(fd_);
		fd_ = -1;
	}
	if (!temp_.empty()) {
		unlink(temp_.c_str());
		temp_.clear();
	}
}

status_t AtomicFile::InitCheck() const
{
	return status_;
}

status_t AtomicFile::Write(const void* data, size_t size)
{
	if (status_ != B_OK)
		return status_;
	if (committed_)
		return B_NOT_ALLOWED;
	if (size == 0)
		return B_OK;
	if (data == nullptr)
		return B_BAD_VALUE;
	const char* in = static_cast<const char*>(data);
	size_t done = 0;
	while (done < size) {
		ssize_t n = write(fd_, in + done, size - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			status_ = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
			Discard();
			return status_;
		}
		done += n;
	}
	return B_OK;
}

status_t AtomicFile::Commit()
{
	if (committed_)
		return B_NOT_ALLOWED;
	if (status_ != B_OK) {
		Discard();
		return status_;
	}
	status_t status = B_OK;
	if (durable_ && fsync(fd_) != 0)
		status = status_from_errno(errno);
	// close() can report a delayed write error (NFS and the like).
	int fd = fd_;
	fd_ = -1;
	if (close(fd) != 0 && status == B_OK)
		status = status_from_errno(errno);
	if (status == B_OK && rename(temp_.c_str(), target_.c_str()) != 0)
		status = status_from_errno(errno);
	if (status != B_OK) {
		status_ = status;
		Discard();
		return status;
	}
	temp_.clear();
	committed_ = true;
	if (!durable_)
		return B_OK;
	// Make the rename itself durable; the new contents are in place either way.
	int dir = open(storage_path::Parent(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir >= 0) {
		fsync(dir);
		close(dir);
	}
	return B_OK;
}

void AtomicFile::SetDurable(bool durable)
{
	durable_ = durable;
}

const char* AtomicFile::TargetPath() const
{
	return target_.empty() ? nullptr : target_.c_str();
}
