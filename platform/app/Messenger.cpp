/*
 * Addresses a looper, or one handler in it, through a weak pointer to the looper's core, so a
 * messenger does not keep its target alive. Each use first tries to turn that into a shared
 * pointer, which holds the core for the length of the call; posting and locking then go through
 * post_to_core and lock_core.
 */
#include "Messenger.h"

#include "Handler.h"
#include "Looper.h"
#include "LooperCore.h"
#include "Message.h"

using namespace app_private;

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t status = B_OK;
	if (handler != nullptr) {
		const BLooper* owner = handler->Looper();
		if (owner == nullptr)
			status = B_BAD_HANDLER;
		else if (looper != nullptr && looper != owner)
			status = B_MISMATCHED_VALUES;
		else {
			// The core comes from the handler's own looper; the looper argument serves only as a
			// check.
			core_ = owner->core_;
			// The looper itself is addressed as the looper, not as a handler.
			handler_ = handler == owner ? nullptr : handler;
		}
	} else if (looper != nullptr) {
		core_ = looper->core_;
	} else {
		status = B_BAD_VALUE;
	}
	// After an error core_ is still empty, so IsValid gives false and SendMessage B_BAD_PORT_ID.
	if (result)
		*result = status;
}

BMessenger::BMessenger(const BMessenger& other) = default;
BMessenger& BMessenger::operator=(const BMessenger& other) = default;
BMessenger::~BMessenger() = default;

bool BMessenger::IsValid() const
{
	CorePtr core = core_.lock();
	if (!core)
		return false;
	// A core may outlast its looper, so its existence is not enough: the flag decides, read under
	// the core's mutex.
	std::lock_guard<std::mutex> g(core->m);
	return core->alive;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* reply_to) const
{
	BMessage message(command);
	return SendMessage(&message, reply_to);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* reply_to, bigtime_t timeout) const
{
	(void)reply_to;  // replies are not delivered
	(void)timeout;   // queues never fill, so posting never waits
	if (message == nullptr)
		return B_BAD_VALUE;
	CorePtr core = core_.lock();
	if (!core)
		return B_BAD_PORT_ID;
	return post_to_core(core, *message, const_cast<BHandler*>(handler_));
}

bool BMessenger::LockTarget() const
{
	return lock_core(core_.lock(), B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	return lock_core(core_.lock(), timeout);
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	BLooper* target = nullptr;
	if (CorePtr core = core_.lock()) {
		std::lock_guard<std::mutex> g(core->m);
		if (core->alive)
			target = core->looper;
	}
	// Written even when the target is gone, so the caller then gets null.
	if (looper)
		*looper = target;
	if (target == nullptr)
		return nullptr;
	return handler_ ? const_cast<BHandler*>(handler_) : target;
}
