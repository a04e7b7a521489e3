// BMessenger: a safe address of a handler in a looper, usable from any thread.
#pragma once

#include <memory>

#include <OS.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;
struct LooperCore;

class BMessenger {
public:
	BMessenger();
	// The target is `handler` in its looper, or `looper` itself when handler is NULL.
	BMessenger(const BHandler* handler, const BLooper* looper = nullptr, status_t* result = nullptr);
	BMessenger(const BMessenger& other);
	BMessenger& operator=(const BMessenger& other);
	~BMessenger();

	bool IsValid() const;  // the target looper is still alive
	status_t SendMessage(uint32 command, BHandler* reply_to = nullptr) const;
	status_t SendMessage(BMessage* message, BHandler* reply_to = nullptr,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;  // posts a copy; never waits for a reply
	bool LockTarget() const;
	// B_OK with the target locked; B_TIMED_OUT, or B_BAD_VALUE when it is gone.
	status_t LockTargetWithTimeout(bigtime_t timeout) const;
	BHandler* Target(BLooper** looper) const;

private:
	std::weak_ptr<LooperCore> core_;
	const BHandler* handler_ = nullptr;
};
