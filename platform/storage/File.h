// BFile: a regular file opened for reading and/or writing.
//
// Reads go through a 64 KiB buffer, so reading a byte at a time costs no system call
// per byte. Writes are not buffered: each Write hands every byte to the kernel before
// it returns and reports a failure as a negative status, so a save can tell failure
// from success. Seek, Position and Write see the buffered position, not the kernel's.
#pragma once

#include <memory>

#include "Node.h"
#include "StorageDefs.h"

class BFile : public BNode {
public:
	BFile();
	BFile(const char* path, uint32 open_mode);
	BFile(const entry_ref* ref, uint32 open_mode);
	BFile(const BEntry* entry, uint32 open_mode);
	~BFile() override;

	// New files get mode 0666 less the umask. A folder gives B_IS_A_DIRECTORY. Opens
	// never block; a mode that reads (B_READ_ONLY, B_READ_WRITE) refuses a pipe, device
	// or socket with B_NOT_A_REGULAR_FILE, and a write-only open of a pipe that nobody
	// reads gives that too.
	status_t SetTo(const char* path, uint32 open_mode);
	status_t SetTo(const entry_ref* ref, uint32 open_mode);
	status_t SetTo(const BEntry* entry, uint32 open_mode);
	status_t InitCheck() const;
	void Unset() override;

	// Bytes read (0 at the end of the file) or a negative status.
	ssize_t Read(void* buffer, size_t size);
	// `size` once every byte is written, else a negative status (B_DEVICE_FULL, ...).
	ssize_t Write(const void* buffer, size_t size);
	// SEEK_SET, SEEK_CUR or SEEK_END; the new position or a negative status.
	off_t Seek(off_t position, uint32 seek_mode);
	off_t Position() const;
	status_t GetSize(off_t* size) const;

	bool IsReadable() const;
	bool IsWritable() const;

	static const size_t kBufferSize = 64 * 1024;

private:
	template <typename Named>
	status_t SetToNamed(const Named* named, uint32 open_mode);
	// Moves the kernel's offset back to the position the caller sees and empties the
	// read buffer, before anything that uses the kernel's offset directly.
	status_t DropBuffer();

	uint32 mode_;
	std::unique_ptr<char[]> buffer_;
	off_t bufferStart_;  // file offset of buffer_[0]; the kernel's is bufferStart_ + buffered_
	size_t buffered_;    // bytes in the buffer
	size_t consumed_;    // bytes of it already handed out
};
