// AtomicFile: replaces a file's contents all at once, or not at all.
//
// The new bytes go to a temporary file in the target's own folder, which Commit
// flushes to disk and renames over the target. Until then, and after any failure
// (opening, writing, a full disk, flushing, renaming), the target keeps its old bytes
// and the temporary file is removed. A symbolic link is followed: the file it names is
// replaced and the link stays. The new file keeps the old one's permission bits; a new
// target gets 0666 less the umask.
#pragma once

#include <string>

#include <SupportDefs.h>

class AtomicFile {
public:
	explicit AtomicFile(const char* path);
	// Removes the temporary file unless Commit succeeded.
	~AtomicFile();

	AtomicFile(const AtomicFile&) = delete;
	AtomicFile& operator=(const AtomicFile&) = delete;

	// B_OK once the temporary file is open. A target that is a folder or another
	// non-regular file is refused (B_IS_A_DIRECTORY, B_NOT_ALLOWED).
	status_t InitCheck() const;

	// Appends to the new contents. The first failure sticks: later calls and Commit
	// return it.
	status_t Write(const void* data, size_t size);

	// Puts the new contents in place. B_OK only when they are on disk under the
	// target's name; otherwise the old file is untouched. Only one Commit per object.
	status_t Commit();

	// Scratch files that are written anew each time need not wait for the disk: without
	// durability Commit skips the fsyncs (the rename is still all or nothing).
	void SetDurable(bool durable);

	// The file that is replaced (a link's target), NULL when it could not be formed.
	const char* TargetPath() const;

private:
	void Discard();

	std::string target_;
	std::string temp_;
	int fd_;
	status_t status_;
	bool committed_;
	bool durable_ = true;
};
