// Internal to the app kit: the shared state of a looper.
//
// The lock, the queue and the looper's liveness live here rather than in the BLooper
// object, and the object is reached only through this core while the core says it is
// alive. Messengers hold the core weakly; Lock() finds it in a registry keyed by the
// object's address, so a stale pointer is never dereferenced.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include <OS.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

struct QueuedMessage {
	BMessage* message;
	BHandler* handler;  // NULL: the looper itself
};

struct LooperCore {
	std::mutex m;                      // guards everything below; held only briefly
	std::condition_variable lock_cv;   // lock waiters; also the end of posting
	std::condition_variable queue_cv;  // the loop waiting for work

	BLooper* looper = nullptr;  // dereferenced only while alive (or by its own thread)
	bool alive = true;
	thread_id owner = -1;       // the thread holding the lock
	int32 count = 0;            // its nesting depth
	std::deque<QueuedMessage> queue;
	int32 posting = 0;          // posters still calling MessagePosted
	bool quitting = false;      // Quit was called on the looper's own thread
	bool started = false;       // a thread runs (or the application's Run) the loop
	thread_id thread = -1;
	bigtime_t idle_interval = B_INFINITE_TIMEOUT;
	bigtime_t next_idle = B_INFINITE_TIMEOUT;
};

typedef std::shared_ptr<LooperCore> CorePtr;

namespace app_private {

// The core of a live looper, or NULL; never dereferences `looper`.
CorePtr core_of(const BLooper* looper);
// Locks the looper of a core: B_OK, B_TIMED_OUT, or B_BAD_VALUE when it is gone. A kill
// point (see KernelPrivate.h).
status_t lock_core(const CorePtr& core, bigtime_t timeout);
void unlock_core(const CorePtr& core);
// Queues a copy of the message and calls the looper's MessagePosted.
status_t post_to_core(const CorePtr& core, const BMessage& message, BHandler* handler);
// Marks the looper gone: out of the registry, later locks and posts fail, lock waiters
// wake, queued messages are dropped. Then waits until no poster is inside
// MessagePosted, so the object can be deleted.
void retire_core(const CorePtr& core);

}  // namespace app_private
