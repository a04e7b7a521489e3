// Internal to the kernel and app kits: the per-thread state behind kill_thread.
//
// A killed thread ends cooperatively, at its next kill point (a looper lock, a wait for
// a command or a thread, snooze), and only while it holds no looper lock. A thread
// blocked in a kit wait registers that wait, so kill_thread can wake it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include <OS.h>

namespace kernel_private {

// The calling thread's looper locks (each nesting level counts).
void note_looper_locked();
void note_looper_unlocked(int32 count = 1);
int32 looper_lock_count();

// True when the calling thread has been killed and holds no looper lock.
bool must_end();
// Ends the calling thread when must_end(); otherwise returns at once.
void kill_point();
// Ends the calling thread by unwinding its stack. The caller must hold no kit mutex
// and must not be inside a noexcept function (a destructor).
[[noreturn]] void end_current_thread();
// True while the calling thread is unwinding after a kill: kit calls then refuse work.
bool ending();

// For the lifetime of this object a kill_thread of the calling thread notifies `cv`
// while holding `mutex`. Construct it before locking `mutex`; then, with `mutex`
// held, check must_end() before each wait on `cv`. `keep` keeps both alive.
class KillableWait {
public:
	KillableWait(std::mutex& mutex, std::condition_variable& cv, std::shared_ptr<void> keep,
		thread_state state = B_THREAD_WAITING);
	~KillableWait();
	KillableWait(const KillableWait&) = delete;
	KillableWait& operator=(const KillableWait&) = delete;
};

// The calling thread's wake descriptor (an eventfd, readable after a kill), made on
// first use; -1 when it cannot be made. It stays valid until the thread ends.
int wake_fd();
// Reports the calling thread as waiting (state) or running again (0).
void set_wait_state(int32 state);

}  // namespace kernel_private
