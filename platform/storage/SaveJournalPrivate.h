// What SaveJournal and InterruptedSave share (not part of the Be API).
#pragma once

#include <string>
#include <sys/types.h>

#include <SupportDefs.h>

namespace journal_private {

// Removes `path` if it is a regular file of ours (never what a link names). True when
// it is gone or was never ours to remove; false on an error that may pass.
bool RemoveOwnFile(const std::string& path);

// Writes the first `size` bytes of `from` over the start of `to`, cuts `to` there and
// flushes it.
status_t PutBytesBack(int from, int to, off_t size);

// Opens a file for reading without following a link at its leaf and without waiting
// (a pipe); -1 (errno set) for anything but a regular file.
int OpenRegular(const std::string& path, int flags);

}  // namespace journal_private
