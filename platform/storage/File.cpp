#include "File.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

BFile::BFile()
	: mode_(0), bufferStart_(0), buffered_(0), consumed_(0)
{
}

BFile::BFile(const char* path, uint32 open_mode)
	: BFile()
{
	SetTo(path, open_mode);
}

BFile::BFile(const entry_ref* ref, uint32 open_mode)
	: BFile()
{
	SetTo(ref, open_mode);
}

BFile::BFile(const BEntry* entry, uint32 open_mode)
	: BFile()
{
	SetTo(entry, open_mode);
}

BFile::~BFile() = default;

status_t BFile::SetTo(const char* path, uint32 open_mode)
{
	Unset();
	if (path == nullptr) {
		SetFd(-1, B_BAD_VALUE);
		return status_;
	}
	int flags = O_CLOEXEC | O_NOCTTY;
	switch (open_mode & B_ACCESS_MODE_MASK) {
		case B_READ_ONLY: flags |= O_RDONLY; break;
		case B_WRITE_ONLY: flags |= O_WRONLY; break;
		case B_READ_WRITE: flags |= O_RDWR; break;
		default:
			SetFd(-1, B_BAD_VALUE);
			return status_;
	}
	if (open_mode & B_CREATE_FILE)
		flags |= O_CREAT;
	if (open_mode & B_FAIL_IF_EXISTS)
		flags |= O_CREAT | O_EXCL;
	if (open_mode & B_ERASE_FILE)
		flags |= O_TRUNC;
	if (open_mode & B_OPEN_AT_END)
		flags |= O_APPEND;

	// Whatever is read must be a file's bytes: a pipe would block the reader for good
	// (already in open()) and a device has no size. Refuse those before opening them,
	// when the name says so, and again once opened, for what has taken the name since.
	bool reads = (open_mode & B_ACCESS_MODE_MASK) != B_WRITE_ONLY;
	struct stat st;
	if (reads && stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
		SetFd(-1, B_NOT_A_REGULAR_FILE);
		return status_;
	}

	// Opening never waits, not even for a pipe's other end; the descriptor blocks
	// again afterwards, as reads and writes expect.
	int fd;
	do
		fd = open(path, flags | O_NONBLOCK, 0666);
	while (fd < 0 && errno == EINTR);
	if (fd < 0) {
		// A pipe without a reader or a socket (write-only opens).
		SetFd(-1, errno == ENXIO ? B_NOT_A_REGULAR_FILE : status_from_errno(errno));
		return status_;
	}
	status_t status = B_OK;
	if (fstat(fd, &st) != 0)
		status = status_from_errno(errno);
	else if (S_ISDIR(st.st_mode))
		status = B_IS_A_DIRECTORY;
	else if (reads && !S_ISREG(st.st_mode))
		status = B_NOT_A_REGULAR_FILE;
	if (status == B_OK) {
		int fl = fcntl(fd, F_GETFL);
		if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
			status = status_from_errno(errno);
	}
	if (status != B_OK) {
		close(fd);
		SetFd(-1, status);
		return status_;
	}
	mode_ = open_mode;
	SetFd(fd, B_OK);
	return status_;
}

// Opens what a ref or an entry names, once its path has been formed.
template <typename Named>
status_t BFile::SetToNamed(const Named* named, uint32 open_mode)
{
	std::string path;
	status_t status = PathOf(named, &path);
	if (status != B_OK) {
		Unset();
		SetFd(-1, status);
		return status;
	}
	return SetTo(path.c_str(), open_mode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 open_mode)
{
	return SetToNamed(ref, open_mode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 open_mode)
{
	return SetToNamed(entry, open_mode);
}

status_t BFile::InitCheck() const
{
	return BNode::InitCheck();
}

void BFile::Unset()
{
	BNode::Unset();
	mode_ = 0;
	bufferStart_ = 0;
	buffered_ = consumed_ = 0;
}

bool BFile::IsReadable() const
{
	uint32 access = mode_ & B_ACCESS_MODE_MASK;
	return fd_ >= 0 && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const
{
	uint32 access = mode_ & B_ACCESS_MODE_MASK;
	return fd_ >= 0 && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

status_t BFile::DropBuffer()
{
	if (buffered_ > consumed_) {
		if (lseek(fd_, bufferStart_ + (off_t)consumed_, SEEK_SET) < 0)
			return status_from_errno(errno);
	}
	buffered_ = consumed_ = 0;
	return B_OK;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	// The common case of small reads: straight from the buffer, no system call.
	if (size <= buffered_ - consumed_ && buffer != nullptr && size > 0) {
		memcpy(buffer, buffer_.get() + consumed_, size);
		consumed_ += size;
		return size;
	}
	if (fd_ < 0)
		return B_NO_INIT;
	if (!IsReadable())
		return B_NOT_ALLOWED;
	if (size == 0)
		return 0;
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (size > SSIZE_MAX)
		size = SSIZE_MAX;

	char* out = static_cast<char*>(buffer);
	size_t done = 0;
	while (done < size) {
		size_t available = buffered_ - consumed_;
		if (available > 0) {
			size_t n = available < size - done ? available : size - done;
			memcpy(out + done, buffer_.get() + consumed_, n);
			consumed_ += n;
			done += n;
			continue;
		}
		// The buffer is used up; the kernel's offset is the caller's position.
		off_t next = buffered_ > 0 ? bufferStart_ + (off_t)buffered_ : -1;
		buffered_ = consumed_ = 0;
		ssize_t got;
		if (size - done >= kBufferSize) {
			// Large reads go straight into the caller's memory.
			do
				got = read(fd_, out + done, size - done);
			while (got < 0 && errno == EINTR);
			if (got > 0)
				done += got;
		} else {
			if (!buffer_)
				buffer_.reset(new char[kBufferSize]);
			if (next < 0)
				next = lseek(fd_, 0, SEEK_CUR);
			do
				got = read(fd_, buffer_.get(), kBufferSize);
			while (got < 0 && errno == EINTR);
			if (got > 0) {
				bufferStart_ = next;
				buffered_ = got;
			}
		}
		if (got == 0)
			break;
		if (got < 0) {
			if (done > 0)
				break;
			return status_from_errno(errno);
		}
	}
	return done;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (fd_ < 0)
		return B_NO_INIT;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (size == 0)
		return 0;
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (size > SSIZE_MAX)
		return B_BAD_VALUE;
	status_t status = DropBuffer();
	if (status != B_OK)
		return status;

	const char* in = static_cast<const char*>(buffer);
	size_t done = 0;
	while (done < size) {
		ssize_t n = write(fd_, in + done, size - done);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return status_from_errno(errno);
		}
		if (n == 0)
			return B_IO_ERROR;
		done += n;
	}
	return done;
}

off_t BFile::Seek(off_t position, uint32 seek_mode)
{
	if (fd_ < 0)
		return B_NO_INIT;
	off_t target;
	switch (seek_mode) {
		case SEEK_SET:
			target = position;
			break;
		case SEEK_CUR: {
			off_t current = Position();
			if (current < 0)
				return current;
			target = current + position;
			break;
		}
		case SEEK_END: {
			off_t size;
			status_t status = GetSize(&size);
			if (status != B_OK)
				return status;
			target = size + position;
			break;
		}
		default:
			return B_BAD_VALUE;
	}
	if (target < 0)
		return B_BAD_VALUE;
	// Within the buffer: just move the read mark.
	if (buffered_ > 0 && bufferStart_ >= 0 && target >= bufferStart_
			&& target <= bufferStart_ + (off_t)buffered_) {
		consumed_ = target - bufferStart_;
		return target;
	}
	buffered_ = consumed_ = 0;
	off_t result = lseek(fd_, target, SEEK_SET);
	if (result < 0)
		return status_from_errno(errno);
	return result;
}

off_t BFile::Position() const
{
	if (fd_ < 0)
		return B_NO_INIT;
	if (buffered_ > 0)
		return bufferStart_ + (off_t)consumed_;
	off_t result = lseek(fd_, 0, SEEK_CUR);
	if (result < 0)
		return status_from_errno(errno);
	return result;
}

status_t BFile::GetSize(off_t* size) const
{
	// Writes bypass the buffer, so the kernel's size is always current.
	return BNode::GetSize(size);
}
