// Outside commands: started with posix_spawn and waited for on a pidfd, so the wait
// notices the command's end at once and can be cut short by kill_thread. system() is
// not used: it changes SIGINT and SIGQUIT for the whole process while it waits, and a
// thread inside it cannot be woken.

#include "KernelPrivate.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
	return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
	(void)pid;
	errno = ENOSYS;
	return -1;
#endif
}

void reap(pid_t pid, int* status)
{
	int dummy;
	while (waitpid(pid, status ? status : &dummy, 0) < 0 && errno == EINTR) {
	}
}

// Commands whose waiting thread was killed: they keep running and are reaped here when
// they end, so they leave no zombie. One thread serves them all, polling their pidfds
// and an eventfd that announces newly adopted ones.
class Reaper {
public:
	static Reaper& Get()
	{
		static Reaper* reaper = new Reaper;  // lives as long as the process
		return *reaper;
	}

	void Adopt(pid_t pid, int pidfd)
	{
		std::lock_guard<std::mutex> g(mu_);
		if (pidfd < 0 || !StartLocked()) {
			std::thread([pid, pidfd] {
				reap(pid, nullptr);
				if (pidfd >= 0)
					close(pidfd);
			}).detach();
			return;
		}
		adopted_.push_back({pid, pidfd});
		uint64_t one = 1;
		ssize_t written = write(announce_, &one, sizeof(one));
		(void)written;  // a full counter is already readable
	}

private:
	struct Child {
		pid_t pid;
		int pidfd;
	};

	bool StartLocked()
	{
		if (announce_ < 0) {
			announce_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
			if (announce_ < 0)
				return false;
			std::thread([this] { Loop(); }).detach();
		}
		return true;
	}

	void Loop()
	{
		std::vector<Child> children;
		for (;;) {
			std::vector<pollfd> fds;
			fds.push_back({announce_, POLLIN, 0});
			for (const Child& c : children)
				fds.push_back({c.pidfd, POLLIN, 0});
			if (poll(fds.data(), fds.size(), -1) <= 0)
				continue;
			std::vector<Child> still;
			for (size_t i = 0; i < children.size(); i++) {
				if (fds[i + 1].revents != 0) {
					reap(children[i].pid, nullptr);
					close(children[i].pidfd);
				} else {
					still.push_back(children[i]);
				}
			}
			children.swap(still);
			if (fds[0].revents != 0) {
				uint64_t count;
				ssize_t got = read(announce_, &count, sizeof(count));
				(void)got;
				std::lock_guard<std::mutex> g(mu_);
				children.insert(children.end(), adopted_.begin(), adopted_.end());
				adopted_.clear();
			}
		}
	}

	std::mutex mu_;
	std::vector<Child> adopted_;
	int announce_ = -1;
};

// Waits for the child and returns its wait status. A kill ends the calling thread here
// (when it holds no looper lock); the child is handed to the reaper first.
int wait_child(pid_t pid)
{
	int pidfd = open_pidfd(pid);
	int wake = kernel_private::wake_fd();
	kernel_private::set_wait_state(B_THREAD_WAITING);
	int status = -1;
	bool killed = false;
	for (;;) {
		if (kernel_private::must_end()) {
			killed = true;
			break;
		}
		if (pidfd >= 0 && wake >= 0) {
			pollfd fds[2] = {{pidfd, POLLIN, 0}, {wake, POLLIN, 0}};
			int ready = poll(fds, 2, -1);
			if (ready < 0) {
				if (errno == EINTR)
					continue;
				break;
			}
			if (fds[1].revents != 0) {
				uint64_t count;
				ssize_t got = read(wake, &count, sizeof(count));
				(void)got;
			}
			if (fds[0].revents != 0) {
				reap(pid, &status);
				break;
			}
		} else {
			// No pidfd (old kernel, no descriptors left): look every few milliseconds.
			pid_t done = waitpid(pid, &status, WNOHANG);
			if (done == pid)
				break;
			if (done < 0 && errno != EINTR) {
				status = -1;
				break;
			}
			if (wake >= 0) {
				pollfd fd = {wake, POLLIN, 0};
				if (poll(&fd, 1, 5) > 0) {
					uint64_t count;
					ssize_t got = read(wake, &count, sizeof(count));
					(void)got;
				}
			} else {
				usleep(5000);
			}
		}
	}
	kernel_private::set_wait_state(0);
	if (killed) {
		Reaper::Get().Adopt(pid, pidfd);
		kernel_private::end_current_thread();
	}
	if (pidfd >= 0)
		close(pidfd);
	return status;
}

int spawn_and_wait(const char* file, const char* const argv[], bool search_path,
	const char* directory = nullptr, const char* const environment[] = nullptr)
{
	if (kernel_private::ending())
		return -1;
	kernel_private::kill_point();

	posix_spawn_file_actions_t actions;
	posix_spawnattr_t attr;
	if (posix_spawn_file_actions_init(&actions) != 0)
		return -1;
	if (posix_spawnattr_init(&attr) != 0) {
		posix_spawn_file_actions_destroy(&actions);
		return -1;
	}
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
	// Only the standard descriptors reach the command, whatever else is open.
	posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
	if (directory != nullptr && posix_spawn_file_actions_addchdir_np(&actions, directory) != 0) {
		posix_spawnattr_destroy(&attr);
		posix_spawn_file_actions_destroy(&actions);
		return -1;
	}
	// The command starts with no signal blocked and with SIGPIPE at its default, as a
	// command started from a shell expects, whatever this process does with them.
	sigset_t none, defaults;
	sigemptyset(&none);
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigmask(&attr, &none);
	posix_spawnattr_setsigdefault(&attr, &defaults);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

	pid_t pid;
	char* const* args = const_cast<char* const*>(argv);
	char* const* env = environment != nullptr ? const_cast<char* const*>(environment) : environ;
	int error = search_path ? posix_spawnp(&pid, file, &actions, &attr, args, env)
		: posix_spawn(&pid, file, &actions, &attr, args, env);
	posix_spawnattr_destroy(&attr);
	posix_spawn_file_actions_destroy(&actions);
	if (error != 0)
		return -1;
	return wait_child(pid);
}

}  // namespace

int run_shell_command(const char* command)
{
	if (command == nullptr)
		return access("/bin/sh", X_OK) == 0 ? 1 : 0;
	const char* argv[] = {"sh", "-c", command, nullptr};
	return spawn_and_wait("/bin/sh", argv, false);
}

int run_program(const char* const argv[])
{
	if (argv == nullptr || argv[0] == nullptr)
		return -1;
	return spawn_and_wait(argv[0], argv, true);
}

int run_shell_command_in(const char* command, const char* directory,
	const char* const environment[])
{
	if (command == nullptr)
		return -1;
	const char* argv[] = {"sh", "-c", command, nullptr};
	return spawn_and_wait("/bin/sh", argv, false, directory, environment);
}
