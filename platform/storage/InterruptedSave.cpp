/*
 * Settles a save that was cut short, either by restoring the backup's bytes to the document or by
 * deleting the backup. Both ways end in Forget, which removes the record and closes fd_; after
 * that fd_ is -1 and further calls return B_NO_INIT.
 */
#include "InterruptedSave.h"

#include <cerrno>
#include <new>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AtomicFile.h"
#include "SaveJournalPrivate.h"

using namespace journal_private;

InterruptedSave::~InterruptedSave()
{
	if (fd_ >= 0)
		close(fd_);
}

void InterruptedSave::Forget()
{
	if (fd_ < 0)
		return;
	unlink(record_.c_str());
	close(fd_);
	fd_ = -1;
}

status_t InterruptedSave::Discard()
{
	if (fd_ < 0)
		return B_NO_INIT;
	// The backup goes before the record, so if it can't be removed the record and fd_ remain for
	// another try.
	if (!RemoveOwnFile(backup_))
		return B_IO_ERROR;
	Forget();
	return B_OK;
}

status_t InterruptedSave::PutBack()
{
	if (fd_ < 0)
		return B_NO_INIT;
	int backup = OpenRegular(backup_, O_RDONLY);
	if (backup < 0)
		return status_from_errno(errno);
	struct stat bs;
	if (fstat(backup, &bs) != 0) {
		status_t status = status_from_errno(errno);
		close(backup);
		return status;
	}
	status_t status;
	int doc = OpenRegular(document_, O_RDWR);
	struct stat ds;
	// Device and inode together identify the file, so a different file under the same name fails
	// this test.
	if (doc >= 0 && fstat(doc, &ds) == 0 && ds.st_dev == dev_ && ds.st_ino == ino_) {
		// Still the file that was saved: in place, so it keeps its links and owner.
		status = PutBytesBack(backup, doc, bs.st_size);
	} else {
		// Another file has its name, or none: the old bytes are saved under it anew.
		std::vector<char> bytes;
		status = B_OK;
		try {
			bytes.resize(static_cast<size_t>(bs.st_size));
		} catch (const std::bad_alloc&) {
			status = B_NO_MEMORY;
		}
		for (size_t done = 0; status == B_OK && done < bytes.size();) {
			ssize_t got = pread(backup, bytes.data() + done, bytes.size() - done, done);
			if (got < 0 && errno == EINTR)
				continue;
			// A read of 0 means the backup ended before the size fstat gave, so a partial copy is
			// never written.
			if (got <= 0)
				status = got < 0 ? status_from_errno(errno) : B_IO_ERROR;
			else
				done += got;
		}
		if (status == B_OK) {
			AtomicFile file(document_.c_str());
			status = file.InitCheck();
			if (status == B_OK)
				status = file.Write(bytes.data(), bytes.size());
			if (status == B_OK)
				status = file.Commit();
		}
	}
	if (doc >= 0)
		close(doc);
	close(backup);
	// On failure the backup and the record both stay, so PutBack can be called again.
	if (status != B_OK)
		return status;
	RemoveOwnFile(backup_);
	Forget();
	return B_OK;
}
