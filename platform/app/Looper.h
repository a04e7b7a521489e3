// BLooper: a thread with a message queue and a lock.
#pragma once

#include <memory>
#include <vector>

#include <Handler.h>
#include <OS.h>
#include <SupportDefs.h>

class BMessage;
struct LooperCore;

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY);
	virtual ~BLooper();

	// Copies the message into the queue; it is dispatched on the looper's thread.
	// B_BAD_PORT_ID once the looper has quit.
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* reply_to = nullptr);

	// Called on the looper's thread with the looper locked. The default handles
	// B_QUIT_REQUESTED (QuitRequested(), then Quit() when it says yes) and otherwise
	// calls handler->MessageReceived.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message);
	// The message being dispatched right now, or NULL.
	BMessage* CurrentMessage() const;

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	bool HasHandler(const BHandler* handler) const;

	// Starts the looper's thread and returns its id; the looper must be locked by the
	// caller, as after construction (Run unlocks it).
	virtual thread_id Run();
	// Ends the looper: called with the looper locked. On its own thread the loop ends
	// after the current message; from another thread Quit waits until the looper's
	// thread has ended. Either way the object is deleted.
	virtual void Quit();
	virtual bool QuitRequested();

	// A nesting lock. Lock() returns false, without touching the object, once the
	// looper has quit or been deleted: the kit keeps a registry of live loopers.
	bool Lock();
	void Unlock();
	status_t LockWithTimeout(bigtime_t timeout);
	bool IsLocked() const;           // by the calling thread
	int32 CountLocks() const;
	thread_id LockingThread() const;
	thread_id Thread() const;

	static BLooper* LooperForThread(thread_id thread);

protected:
	// The loop calls Idle(), with the looper locked, every `interval` microseconds
	// (B_INFINITE_TIMEOUT, the default, never). BWindow's pulse uses it.
	void SetIdleInterval(bigtime_t interval);
	virtual void Idle();
	// Called after a message has been queued, from the posting thread, with no kit
	// lock held. The application overrides it to wake the toolkit's event loop. It must
	// not lock this looper: a looper being deleted waits for it to return.
	virtual void MessagePosted();
	// Removes and returns the next queued message, or NULL; for loops run by a kit
	// instead of the looper's own thread (the application's loop on the main thread).
	BMessage* NextQueuedMessage(BHandler** handler);
	// Runs one message as the looper's thread does: locks, dispatches, unlocks. Takes
	// ownership of the message.
	void DispatchQueued(BMessage* message, BHandler* handler);
	bool QuitWasRequested() const;
	std::shared_ptr<LooperCore> Core() const;

private:
	friend class BMessenger;
	friend class BApplication;
	friend struct LooperAccess;
	static int32 _LoopEntry(void* looper);
	void _Loop();

	std::shared_ptr<LooperCore> core_;
	std::vector<BHandler*> handlers_;
	BMessage* current_ = nullptr;
	int32 priority_;
};

// Locks a looper by pointer only if it is still alive: the same as looper->Lock(),
// for callers that must not even call through a pointer that may be stale. Use it for
// any pointer that may outlive its looper (a runner's window): a member call through a
// dangling pointer is undefined, and UBSan's vptr check reads the freed object.
bool lock_looper_if_alive(BLooper* looper);
