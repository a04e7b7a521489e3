/*
 * Opens a path once and then answers questions about size and permissions from that descriptor, so
 * the answers stay with the opened node even if its name later goes to another one. The
 * constructors turn an entry, a ref or a plain path into one OpenPath call, which stores the
 * descriptor and its status together through SetFd.
 */
#include "Node.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Entry.h"
#include "Path.h"

BNode::BNode()
	: fd_(-1), status_(B_NO_INIT)
{
}

BNode::BNode(const char* path)
	: fd_(-1), status_(B_NO_INIT)
{
	OpenPath(path);
}

BNode::BNode(const entry_ref* ref)
	: fd_(-1), status_(B_NO_INIT)
{
	std::string path;
	status_t status = PathOf(ref, &path);
	if (status == B_OK)
		OpenPath(path.c_str());
	else
		status_ = status;
}

BNode::BNode(const BEntry* entry)
	: fd_(-1), status_(B_NO_INIT)
{
	std::string path;
	status_t status = PathOf(entry, &path);
	if (status == B_OK)
		OpenPath(path.c_str());
	else
		status_ = status;
}

BNode::~BNode()
{
	if (fd_ >= 0)
		close(fd_);
}

status_t BNode::InitCheck() const
{
	return status_;
}

void BNode::Unset()
{
	SetFd(-1, B_NO_INIT);
}

void BNode::SetFd(int fd, status_t status)
{
	// The old descriptor is closed before the new one is stored, so `fd` must not be the one
	// already held.
	if (fd_ >= 0)
		close(fd_);
	fd_ = fd;
	status_ = status;
}

status_t BNode::OpenPath(const char* path)
{
	if (path == nullptr) {
		SetFd(-1, B_BAD_VALUE);
		return status_;
	}
	// A node is only asked about, never read: opening a pipe must not wait for a writer.
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	// A node need not be readable to be asked about its size or permissions.
	if (fd < 0 && errno == EACCES)
		fd = open(path, O_PATH | O_CLOEXEC);
	// The errno is turned into a status before SetFd runs, whose close could overwrite it.
	SetFd(fd, fd < 0 ? status_from_errno(errno) : B_OK);
	return status_;
}

status_t BNode::Stat(struct stat* st) const
{
	// After a failed open this gives B_NO_INIT, while InitCheck keeps the open's own error.
	if (fd_ < 0)
		return B_NO_INIT;
	return fstat(fd_, st) == 0 ? B_OK : status_from_errno(errno);
}

status_t BNode::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	struct stat st;
	status_t status = Stat(&st);
	if (status == B_OK)
		*size = st.st_size;
	return status;
}

status_t BNode::GetPermissions(mode_t* permissions) const
{
	if (permissions == nullptr)
		return B_BAD_VALUE;
	struct stat st;
	// st_mode also carries the file type: 0100644 is reported as 0644.
	status_t status = Stat(&st);
	if (status == B_OK)
		*permissions = st.st_mode & 07777;
	return status;
}

status_t BNode::PathOf(const BEntry* entry, std::string* out)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	BPath path;
	status_t status = entry->GetPath(&path);
	if (status != B_OK)
		return status;
	*out = path.Path();
	return B_OK;
}

status_t BNode::PathOf(const entry_ref* ref, std::string* out)
{
	if (ref == nullptr || ref->path()[0] == '\0')
		return B_BAD_VALUE;
	*out = ref->path();
	return B_OK;
}
