#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <set>
#include <sys/file.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "ContentHash.h"
#include "FindDirectory.h"
#include "Path.h"
#include "PathUtil.h"

namespace {

// The program's own folder inside the user settings folder.
const char kProgramFolderName[] = "Scrivlet";
const char kTempMark[] = ".tmp-";

std::atomic<unsigned> sTempCounter{0};
std::atomic<AtomicFile::WriteHook> sWriteHook{nullptr};
std::mutex sKeptLock;
std::string sLastKept;

// A hidden name next to the target, short enough for any file system:
// ".<leaf>.tmp-<pid>-<counter>-<attempt>".
std::string TempName(const std::string& folder, const std::string& leaf, unsigned attempt)
{
	char suffix[64];
	snprintf(suffix, sizeof suffix, "%s%ld-%u-%u", kTempMark, (long)getpid(),
		sTempCounter.fetch_add(1), attempt);
	std::string name = "." + leaf.substr(0, NAME_MAX - 1 - sizeof suffix) + suffix;
	return (folder == "/" ? "" : folder) + "/" + name;
}

// Whether `name` has the form TempName gives.
bool IsTempName(const char* name)
{
	if (name[0] != '.')
		return false;
	const char* mark = nullptr;
	for (const char* p = strstr(name + 1, kTempMark); p != nullptr; p = strstr(p + 1, kTempMark))
		mark = p;
	if (mark == nullptr || mark == name + 1)
		return false;
	const char* p = mark + strlen(kTempMark);
	for (int number = 0; number < 3; number++) {
		if (*p < '0' || *p > '9')
			return false;
		while (*p >= '0' && *p <= '9')
			p++;
		if (number < 2 && *p++ != '-')
			return false;
	}
	return *p == '\0';
}

// Whether a new entry may be made in `folder` and renamed over an old one. Root passes
// access() whatever the mode says, so for root the mode's write bits decide: a folder
// made read-only keeps its entries.
bool FolderWritable(const std::string& folder)
{
	if (access(folder.c_str(), W_OK | X_OK) != 0)
		return false;
	if (geteuid() != 0)
		return true;
	struct stat st;
	return stat(folder.c_str(), &st) == 0 && (st.st_mode & 0222) != 0;
}

status_t WriteAllAt(int fd, const char* data, size_t size, off_t offset, bool hooked)
{
	AtomicFile::WriteHook hook = hooked ? sWriteHook.load() : nullptr;
	while (size > 0) {
		ssize_t n = hook ? hook(fd, data, size, offset) : pwrite(fd, data, size, offset);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return status_from_errno(errno);
		if (n == 0)
			return B_IO_ERROR;
		data += n;
		size -= n;
		offset += n;
	}
	return B_OK;
}

// Copies the first `size` bytes of `from` to the start of `to`, and hashes them when
// asked to.
status_t CopyAll(int from, int to, off_t size, bool hooked, ContentHash* hash = nullptr)
{
	std::vector<char> buffer(64 * 1024);
	off_t done = 0;
	while (done < size) {
		size_t want = size - done < (off_t)buffer.size() ? size - done : buffer.size();
		ssize_t got = pread(from, buffer.data(), want, done);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return status_from_errno(errno);
		if (got == 0)
			return B_IO_ERROR;  // shorter than it was a moment ago
		status_t status = WriteAllAt(to, buffer.data(), got, done, hooked);
		if (status != B_OK)
			return status;
		if (hash != nullptr)
			hash->Add(buffer.data(), got);
		done += got;
	}
	return B_OK;
}

// Large pieces go through a pipe (vmsplice, then splice): the kernel's page cache takes
// them about as fast as `cp` copies a file, where write() from the program's memory
// can be several times slower (in a virtual machine above all). The pages are given
// back before it returns, so the caller may change the bytes then.
const size_t kSpliceFrom = 1 << 20;

// Writes what it can of `data` to `fd` that way: *done says how much is there. B_OK
// also when splicing is not to be had (the rest is then for write()), else the error.
status_t SpliceAll(int fd, const char* data, size_t size, size_t* done)
{
	*done = 0;
	int pipe_fds[2];
	if (pipe2(pipe_fds, O_CLOEXEC) != 0)
		return B_OK;
	fcntl(pipe_fds[1], F_SETPIPE_SZ, 1 << 20);
	status_t status = B_OK;
	while (*done < size && status == B_OK) {
		size_t want = size - *done < (1u << 20) ? size - *done : (1u << 20);
		struct iovec piece = {const_cast<char*>(data + *done), want};
		ssize_t in = vmsplice(pipe_fds[1], &piece, 1, 0);
		if (in < 0 && errno == EINTR)
			continue;
		if (in <= 0)
			break;  // write() takes over from here
		ssize_t out = 0;
		while (out < in) {
			ssize_t n = splice(pipe_fds[0], nullptr, fd, nullptr, in - out, SPLICE_F_MOVE);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0) {
				status = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
				break;
			}
			out += n;
		}
		*done += static_cast<size_t>(out);
	}
	close(pipe_fds[0]);
	close(pipe_fds[1]);
	return status;
}

status_t Flush(int fd)
{
	while (fsync(fd) != 0) {
		if (errno != EINTR)
			return status_from_errno(errno);
	}
	return B_OK;
}

// The names of a file's extended attributes; false when they cannot be listed.
// No support for them at all counts as none.
bool ListAttributes(const char* path, int fd, std::vector<std::string>* out)
{
	out->clear();
	for (int attempt = 0; attempt < 5; attempt++) {
		ssize_t size = path ? listxattr(path, nullptr, 0) : flistxattr(fd, nullptr, 0);
		if (size < 0)
			return errno == ENOTSUP;
		std::vector<char> names(size + 1);
		ssize_t got = path ? listxattr(path, names.data(), size) : flistxattr(fd, names.data(), size);
		if (got < 0 && errno == ERANGE)
			continue;  // attributes were added meanwhile
		if (got < 0)
			return false;
		for (ssize_t i = 0; i < got; i += strlen(&names[i]) + 1)
			out->push_back(&names[i]);
		return true;
	}
	return false;
}

bool GetAttribute(const char* path, const std::string& name, std::string* value)
{
	for (int attempt = 0; attempt < 5; attempt++) {
		ssize_t size = getxattr(path, name.c_str(), nullptr, 0);
		if (size < 0)
			return false;
		value->assign(size, '\0');
		ssize_t got = getxattr(path, name.c_str(), &(*value)[0], size);
		if (got < 0 && errno == ERANGE)
			continue;
		if (got < 0)
			return false;
		value->resize(got);
		return true;
	}
	return false;
}

// Whether `folder` is the program folder, whose temporaries every start removes anyway.
bool IsProgramFolder(const struct stat& folder)
{
	std::string program;
	struct stat st;
	return AtomicFile::BackupFolder(&program) == B_OK && stat(program.c_str(), &st) == 0
		&& st.st_dev == folder.st_dev && st.st_ino == folder.st_ino;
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
	exists_ = stat(target_.c_str(), &old) == 0;
	if (!exists_ && errno != ENOENT) {
		status_ = status_from_errno(errno);
		return;
	}
	if (exists_ && S_ISDIR(old.st_mode)) {
		status_ = B_IS_A_DIRECTORY;
		return;
	}
	// Renaming over a device or a pipe would replace it by a plain file.
	if (exists_ && !S_ISREG(old.st_mode)) {
		status_ = B_NOT_ALLOWED;
		return;
	}
	if (exists_) {
		old_dev_ = old.st_dev;
		old_ino_ = old.st_ino;
		old_uid_ = old.st_uid;
		old_gid_ = old.st_gid;
		old_mode_ = old.st_mode & 07777;
	}

	std::string folder = storage_path::Parent(target_);
	// Another name for the same file would keep the old bytes, and a folder that may
	// not change must keep its entries: write such a file in place.
	if (exists_ && (old.st_nlink != 1 || !FolderWritable(folder))) {
		in_place_ = true;
		status_ = B_OK;
		return;
	}

	// The temporary file is recorded before it is made, so that a kill cannot leave it
	// where nobody looks. Without a record the save still goes on.
	struct stat where;
	bool recorded = stat(folder.c_str(), &where) == 0 && !IsProgramFolder(where)
		&& journal_.Begin(target_) == B_OK;
	std::string leaf = target_.substr(storage_path::LeafOffset(target_));
	for (unsigned attempt = 0; attempt < 100; attempt++) {
		temp_ = TempName(folder, leaf, attempt);
		if (recorded && journal_.AddTemporary(temp_, where.st_dev, where.st_ino) != B_OK) {
			journal_.End();
			recorded = false;
		}
		// O_EXCL never opens someone else's file; 0666 lets the kernel apply the umask.
		fd_ = open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
		if (fd_ >= 0 || errno != EEXIST)
			break;
	}
	if (fd_ < 0) {
		int error = errno;
		temp_.clear();
		journal_.End();
		if (exists_) {
			in_place_ = true;
			status_ = B_OK;
		} else {
			status_ = status_from_errno(error);
		}
		return;
	}
	// The lock says the temporary file is in use (RemoveStaleTemporaries leaves it).
	flock(fd_, LOCK_EX | LOCK_NB);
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
	journal_.End();
	pending_.clear();
	pending_.shrink_to_fit();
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
	if (in_place_) {
		try {
			pending_.append(in, size);
		} catch (const std::bad_alloc&) {
			status_ = B_NO_MEMORY;
			Discard();
			return status_;
		}
		return B_OK;
	}
	size_t done = 0;
	status_t status = size >= kSpliceFrom ? SpliceAll(fd_, in, size, &done) : B_OK;
	while (status == B_OK && done < size) {
		ssize_t n = write(fd_, in + done, size - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			status = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
		else
			done += n;
	}
	if (status != B_OK) {
		status_ = status;
		Discard();
	}
	return status;
}

// Gives the temporary file the old one's owner, group, extended attributes (ACLs
// among them) and permission bits, and checks that it got them all. Done once the
// bytes are written: a write clears the set-user-ID and set-group-ID bits.
status_t AtomicFile::MatchOldFile()
{
	// Once it is someone else's, the record must say which file it is, for the next
	// start to know it for ours.
	struct stat made;
	if (journal_.Active() && (fstat(fd_, &made) != 0 || journal_.AddMade(temp_, made) != B_OK))
		journal_.End();
	// Only root may give a file away, and a group member only to its own groups;
	// whether it worked is checked below.
	if (fchown(fd_, old_uid_, old_gid_) != 0) {
	}

	std::vector<std::string> old_names, new_names;
	if (!ListAttributes(target_.c_str(), -1, &old_names) || !ListAttributes(nullptr, fd_, &new_names))
		return B_NOT_ALLOWED;
	std::set<std::string> keep(old_names.begin(), old_names.end());
	// What the new file got from the folder (a default ACL, a label) and the old lacks.
	for (const std::string& name : new_names) {
		if (keep.count(name) == 0 && fremovexattr(fd_, name.c_str()) != 0)
			return B_NOT_ALLOWED;
	}
	for (const std::string& name : old_names) {
		std::string value;
		if (!GetAttribute(target_.c_str(), name, &value))
			return B_NOT_ALLOWED;
		if (fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) != 0)
			return B_NOT_ALLOWED;
	}

	if (fchmod(fd_, old_mode_) != 0)
		return status_from_errno(errno);
	struct stat st;
	if (fstat(fd_, &st) != 0)
		return status_from_errno(errno);
	if (st.st_uid != old_uid_ || st.st_gid != old_gid_ || (st.st_mode & 07777) != old_mode_)
		return B_NOT_ALLOWED;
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

	if (!in_place_ && exists_ && MatchOldFile() != B_OK) {
		// The new file cannot be made just like the old one: take its bytes back and
		// write the old file in place instead.
		struct stat st;
		status_t status = fstat(fd_, &st) == 0 ? B_OK : status_from_errno(errno);
		if (status == B_OK) {
			try {
				pending_.assign(st.st_size, '\0');
			} catch (const std::bad_alloc&) {
				status = B_NO_MEMORY;
			}
		}
		for (off_t done = 0; status == B_OK && done < st.st_size;) {
			ssize_t got = pread(fd_, &pending_[done], st.st_size - done, done);
			if (got < 0 && errno == EINTR)
				continue;
			if (got <= 0)
				status = got < 0 ? status_from_errno(errno) : B_IO_ERROR;
			else
				done += got;
		}
		std::string bytes;
		bytes.swap(pending_);
		Discard();
		if (status != B_OK) {
			status_ = status;
			return status;
		}
		pending_.swap(bytes);
		in_place_ = true;
	}

	if (in_place_) {
		status_t status = CommitInPlace();
		pending_.clear();
		pending_.shrink_to_fit();
		if (status != B_OK) {
			status_ = status;
			return status;
		}
		committed_ = true;
		return B_OK;
	}

	status_t status = B_OK;
	if (durable_)
		status = Flush(fd_);
	// close() can report a delayed write error (NFS and the like). A second descriptor
	// keeps the lock that marks the file in use until it has its new name.
	int lock = dup(fd_);
	int fd = fd_;
	fd_ = -1;
	if (close(fd) != 0 && status == B_OK)
		status = status_from_errno(errno);
	if (status == B_OK && rename(temp_.c_str(), target_.c_str()) != 0)
		status = status_from_errno(errno);
	if (lock >= 0)
		close(lock);
	if (status != B_OK) {
		status_ = status;
		Discard();
		return status;
	}
	temp_.clear();
	journal_.End();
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

// The old bytes go to a backup first, so that they survive whatever happens to the
// file while it is rewritten, and come back from it when the rewrite fails.
status_t AtomicFile::CommitInPlace()
{
	int fd = open(target_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return errno == ELOOP ? B_NOT_ALLOWED : status_from_errno(errno);
	struct stat st;
	status_t status = fstat(fd, &st) == 0 ? B_OK : status_from_errno(errno);
	// Only the file that was there when the save began.
	if (status == B_OK && (!S_ISREG(st.st_mode) || st.st_dev != old_dev_ || st.st_ino != old_ino_))
		status = B_NOT_ALLOWED;
	if (status == B_OK) {
		int flags = fcntl(fd, F_GETFL);
		if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
			status = status_from_errno(errno);
	}
	std::string folder;
	if (status == B_OK)
		status = BackupFolder(&folder);
	if (status != B_OK) {
		close(fd);
		return status;
	}

	// The record comes first: the next start must know of the backup before it exists,
	// and of the new bytes before any of them reach the file.
	if (status == B_OK)
		status = journal_.Begin(target_);
	if (status == B_OK)
		status = journal_.AddIdentity(st);
	if (status != B_OK) {
		journal_.End();
		close(fd);
		return status;
	}

	std::string leaf = target_.substr(storage_path::LeafOffset(target_));
	std::string backup;
	int saved = -1;
	for (unsigned attempt = 0; attempt < 100 && saved < 0; attempt++) {
		char suffix[64];
		snprintf(suffix, sizeof suffix, ".backup-%ld-%u", (long)getpid(), sTempCounter.fetch_add(1));
		backup = folder + "/" + leaf.substr(0, NAME_MAX - sizeof suffix) + suffix;
		status = journal_.AddBackup(backup);
		if (status != B_OK)
			break;
		// The old bytes may be private: only the user reads the backup.
		saved = open(backup.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
		if (saved < 0 && errno != EEXIST)
			break;
	}
	if (saved < 0) {
		if (status == B_OK)
			status = status_from_errno(errno);
		journal_.End();
		close(fd);
		return status;
	}
	off_t old_size = st.st_size;
	ContentHash old_hash;
	status = CopyAll(fd, saved, old_size, false, &old_hash);
	if (status == B_OK)
		status = Flush(saved);
	if (status == B_OK)
		status = journal_.WillWrite(old_size, old_hash.Finish(), pending_.data(), pending_.size());
	if (status != B_OK) {
		// Nothing has touched the file yet.
		close(saved);
		unlink(backup.c_str());
		journal_.End();
		close(fd);
		return status;
	}

	status = WriteAllAt(fd, pending_.data(), pending_.size(), 0, true);
	if (status == B_OK && ftruncate(fd, pending_.size()) != 0)
		status = status_from_errno(errno);
	if (status == B_OK)
		status = Flush(fd);
	if (status == B_OK) {
		close(fd);
		close(saved);
		unlink(backup.c_str());
		journal_.End();
		return B_OK;
	}

	// Put the old bytes back.
	status_t restored = CopyAll(saved, fd, old_size, true);
	if (restored == B_OK && ftruncate(fd, old_size) != 0)
		restored = status_from_errno(errno);
	if (restored == B_OK)
		restored = Flush(fd);
	close(fd);
	close(saved);
	if (restored == B_OK) {
		unlink(backup.c_str());
		journal_.End();
		return status;
	}
	// The backup holds the only whole copy: its record stays for the next start.
	journal_.Keep();
	std::lock_guard<std::mutex> hold(sKeptLock);
	sLastKept = backup;
	return B_FILE_NOT_RESTORED;
}

void AtomicFile::SetDurable(bool durable)
{
	durable_ = durable;
}

const char* AtomicFile::TargetPath() const
{
	return target_.empty() ? nullptr : target_.c_str();
}

bool AtomicFile::WritesInPlace() const
{
	return in_place_;
}

std::string AtomicFile::LastKeptBackup()
{
	std::lock_guard<std::mutex> hold(sKeptLock);
	return sLastKept;
}

void AtomicFile::SetInPlaceWriteHook(WriteHook hook)
{
	sWriteHook.store(hook);
}

status_t AtomicFile::BackupFolder(std::string* out)
{
	BPath path;
	status_t status = find_directory(B_USER_SETTINGS_DIRECTORY, &path, true);
	if (status == B_OK)
		status = path.Append(kProgramFolderName);
	if (status != B_OK)
		return status;
	if (mkdir(path.Path(), 0700) != 0 && errno != EEXIST)
		return status_from_errno(errno);
	*out = path.Path();
	return B_OK;
}

int AtomicFile::RemoveStaleTemporaries(const char* folder)
{
	std::string where;
	if (folder != nullptr) {
		where = folder;
	} else {
		BPath path;
		status_t status = find_directory(B_USER_SETTINGS_DIRECTORY, &path, false);
		if (status == B_OK)
			status = path.Append(kProgramFolderName);
		if (status != B_OK)
			return status;
		where = path.Path();
	}
	DIR* dir = opendir(where.c_str());
	if (dir == nullptr)
		return errno == ENOENT ? 0 : status_from_errno(errno);
	int removed = 0;
	int dfd = dirfd(dir);
	while (struct dirent* entry = readdir(dir)) {
		if (!IsTempName(entry->d_name))
			continue;
		int fd = openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
		if (fd < 0)
			continue;
		struct stat st;
		// Ours, and held by no save that is still going on.
		if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
				&& flock(fd, LOCK_EX | LOCK_NB) == 0 && unlinkat(dfd, entry->d_name, 0) == 0)
			removed++;
		close(fd);
	}
	closedir(dir);
	return removed;
}
