/*
 * Turns POSIX errno values into the program's status codes, and those codes into short English
 * text for the user. The two functions are stateless lookups meant to be chained: EDQUOT becomes
 * B_DEVICE_FULL, which reads "No space left on device". Several errno values share one status, so
 * the original errno cannot be recovered afterwards.
 */
#include "Errors.h"

#include <cerrno>
#include <cstring>

// Takes the positive errno value itself, saved before another call can overwrite it. Zero gives
// B_OK; a value without a case, such as ENOTSUP, gives plain B_ERROR, so a new status needs its
// case here as well as its text below.
int status_from_errno(int error)
{
	switch (error) {
		case 0: return B_OK;
		case ENOMEM: return B_NO_MEMORY;
		case EIO: return B_IO_ERROR;
		case EACCES:
		case EPERM: return B_PERMISSION_DENIED;
		case EINVAL: return B_BAD_VALUE;
		case EEXIST: return B_FILE_EXISTS;
		case ENOENT: return B_ENTRY_NOT_FOUND;
		case ENAMETOOLONG: return B_NAME_TOO_LONG;
		case ENOTDIR: return B_NOT_A_DIRECTORY;
		case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
		case ENOSPC:
		case EDQUOT: return B_DEVICE_FULL;
		case EROFS: return B_READ_ONLY_DEVICE;
		case EISDIR: return B_IS_A_DIRECTORY;
		case EMFILE:
		case ENFILE: return B_NO_MORE_FDS;
		case EXDEV: return B_CROSS_DEVICE_LINK;
		case ELOOP: return B_LINK_LIMIT;
		case EPIPE: return B_BUSTED_PIPE;
		case EINTR: return B_INTERRUPTED;
		// On Linux EWOULDBLOCK is the same number, so it is covered here and a case of its own
		// would not compile.
		case EAGAIN: return B_WOULD_BLOCK;
		case EBUSY: return B_BUSY;
		case ETIMEDOUT: return B_TIMED_OUT;
		case EBADF: return B_FILE_ERROR;
		case EFBIG: return B_FILE_SIZE_LIMIT;
		default: return B_ERROR;
	}
}

// Returns string literals: they stay valid for the whole run and must not be freed or changed.
// B_ERROR and codes with no case, such as B_BAD_INDEX, get the default text, so the result is not
// NULL.
const char* status_string(int status)
{
	switch (status) {
		case B_OK: return "No error";
		case B_NO_MEMORY: return "Out of memory";
		case B_IO_ERROR: return "Input/output error";
		case B_PERMISSION_DENIED: return "Permission denied";
		case B_BAD_VALUE: return "Invalid argument";
		case B_NAME_NOT_FOUND: return "Name not found";
		case B_TIMED_OUT: return "Timed out";
		case B_INTERRUPTED: return "Interrupted";
		case B_WOULD_BLOCK: return "Operation would block";
		case B_NO_INIT: return "Not initialised";
		case B_BUSY: return "Device or resource busy";
		case B_NOT_ALLOWED: return "Operation not allowed";
		case B_BAD_THREAD_ID: return "No such thread";
		case B_NO_MORE_THREADS: return "No more threads";
		case B_FILE_ERROR: return "File error";
		case B_FILE_EXISTS: return "File exists";
		case B_ENTRY_NOT_FOUND: return "No such file or directory";
		case B_NAME_TOO_LONG: return "File name too long";
		case B_NOT_A_DIRECTORY: return "Not a directory";
		case B_DIRECTORY_NOT_EMPTY: return "Directory not empty";
		case B_DEVICE_FULL: return "No space left on device";
		case B_READ_ONLY_DEVICE: return "Read-only file system";
		case B_IS_A_DIRECTORY: return "Is a directory";
		case B_NO_MORE_FDS: return "Too many open files";
		case B_CROSS_DEVICE_LINK: return "Cross-device link";
		case B_LINK_LIMIT: return "Too many symbolic links";
		case B_BUSTED_PIPE: return "Broken pipe";
		case B_UNSUPPORTED: return "Not supported";
		case B_FILE_TOO_LARGE: return "The file is too large for the editor";
		case B_NOT_A_REGULAR_FILE: return "Not a regular file";
		case B_FILE_SIZE_LIMIT: return "File size limit exceeded";
		case B_FILE_NOT_RESTORED:
			return "The file could not be written, nor put back as it was; its old content "
				"is kept in a backup copy";
		default: return "General error";
	}
}
