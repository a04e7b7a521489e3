#include "SessionEnd.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

#include "Application.h"

namespace {

const int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// How long a thread that cannot go on waits for the hook before it ends the program
// anyway; the hook's own waits are shorter.
const int kLongestHookSeconds = 20;

int wake_pipe[2] = {-1, -1};
std::atomic<int32> cause_of_end{-1};  // -1 while the session goes on
std::atomic<bool> ender_running{false};
pthread_t ender_thread;

// Whose hook runs; cleared when the application's loop ends. The ender holds the
// mutex while the hook runs, so the application is not deleted under it.
std::mutex app_mutex;
BApplication* watched_app = nullptr;

// Ends the program as `cause` says: by the signal itself (so whoever started the
// program sees how it ended), or with status 1 for a lost display. Async-signal-safe.
[[noreturn]] void end_program(int32 cause)
{
	if (cause > 0) {
		struct sigaction plain;
		memset(&plain, 0, sizeof plain);
		plain.sa_handler = SIG_DFL;
		sigaction(cause, &plain, nullptr);
		sigset_t set;
		sigemptyset(&set);
		sigaddset(&set, cause);
		pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
		raise(cause);
		_exit(128 + cause);
	}
	_exit(1);
}

void wake_ender()
{
	int saved = errno;
	unsigned char byte = 1;
	ssize_t written = write(wake_pipe[1], &byte, 1);
	(void)written;  // the pipe holds the one byte ever written
	errno = saved;
}

// The first signal wakes the ender; one more while it works ends the program at once.
void note_signal(int signal)
{
	int32 none = -1;
	if (!cause_of_end.compare_exchange_strong(none, signal))
		end_program(signal);
	wake_ender();
}

// Only for a thread that left the signals unblocked (every thread started after
// watch_session has them blocked, and the watcher takes them).
extern "C" void on_signal(int signal)
{
	note_signal(signal);
}

sigset_t watched_signals;

// Takes the signals, blocked everywhere else, one at a time. Waiting in sigwait, it is
// always ready for the next one, even while the ender is busy.
void* watcher_main(void*)
{
	for (;;) {
		int signal;
		if (sigwait(&watched_signals, &signal) == 0)
			note_signal(signal);
	}
}

void* ender_main(void*)
{
	unsigned char byte;
	for (;;) {
		ssize_t n = read(wake_pipe[0], &byte, 1);
		if (n == 1)
			break;
		if (n < 0 && errno == EINTR)
			continue;
		return nullptr;
	}
	int32 cause = cause_of_end.load();
	{
		std::lock_guard<std::mutex> g(app_mutex);
		if (watched_app != nullptr)
			watched_app->SessionEnded(cause);
	}
	end_program(cause);
}

}  // namespace

namespace app_private {

void watch_session(BApplication* app)
{
	static std::once_flag once;
	std::call_once(once, [] {
		if (pipe2(wake_pipe, O_CLOEXEC) != 0)
			return;
		fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK);
		// The signals are blocked here, on the thread that starts every other one, and
		// so in all threads started from now on; the watcher takes them with sigwait.
		// (A handler run on any thread would do as well, but ThreadSanitizer, for one,
		// delays a signal to a thread blocked in a lock for as long as it blocks.)
		sigemptyset(&watched_signals);
		for (int signal : kSignals) {
			struct sigaction old;
			if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
				continue;  // ignored at start, as under nohup: it stays so
			sigaddset(&watched_signals, signal);
		}
		pthread_sigmask(SIG_BLOCK, &watched_signals, nullptr);
		pthread_attr_t attr;
		pthread_attr_init(&attr);
		pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
		pthread_t watcher;
		if (pthread_create(&ender_thread, &attr, ender_main, nullptr) == 0) {
			ender_running.store(true);
			if (pthread_create(&watcher, &attr, watcher_main, nullptr) != 0)
				pthread_sigmask(SIG_UNBLOCK, &watched_signals, nullptr);
		}
		pthread_attr_destroy(&attr);
		if (!ender_running.load()) {
			pthread_sigmask(SIG_UNBLOCK, &watched_signals, nullptr);
			return;
		}
		for (int signal : kSignals) {
			if (!sigismember(&watched_signals, signal))
				continue;
			struct sigaction action;
			memset(&action, 0, sizeof action);
			action.sa_handler = on_signal;
			sigemptyset(&action.sa_mask);
			action.sa_flags = SA_RESTART;
			sigaction(signal, &action, nullptr);
		}
	});
	std::lock_guard<std::mutex> g(app_mutex);
	watched_app = app;
}

void unwatch_session()
{
	std::lock_guard<std::mutex> g(app_mutex);
	watched_app = nullptr;
}

void end_session_now(int32 cause)
{
	if (!ender_running.load() || pthread_equal(pthread_self(), ender_thread))
		end_program(cause);
	int32 none = -1;
	if (cause_of_end.compare_exchange_strong(none, cause))
		wake_ender();
	// The ender ends the program; should its hook never come back, this does.
	for (int i = 0; i < kLongestHookSeconds * 10; i++)
		usleep(100000);
	end_program(cause_of_end.load());
}

}  // namespace app_private
