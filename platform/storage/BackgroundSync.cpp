/*
 * Forks a child that fsyncs one list of paths and, if none failed, unlinks a second list, while
 * the parent returns at once. Schedule queues such work under sScheduledLock and registers
 * StartScheduled to run at exit; StartScheduled empties the queue and starts one child per item,
 * or does the item's work in the calling process when Start fails. Start leaves the child's pid in
 * sLast, which WaitForLast reaps and clears.
 */
#include "BackgroundSync.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t sLast = -1;

struct Work {
	std::vector<std::string> flush, remove;
	std::vector<int> hold;
};
std::mutex sScheduledLock;
std::vector<Work> sScheduled;
bool sAtExit = false;

// Closes [first, last], at once where the kernel can, else one by one up to `highest`.
void CloseRange(int first, unsigned last, int highest)
{
	if (syscall(SYS_close_range, first, last, 0) == 0)
		return;
	for (int fd = first; fd < highest && static_cast<unsigned>(fd) <= last; fd++)
		close(fd);
}

}  // namespace

status_t BackgroundSync::Start(const std::vector<std::string>& flush,
	const std::vector<std::string>& remove, const std::vector<int>& hold)
{
	// Everything the child reads is ready before the fork: it must not allocate.
	std::vector<const char*> to_flush, to_remove;
	for (const std::string& path : flush)
		to_flush.push_back(path.c_str());
	for (const std::string& path : remove)
		to_remove.push_back(path.c_str());
	std::vector<int> keep(hold);
	std::sort(keep.begin(), keep.end());
	struct rlimit limit;
	// An unlimited or very large limit is capped at 65536, which bounds the fallback loop in
	// CloseRange.
	int highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
		? static_cast<int>(limit.rlim_cur) : 65536;

	pid_t child = fork();
	if (child < 0)
		return status_from_errno(errno);
	if (child > 0) {
		sLast = child;
		return B_OK;
	}
	// Every descriptor but those kept, in ranges between them.
	int from = 0;
	// Works only on sorted descriptors: hold {7, 3} closes 0-2 and 4-6 here, then everything from
	// 8 up below. A duplicate just sets `from` to the same value again.
	for (int fd : keep) {
		if (fd > from)
			CloseRange(from, fd - 1, highest);
		from = fd + 1;
	}
	CloseRange(from, ~0u >> 1, highest);
	bool flushed = true;
	for (const char* path : to_flush) {
		int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
		if (fd < 0 && errno == ENOENT)
			continue;  // nothing to flush
		if (fd < 0 || fsync(fd) != 0)
			flushed = false;
		if (fd >= 0)
			close(fd);
	}
	// What stood in for them stays unless they are safe.
	if (flushed) {
		for (const char* path : to_remove)
			unlink(path);
	}
	// _exit skips the atexit handlers and stdio buffers inherited from the parent, which would
	// otherwise run or be written twice.
	_exit(flushed ? 0 : 1);
}

status_t BackgroundSync::WaitForLast()
{
	if (sLast < 0)
		return B_BAD_VALUE;
	int status = 0;
	pid_t ended = waitpid(sLast, &status, 0);
	// The pid is reaped and may be reused, so a second call gets B_BAD_VALUE instead of waiting on
	// it.
	sLast = -1;
	if (ended < 0)
		return status_from_errno(errno);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? B_OK : B_IO_ERROR;
}

void BackgroundSync::Schedule(const std::vector<std::string>& flush,
	const std::vector<std::string>& remove, const std::vector<int>& hold)
{
	std::lock_guard<std::mutex> guard(sScheduledLock);
	sScheduled.push_back(Work{flush, remove, hold});
	if (!sAtExit) {
		sAtExit = true;
		atexit(StartScheduled);
	}
}

void BackgroundSync::StartScheduled()
{
	std::vector<Work> scheduled;
	{
		std::lock_guard<std::mutex> guard(sScheduledLock);
		// Taking the whole queue under the lock lets the slow work run without it, and a second
		// call finds nothing to repeat.
		scheduled.swap(sScheduled);
	}
	for (const Work& work : scheduled) {
		if (Start(work.flush, work.remove, work.hold) == B_OK)
			continue;
		bool flushed = true;
		for (const std::string& path : work.flush) {
			int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
			if (fd < 0 && errno == ENOENT)
				continue;
			// `flushed` is tested last so that an earlier failure doesn't skip the fsync of later
			// paths.
			flushed = fd >= 0 && fsync(fd) == 0 && flushed;
			if (fd >= 0)
				close(fd);
		}
		if (flushed) {
			for (const std::string& path : work.remove)
				unlink(path.c_str());
		}
	}
}
