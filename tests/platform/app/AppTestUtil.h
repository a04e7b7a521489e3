// Loopers for tests that record what reaches them. The records live outside the looper,
// so they can be read after it has been deleted.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include <Looper.h>
#include <Message.h>

#include "../kernel/ThreadTestUtil.h"

// One message as it arrived. The index comes from the message's "index" field and is -1 when the
// message has none.
struct Delivery {
	uint32 what;
	int32 index;
	bool locked;           // the looper was locked by the dispatching thread
	bool current;          // CurrentMessage() was this message
	thread_id thread;
	// Kept as a bare address for comparison, since the receiver may be gone when the record is
	// read.
	const void* handler;
};

// Shared by the test and the looper's thread: mu guards deliveries, while the counters and flags
// are atomic and need no lock. It must outlive the loopers and handlers that hold a pointer to it.
struct Log {
	std::mutex mu;
	std::vector<Delivery> deliveries;
	std::atomic<int> idles{0};
	std::atomic<int> idles_unlocked{0};
	std::atomic<int> posted{0};
	std::atomic<bool> deleted{false};
	std::atomic<bool> agree_to_quit{true};
	std::atomic<int> quit_asked{0};

	size_t Count()
	{
		std::lock_guard<std::mutex> g(mu);
		return deliveries.size();
	}
	std::vector<Delivery> Copy()
	{
		std::lock_guard<std::mutex> g(mu);
		return deliveries;
	}
	void Add(const Delivery& delivery)
	{
		std::lock_guard<std::mutex> g(mu);
		deliveries.push_back(delivery);
	}
};

class RecordingHandler : public BHandler {
public:
	RecordingHandler(Log* log, const char* name = "recorder") : BHandler(name), log_(log) {}
	void MessageReceived(BMessage* message) override
	{
		// Null while the handler belongs to no looper; locked and current are then recorded as
		// false.
		BLooper* looper = Looper();
		log_->Add({message->what, message->GetInt32("index", -1), looper && looper->IsLocked(),
			looper && looper->CurrentMessage() == message, find_thread(nullptr), this});
	}

private:
	Log* log_;
};

class RecordingLooper : public BLooper {
public:
	explicit RecordingLooper(Log* log, const char* name = "recording") : BLooper(name), log_(log) {}
	~RecordingLooper() override { log_->deleted = true; }

	void MessageReceived(BMessage* message) override
	{
		log_->Add({message->what, message->GetInt32("index", -1), IsLocked(),
			CurrentMessage() == message, find_thread(nullptr), this});
	}
	bool QuitRequested() override
	{
		// Counted before the answer, so refused requests count too. Clearing agree_to_quit makes
		// the looper refuse until it is set again.
		log_->quit_asked++;
		return log_->agree_to_quit;
	}
	void Idle() override
	{
		log_->idles++;
		if (!IsLocked())
			log_->idles_unlocked++;
	}
	void MessagePosted() override { log_->posted++; }
	void IdleEvery(bigtime_t interval) { SetIdleInterval(interval); }

private:
	Log* log_;
};

// Numbers a message so that a test can check the order of arrival.
inline BMessage indexed(uint32 what, int32 index)
{
	BMessage message(what);
	message.AddInt32("index", index);
	return message;
}
