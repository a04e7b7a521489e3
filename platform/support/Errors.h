// Status codes of the Be API. Values follow the Be layout (a negative base per kit).
#pragma once

#include <climits>

#define B_GENERAL_ERROR_BASE INT_MIN
#define B_OS_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x1000)
#define B_APP_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x2000)
#define B_INTERFACE_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x3000)
#define B_STORAGE_ERROR_BASE (B_GENERAL_ERROR_BASE + 0x6000)

enum {
	B_OK = 0,
	B_ERROR = -1,

	B_NO_MEMORY = B_GENERAL_ERROR_BASE + 0,
	B_IO_ERROR,
	B_PERMISSION_DENIED,
	B_BAD_INDEX,
	B_BAD_TYPE,
	B_BAD_VALUE,
	B_MISMATCHED_VALUES,
	B_NAME_NOT_FOUND,
	B_NAME_IN_USE,
	B_TIMED_OUT,
	B_INTERRUPTED,
	B_WOULD_BLOCK,
	B_CANCELED,
	B_NO_INIT,
	B_BUSY,
	B_NOT_ALLOWED,
	B_BAD_DATA,
	B_DONT_DO_THAT,

	B_BAD_THREAD_ID = B_OS_ERROR_BASE + 0x300,
	B_BAD_THREAD_STATE,
	B_NO_MORE_THREADS,

	B_BAD_PORT_ID = B_OS_ERROR_BASE + 0x400,

	B_BAD_HANDLER = B_APP_ERROR_BASE + 3,
	B_BAD_REPLY = B_APP_ERROR_BASE + 5,
	B_MESSAGE_TO_SELF,

	B_FILE_ERROR = B_STORAGE_ERROR_BASE + 0,
	B_FILE_NOT_FOUND,
	B_FILE_EXISTS,
	B_ENTRY_NOT_FOUND,
	B_NAME_TOO_LONG,
	B_NOT_A_DIRECTORY,
	B_DIRECTORY_NOT_EMPTY,
	B_DEVICE_FULL,
	B_READ_ONLY_DEVICE,
	B_IS_A_DIRECTORY,
	B_NO_MORE_FDS,
	B_CROSS_DEVICE_LINK,
	B_LINK_LIMIT,
	B_BUSTED_PIPE,
	B_UNSUPPORTED,
	// A file bigger than the editor's text can hold (int32 lengths, or the memory).
	B_FILE_TOO_LARGE,
	// A pipe, device or socket where a file's bytes are expected.
	B_NOT_A_REGULAR_FILE,
	// A write past the process's file size limit (EFBIG).
	B_FILE_SIZE_LIMIT,
	// A write in place failed and the old content could not be put back either; it is
	// kept in a backup copy (AtomicFile::LastKeptBackup names it).
	B_FILE_NOT_RESTORED,
};

// The status that stands for a POSIX errno value (ENOENT -> B_ENTRY_NOT_FOUND, ...).
int status_from_errno(int error);
// A short English text for a status code, for messages shown to the user.
const char* status_string(int status);
