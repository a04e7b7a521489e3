/*
 * Runs message loops whose lock, queue and liveness sit in a shared LooperCore, so that waiting
 * threads need not touch an object that may be deleted. Posting copies a message into the core's
 * queue; the loop pops it, takes the looper lock, dispatches, then unlocks or deletes the object.
 * The core's mutex guards that state for short moments, while the looper lock, built from owner
 * and count, is held across a whole dispatch. Quitting retires the core first, which makes later
 * locks and posts fail, and only then is the object deleted.
 */
#include "Looper.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include <KernelPrivate.h>

#include "LooperCore.h"
#include "Message.h"

namespace {

// Live loopers by address. Lock() looks here first, so a looper that has quit, or a
// pointer to one that has been deleted, is never touched.
struct LooperRegistry {
	std::mutex mu;
	std::unordered_map<const BLooper*, CorePtr> live;
};

LooperRegistry& looper_registry()
{
	static LooperRegistry* registry = new LooperRegistry;  // outlives every looper
	return *registry;
}

const bigtime_t kForever = B_INFINITE_TIMEOUT;
// Longer timeouts than this (about 146 years) count as forever; they would overflow
// the clock's nanoseconds.
const bigtime_t kLongest = INT64_MAX / 2000;

}  // namespace

// Reaches BLooper's protected hook for the kit's free functions.
struct LooperAccess {
	static void MessagePosted(BLooper* looper) { looper->MessagePosted(); }
};

namespace app_private {

// The shared reference is taken under the registry mutex, so the core stays valid even if the
// looper is deleted right afterwards.
CorePtr core_of(const BLooper* looper)
{
	LooperRegistry& registry = looper_registry();
	std::lock_guard<std::mutex> g(registry.mu);
	auto it = registry.live.find(looper);
	return it == registry.live.end() ? CorePtr() : it->second;
}

// Tries the free or nested case first and sets up a killable wait only when another thread holds
// the lock. A second call by the owner raises count from 1 to 2, and two unlocks are then needed.
status_t lock_core(const CorePtr& core, bigtime_t timeout)
{
	if (!core || kernel_private::ending())
		return B_BAD_VALUE;
	kernel_private::kill_point();
	thread_id me = find_thread(nullptr);
	{
		std::lock_guard<std::mutex> g(core->m);
		if (!core->alive)
			return B_BAD_VALUE;
		if (core->count == 0 || core->owner == me) {
			core->owner = me;
			core->count++;
			kernel_private::note_looper_locked();
			return B_OK;
		}
		if (timeout <= 0)
			return B_TIMED_OUT;
	}

	// The deadline is fixed once, so early wakeups do not lengthen the wait.
	bool forever = timeout >= kLongest;
	auto deadline = std::chrono::steady_clock::now()
		+ std::chrono::microseconds(forever ? 0 : timeout);
	status_t result = B_TIMED_OUT;
	bool killed = false;
	{
		kernel_private::KillableWait wait(core->m, core->lock_cv, core);
		std::unique_lock<std::mutex> lk(core->m);
		for (;;) {
			// Liveness comes before the count, because a retired core can have count 0 and must
			// still refuse the lock.
			if (!core->alive) {
				result = B_BAD_VALUE;
				break;
			}
			if (core->count == 0) {
				core->owner = me;
				core->count = 1;
				kernel_private::note_looper_locked();
				result = B_OK;
				break;
			}
			if (kernel_private::must_end()) {
				killed = true;
				break;
			}
			// A timeout ends the wait only if the lock is still held. If it was released at the
			// same moment, the loop goes round once more and takes it.
			if (forever)
				core->lock_cv.wait(lk);
			else if (core->lock_cv.wait_until(lk, deadline) == std::cv_status::timeout
				&& core->alive && core->count != 0)
				break;
		}
	}
	// The thread is ended only here, after the scope above has released the mutex and destroyed
	// the wait object.
	if (killed)
		kernel_private::end_current_thread();
	return result;
}

// A call from a thread that does not hold the lock is ignored. Waiters are woken only when the
// count reaches 0: after two locks, the first unlock leaves 1 and returns.
void unlock_core(const CorePtr& core)
{
	thread_id me = find_thread(nullptr);
	{
		std::lock_guard<std::mutex> g(core->m);
		if (core->count == 0 || core->owner != me)
			return;
		kernel_private::note_looper_unlocked();
		if (--core->count > 0)
			return;
		core->owner = -1;
	}
	core->lock_cv.notify_all();
}

status_t post_to_core(const CorePtr& core, const BMessage& message, BHandler* handler)
{
	if (!core)
		return B_BAD_PORT_ID;
	BMessage* copy = new BMessage(message);
	BLooper* target;
	{
		std::lock_guard<std::mutex> g(core->m);
		if (!core->alive) {
			delete copy;
			return B_BAD_PORT_ID;
		}
		core->queue.push_back({copy, handler});
		// Counted before the mutex is released. Until the matching decrement retire_core keeps
		// waiting, so Quit cannot delete target while MessagePosted runs on it.
		core->posting++;
		target = core->looper;
	}
	core->queue_cv.notify_all();
	LooperAccess::MessagePosted(target);
	{
		std::lock_guard<std::mutex> g(core->m);
		if (--core->posting > 0)
			return B_OK;
	}
	// The last poster wakes retire_core, which waits on lock_cv for posting to reach 0.
	core->lock_cv.notify_all();
	return B_OK;
}

// A normal quit comes here twice, from Quit and again from the destructor; the second pass finds
// no registry entry and an empty queue.
void retire_core(const CorePtr& core)
{
	{
		LooperRegistry& registry = looper_registry();
		std::lock_guard<std::mutex> g(registry.mu);
		auto it = registry.live.find(core->looper);
		if (it != registry.live.end() && it->second == core)
			registry.live.erase(it);
	}
	std::deque<QueuedMessage> dropped;
	{
		std::unique_lock<std::mutex> lk(core->m);
		core->alive = false;
		// Swapped out so that the messages are deleted after the mutex is released.
		dropped.swap(core->queue);
		core->lock_cv.notify_all();
		core->queue_cv.notify_all();
		// Posters that passed the alive check may still be in MessagePosted; the wait releases the
		// mutex so they can count down. Quitting from inside MessagePosted would wait for itself
		// forever.
		core->lock_cv.wait(lk, [&] { return core->posting == 0; });
	}
	for (QueuedMessage& queued : dropped)
		delete queued.message;
}

}  // namespace app_private

using namespace app_private;

BLooper::BLooper(const char* name, int32 priority)
	: BHandler(name),
	  core_(std::make_shared<LooperCore>()),
	  priority_(priority)
{
	core_->looper = this;
	// A new looper is locked by the thread that makes it; Run() unlocks it.
	core_->owner = find_thread(nullptr);
	core_->count = 1;
	kernel_private::note_looper_locked();
	looper_ = this;
	// The looper is its own first handler: CountHandlers() starts at 1 and HandlerAt(0) is the
	// looper.
	handlers_.push_back(this);
	LooperRegistry& registry = looper_registry();
	std::lock_guard<std::mutex> g(registry.mu);
	registry.live[this] = core_;
}

BLooper::~BLooper()
{
	retire_core(core_);
	{
		std::lock_guard<std::mutex> g(core_->m);
		// The deleting thread may hold the lock several levels deep. All levels are given back at
		// once, since no unlock follows the deletion.
		if (core_->count > 0 && core_->owner == find_thread(nullptr))
			kernel_private::note_looper_unlocked(core_->count);
		core_->owner = -1;
		core_->count = 0;
		core_->looper = nullptr;
	}
	// Handlers are not owned, only detached, so one deleted later does not call RemoveHandler on a
	// looper that is gone.
	for (BHandler* handler : handlers_) {
		if (handler != this)
			handler->looper_ = nullptr;
	}
}

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message, nullptr);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, nullptr);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* reply_to)
{
	(void)reply_to;  // replies are not delivered
	if (message == nullptr)
		return B_BAD_VALUE;
	CorePtr core = core_of(this);
	if (!core)
		return B_BAD_PORT_ID;
	// The looper itself is queued as NULL, which also skips the membership test below.
	if (handler == this)
		handler = nullptr;
	if (handler != nullptr && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	return post_to_core(core, *message, handler);
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler == nullptr)
		handler = this;
	// Only a quit request aimed at the looper itself is taken here; one for another handler goes
	// to that handler's MessageReceived.
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const
{
	return current_;
}

// A handler belongs to one looper at a time, so it leaves its old one first. Adding it again to
// the same looper changes nothing.
void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler->looper_ == this)
		return;
	if (handler->looper_ != nullptr)
		handler->looper_->RemoveHandler(handler);
	handler->looper_ = this;
	handlers_.push_back(handler);
}

// Messages already queued for the handler stay in the queue; the loop discards them undelivered
// unless it has been added back by then.
bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this)
		return false;
	auto it = std::find(handlers_.begin(), handlers_.end(), handler);
	if (it == handlers_.end())
		return false;
	handlers_.erase(it);
	handler->looper_ = nullptr;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return static_cast<int32>(handlers_.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || static_cast<size_t>(index) >= handlers_.size())
		return nullptr;
	return handlers_[index];
}

// Compares addresses only, so the loop can test a queued handler pointer whose object has already
// been deleted.
bool BLooper::HasHandler(const BHandler* handler) const
{
	return std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end();
}

thread_id BLooper::Run()
{
	CorePtr core = core_;
	{
		std::lock_guard<std::mutex> g(core->m);
		if (!core->alive)
			return B_BAD_VALUE;
		if (core->started)
			return B_BAD_THREAD_STATE;
	}
	const char* name = Name();
	thread_id thread = spawn_thread(_LoopEntry, *name ? name : "looper", priority_, this);
	if (thread < 0)
		return thread;
	{
		// The thread is still suspended, so its id is in the core before the loop first runs and
		// Quit can compare against it.
		std::lock_guard<std::mutex> g(core->m);
		core->started = true;
		core->thread = thread;
	}
	resume_thread(thread);
	// The new thread can pop a message but cannot dispatch it until this gives up the caller's
	// lock. The object may be gone afterwards, so the id is returned from a local.
	Unlock();
	return thread;
}

int32 BLooper::_LoopEntry(void* looper)
{
	static_cast<BLooper*>(looper)->_Loop();
	return B_OK;
}

// Until lock_core succeeds the loop works through its own reference to the core and leaves the
// object alone, since another thread may be quitting it.
void BLooper::_Loop()
{
	CorePtr core = core_;
	for (;;) {
		QueuedMessage next = {nullptr, nullptr};
		bool idle = false;
		{
			std::unique_lock<std::mutex> lk(core->m);
			for (;;) {
				// Quit from another thread: that thread deletes the object.
				if (!core->alive)
					return;
				// A due idle call goes ahead of queued messages, so a busy queue cannot hold it
				// off. With an interval of 500000 set at time 1000000, next_idle is 1500000; at
				// 1200000 an empty queue is waited on for 300000.
				bool idling = core->idle_interval != kForever;
				bigtime_t now = idling ? system_time() : 0;
				if (idling && now >= core->next_idle) {
					idle = true;
					break;
				}
				if (!core->queue.empty()) {
					next = core->queue.front();
					core->queue.pop_front();
					break;
				}
				if (idling)
					core->queue_cv.wait_for(lk, std::chrono::microseconds(core->next_idle - now));
				else
					core->queue_cv.wait(lk);
			}
		}

		// Failure means the looper was retired after the pop. retire_core frees only what is still
		// queued, so this message is freed here.
		if (lock_core(core, kForever) != B_OK) {
			delete next.message;
			return;
		}
		if (idle) {
			// The interval may have been switched off while this thread waited to lock.
			bool still_idling;
			{
				std::lock_guard<std::mutex> g(core->m);
				still_idling = core->idle_interval != kForever;
			}
			if (still_idling)
				Idle();
			// The next call is timed from the end of Idle(), so a slow one does not leave a
			// backlog of overdue calls.
			std::lock_guard<std::mutex> g(core->m);
			if (core->idle_interval != kForever)
				core->next_idle = system_time() + core->idle_interval;
		} else {
			BHandler* handler = next.handler ? next.handler : this;
			// The handler may have left the looper since the message was posted.
			if (handler == this || HasHandler(handler)) {
				current_ = next.message;
				DispatchMessage(next.message, handler);
				current_ = nullptr;
			}
			delete next.message;
		}

		bool quit;
		{
			std::lock_guard<std::mutex> g(core->m);
			quit = core->quitting;
		}
		// The looper lock is still held; the destructor gives it up, so unlock_core is not
		// reached.
		if (quit) {
			delete this;
			return;
		}
		unlock_core(core);
	}
}

void BLooper::Quit()
{
	CorePtr core = core_;
	thread_id me = find_thread(nullptr);
	bool started;
	thread_id thread;
	{
		std::lock_guard<std::mutex> g(core->m);
		started = core->started;
		thread = core->thread;
		if (started && thread == me)
			core->quitting = true;
	}
	// Retiring must come before the wait. The loop's thread may be asleep on an empty queue or on
	// the lock this caller holds; it wakes, sees alive false and returns. Waiting first would
	// never end.
	retire_core(core);
	if (started && thread == me)
		return;  // the loop deletes the object after the current message
	if (started) {
		// The looper's thread no longer gets the lock, so it ends without touching the
		// object; wait for that before deleting it.
		status_t ignored;
		wait_for_thread(thread, &ignored);
	}
	delete this;
}

bool BLooper::QuitRequested()
{
	return true;
}

bool BLooper::Lock()
{
	// core_of uses only the address; reading core_ here would touch an object that may be deleted.
	return lock_core(core_of(this), kForever) == B_OK;
}

void BLooper::Unlock()
{
	// A copy: once unlocked, the looper's thread may quit and delete this object.
	CorePtr core = core_;
	unlock_core(core);
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	return lock_core(core_of(this), timeout);
}

bool BLooper::IsLocked() const
{
	thread_id me = find_thread(nullptr);
	std::lock_guard<std::mutex> g(core_->m);
	return core_->count > 0 && core_->owner == me;
}

int32 BLooper::CountLocks() const
{
	std::lock_guard<std::mutex> g(core_->m);
	return core_->count;
}

thread_id BLooper::LockingThread() const
{
	std::lock_guard<std::mutex> g(core_->m);
	return core_->count > 0 ? core_->owner : -1;
}

thread_id BLooper::Thread() const
{
	std::lock_guard<std::mutex> g(core_->m);
	return core_->thread;
}

// Takes a core's mutex while holding the registry's. Nesting them in the opposite order elsewhere
// could deadlock. The looper returned is not locked.
BLooper* BLooper::LooperForThread(thread_id thread)
{
	LooperRegistry& registry = looper_registry();
	std::lock_guard<std::mutex> g(registry.mu);
	for (const auto& entry : registry.live) {
		std::lock_guard<std::mutex> cg(entry.second->m);
		if (entry.second->started && entry.second->thread == thread)
			return entry.second->looper;
	}
	return nullptr;
}

void BLooper::SetIdleInterval(bigtime_t interval)
{
	{
		std::lock_guard<std::mutex> g(core_->m);
		if (interval <= 0 || interval >= kLongest) {
			core_->idle_interval = kForever;
			core_->next_idle = kForever;
		} else {
			core_->idle_interval = interval;
			core_->next_idle = system_time() + interval;
		}
	}
	// Wakes a sleeping loop so that it works out its wait again from the new interval.
	core_->queue_cv.notify_all();
}

void BLooper::Idle()
{
}

void BLooper::MessagePosted()
{
}

// Does not wait. The caller owns the returned message, and DispatchQueued takes it over and
// deletes it.
BMessage* BLooper::NextQueuedMessage(BHandler** handler)
{
	std::lock_guard<std::mutex> g(core_->m);
	if (core_->queue.empty())
		return nullptr;
	QueuedMessage next = core_->queue.front();
	core_->queue.pop_front();
	if (handler)
		*handler = next.handler ? next.handler : this;
	return next.message;
}

void BLooper::DispatchQueued(BMessage* message, BHandler* handler)
{
	CorePtr core = core_;
	if (lock_core(core, kForever) != B_OK) {
		delete message;
		return;
	}
	if (handler == nullptr)
		handler = this;
	if (handler == this || HasHandler(handler)) {
		// This may run while another message is being dispatched, so the outer one is put back
		// afterwards rather than cleared.
		BMessage* outer = current_;
		current_ = message;
		DispatchMessage(message, handler);
		current_ = outer;
	}
	delete message;
	unlock_core(core);
}

bool BLooper::QuitWasRequested() const
{
	std::lock_guard<std::mutex> g(core_->m);
	return core_->quitting;
}

std::shared_ptr<LooperCore> BLooper::Core() const
{
	return core_;
}

bool lock_looper_if_alive(BLooper* looper)
{
	return lock_core(core_of(looper), kForever) == B_OK;
}
