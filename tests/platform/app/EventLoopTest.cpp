// The application's loop with a toolkit event loop installed (its own binary: an
// installed loop stays for the program).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <Application.h>
#include <EventLoop.h>
#include <Message.h>

#include "AppTestUtil.h"

namespace {

class FakeLoop : public EventLoop {
public:
	void Wait(bigtime_t timeout) override
	{
		waits++;
		if (be_app && be_app->IsLocked())
			waits_locked++;
		std::unique_lock<std::mutex> lk(mu_);
		cv_.wait_for(lk, std::chrono::microseconds(timeout), [&] { return woken_; });
		woken_ = false;
	}
	void Wake() override
	{
		wakes++;
		std::lock_guard<std::mutex> g(mu_);
		woken_ = true;
		cv_.notify_all();
	}

	std::atomic<int> waits{0};
	std::atomic<int> waits_locked{0};
	std::atomic<int> wakes{0};

private:
	std::mutex mu_;
	std::condition_variable cv_;
	bool woken_ = false;
};

const int kMessages = 100;

class LoopApp : public BApplication {
public:
	explicit LoopApp(FakeLoop* loop) : BApplication("application/x-vnd.Scrivlet-loop"), loop_(loop) {}

	void ReadyToRun() override
	{
		// The toolkit comes up during ReadyToRun, as the interface kit's first window does.
		EventLoop::Install(loop_);
		thread_id sender = spawn_thread(
			[](void* data) -> int32 {
				// Start once the application waits in the toolkit's loop.
				FakeLoop* loop = static_cast<FakeLoop*>(data);
				eventually([&] { return loop->waits.load() > 0; });
				for (int32 i = 0; i < kMessages; i++) {
					BMessage message = indexed('work', i);
					be_app_messenger.SendMessage(&message);
					if (i % 10 == 0)
						snooze(500);  // let the loop go back to waiting now and then
				}
				return 0;
			},
			"sender", B_NORMAL_PRIORITY, loop_);
		resume_thread(sender);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'work') {
			BApplication::MessageReceived(message);
			return;
		}
		if (message->GetInt32("index", -1) != received)
			out_of_order++;
		if (find_thread(nullptr) != main_thread || !IsLocked())
			misplaced++;
		if (++received == kMessages)
			PostMessage(B_QUIT_REQUESTED);
	}

	thread_id main_thread = find_thread(nullptr);
	int received = 0;
	int out_of_order = 0;
	int misplaced = 0;

private:
	FakeLoop* loop_;
};

TEST(ApplicationEventLoop, LoopWaitsInTheToolkitAndIsWokenByPosts)
{
	FakeLoop* loop = new FakeLoop;  // lives for the program, as installed loops do
	LoopApp app(loop);
	app.Run();
	EXPECT_EQ(app.received, kMessages);
	EXPECT_EQ(app.out_of_order, 0);
	EXPECT_EQ(app.misplaced, 0);
	EXPECT_GT(loop->waits.load(), 0);
	EXPECT_EQ(loop->waits_locked.load(), 0);
	// Every post woke the toolkit's loop.
	EXPECT_GE(loop->wakes.load(), kMessages);
}

}  // namespace
