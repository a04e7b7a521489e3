// AtomicFile: replaces a file's contents all at once, or not at all, and keeps the
// file's identity.
//
// The usual way: the new bytes go to a temporary file in the target's own folder,
// which Commit flushes to disk, gives the old file's owner, group, permission bits and
// extended attributes (ACLs included), and renames over the target. Until then, and
// after any failure (opening, writing, a full disk, flushing, renaming), the target
// keeps its old bytes and the temporary file is removed.
//
// A rename would give the file a new identity where the new file cannot be made just
// like the old one: a file with more than one name (hard links would keep the old
// bytes), a folder that is not writable, an owner or group we cannot give, attributes
// we cannot copy. Such a file is written in place: its old bytes are first copied to a
// backup in the program folder (~/.config/Scrivlet), then the file is rewritten and
// flushed, and the backup is removed. If rewriting fails, the old bytes are put back
// from the backup and the error is returned; if even that fails the backup is kept
// (LastKeptBackup) and B_FILE_NOT_RESTORED returned.
//
// A symbolic link is followed: the file it names is saved and the link stays. A new
// target gets 0666 less the umask.
//
// Each save outside the program folder is recorded there (SaveJournal) before it
// leaves anything on disk, so that after a kill the next start removes its temporary
// file and backup and, when the kill came in the middle of a write in place, puts the
// old bytes back (SaveJournal::Recover).
#pragma once

#include <string>
#include <sys/types.h>

#include <SupportDefs.h>

#include "SaveJournal.h"

class AtomicFile {
public:
	explicit AtomicFile(const char* path);
	// Removes the temporary file unless Commit succeeded.
	~AtomicFile();

	AtomicFile(const AtomicFile&) = delete;
	AtomicFile& operator=(const AtomicFile&) = delete;

	// B_OK once the new contents can be taken. A target that is a folder or another
	// non-regular file is refused (B_IS_A_DIRECTORY, B_NOT_ALLOWED).
	status_t InitCheck() const;

	// Appends to the new contents. The first failure sticks: later calls and Commit
	// return it.
	status_t Write(const void* data, size_t size);

	// Puts the new contents in place. B_OK only when they are on disk under the
	// target's name; otherwise the old contents are there. Only one Commit per object.
	status_t Commit();

	// Scratch files that are written anew each time need not wait for the disk: without
	// durability a replacing Commit skips the fsyncs (the rename is still all or
	// nothing). A write in place is always flushed.
	void SetDurable(bool durable);

	// The file that is replaced (a link's target), NULL when it could not be formed.
	const char* TargetPath() const;

	// True when Commit will write in place (or did) rather than rename.
	bool WritesInPlace() const;

	// The backup that the last failed write in place could not put back, in this
	// process; empty when there is none.
	static std::string LastKeptBackup();

	// Removes the temporary files of saves that were killed before they finished, in
	// `folder` (NULL: the program folder): our names only, and only those that no
	// save still holds. The count removed, or a negative status.
	static int RemoveStaleTemporaries(const char* folder = nullptr);

	// The program folder that holds the backups (~/.config/Scrivlet), made on demand.
	static status_t BackupFolder(std::string* out);

	// Fault injection for tests: every write of a write in place (the new bytes and the
	// restore alike) goes through `hook` (a pwrite) while one is set; NULL resets.
	typedef ssize_t (*WriteHook)(int fd, const void* data, size_t size, off_t offset);
	static void SetInPlaceWriteHook(WriteHook hook);

private:
	void Discard();
	status_t MatchOldFile();
	status_t CommitInPlace();

	std::string target_;
	std::string temp_;
	std::string pending_;  // the new contents, for a write in place
	int fd_;
	status_t status_;
	bool committed_;
	bool durable_ = true;
	bool exists_ = false;
	bool in_place_ = false;
	SaveJournal journal_;
	dev_t old_dev_ = 0;
	ino_t old_ino_ = 0;
	uid_t old_uid_ = 0;
	gid_t old_gid_ = 0;
	mode_t old_mode_ = 0;
};
