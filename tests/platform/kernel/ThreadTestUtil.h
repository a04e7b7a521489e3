// Helpers for tests of threads: bounded waits for a condition, never for a time.
#pragma once

#include <functional>

#include <OS.h>

// Polls `condition` until it holds or about `bound` microseconds have passed.
inline bool eventually(const std::function<bool()>& condition, bigtime_t bound = 20000000)
{
	bigtime_t end = system_time() + bound;
	while (!condition()) {
		if (system_time() > end)
			return false;
		snooze(1000);
	}
	return true;
}

inline bool thread_gone(thread_id thread)
{
	thread_info info;
	return get_thread_info(thread, &info) == B_BAD_THREAD_ID;
}

inline int32 thread_state_of(thread_id thread)
{
	thread_info info;
	if (get_thread_info(thread, &info) != B_OK)
		return -1;
	return info.state;
}

// True once the thread is blocked in a kit wait (a looper lock, a command, a thread).
inline bool eventually_waiting(thread_id thread)
{
	return eventually([&] { return thread_state_of(thread) == B_THREAD_WAITING; });
}
