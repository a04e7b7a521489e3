/*
 * Runs a real BApplication from startup to quitting, with fake windows that may refuse to quit.
 * ReadyToRun starts the windows and a sender thread, which posts 'work' and then a quit request. A
 * window that declines posts another request, so the loop comes to its end without help from the
 * test. The main and window threads write what happens as strings into one Story, which the tests
 * compare after Run has returned.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <Application.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include "AppTestUtil.h"

namespace {

// Events from several threads in the order they took the lock. Copy gives a snapshot that can be
// searched while iterators stay valid.
struct Story {
	std::mutex mu;
	std::vector<std::string> events;
	void Add(const std::string& event)
	{
		std::lock_guard<std::mutex> g(mu);
		events.push_back(event);
	}
	std::vector<std::string> Copy()
	{
		std::lock_guard<std::mutex> g(mu);
		return events;
	}
};

// A window as the application sees it: a looper with its own thread that answers
// QuitRequested. It declines `declines` times, asking the application to try again.
class FakeWindow : public BLooper {
public:
	FakeWindow(Story* story, const std::string& name, int declines)
		: BLooper(name.c_str()), story_(story), name_(name), declines_(declines)
	{
		// Registered from construction, before Run starts the thread, and unregistered in the
		// destructor, so the application's list holds no deleted window.
		BApplication::RegisterWindow(this);
	}
	~FakeWindow() override
	{
		BApplication::UnregisterWindow(this);
		story_->Add(name_ + " deleted");
	}
	bool QuitRequested() override
	{
		bool agree = declines_ == 0;
		// The suffixes appear when the lock is not held or the window's own thread is asking.
		// Comparing the plain strings therefore checks locking and threading as well.
		story_->Add(name_ + (agree ? " agrees" : " declines")
			+ (IsLocked() ? "" : " UNLOCKED")
			+ (find_thread(nullptr) == Thread() ? " ON ITS OWN THREAD" : ""));
		if (!agree) {
			// Counted down before the new request goes out, so the retries end: with 1, the first
			// request is declined and the second finds 0 and agrees.
			declines_--;
			be_app_messenger.SendMessage(B_QUIT_REQUESTED);
		}
		return agree;
	}

private:
	Story* story_;
	std::string name_;
	int declines_;
};

class TestApp : public BApplication {
public:
	TestApp(Story* story, std::vector<int> declines)
		: BApplication("application/x-vnd.Scrivlet-test"), story_(story), declines_(declines)
	{
	}

	void ReadyToRun() override
	{
		story_->Add(std::string("ready") + (IsLocked() ? "" : " UNLOCKED"));
		for (size_t i = 0; i < declines_.size(); i++) {
			FakeWindow* window = new FakeWindow(story_, "w" + std::to_string(i), declines_[i]);
			// The thread ids are kept because the window objects are deleted when they quit, while
			// the tests still check that their threads ended.
			window_threads.push_back(window->Run());
		}
		// Work from another thread reaches the application through its messenger.
		thread_id sender = spawn_thread(
			[](void*) -> int32 {
				// Sent before the quit request from the same thread, so "work" is recorded before
				// any window is asked.
				BMessage message('work');
				be_app_messenger.SendMessage(&message);
				be_app_messenger.SendMessage(B_QUIT_REQUESTED);
				return 0;
			},
			"sender", B_NORMAL_PRIORITY, nullptr);
		resume_thread(sender);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'work') {
			story_->Add(std::string("work") + (IsLocked() ? "" : " UNLOCKED")
				+ (find_thread(nullptr) == main_thread ? "" : " OFF THE MAIN THREAD"));
			return;
		}
		BApplication::MessageReceived(message);
	}

	bool QuitRequested() override
	{
		// The base class asks the windows in here, so their answers stand in the story before "app
		// quits" or "app stays".
		bool quit = BApplication::QuitRequested();
		story_->Add(quit ? "app quits" : "app stays");
		return quit;
	}

	// Taken while the object is constructed, so the application must be constructed on the thread
	// that calls Run.
	thread_id main_thread = find_thread(nullptr);
	std::vector<thread_id> window_threads;

private:
	Story* story_;
	std::vector<int> declines_;
};

TEST(Application, RunsReadyToRunThenItsLoopUntilEveryWindowAgreesToQuit)
{
	Story story;
	// One window that declines once: the sender's request ends in "app stays", and the window's
	// own request then ends in "app quits".
	TestApp app(&story, {1});
	EXPECT_EQ(be_app, &app);
	EXPECT_STREQ(app.Signature(), "application/x-vnd.Scrivlet-test");
	EXPECT_TRUE(be_app_messenger.IsValid());
	EXPECT_FALSE(app.IsRunning());

	app.Run();
	std::vector<std::string> expected = {
		"ready",
		"work",
		"w0 declines",
		"app stays",
		"w0 agrees",
		"w0 deleted",
		"app quits",
	};
	EXPECT_EQ(story.Copy(), expected);
	ASSERT_EQ(app.window_threads.size(), 1u);
	EXPECT_TRUE(thread_gone(app.window_threads[0]));
	EXPECT_EQ(app.CountWindows(), 0);
	EXPECT_FALSE(app.IsRunning());
	// Once Run has returned the application takes no more messages.
	EXPECT_EQ(be_app_messenger.SendMessage('late'), B_BAD_PORT_ID);
	EXPECT_FALSE(app.Lock());
}

TEST(Application, OneDecliningWindowKeepsEveryWindow)
{
	Story story;
	// Only w1 declines, once. w0 and w2 agree the first time but must survive that round, and are
	// asked again in the second.
	TestApp app(&story, {0, 1, 0});
	app.Run();
	std::vector<std::string> events = story.Copy();
	// The first request: all are asked while all are locked, and none is quit.
	auto stays = std::find(events.begin(), events.end(), "app stays");
	ASSERT_NE(stays, events.end());
	for (auto it = events.begin(); it != stays; ++it) {
		EXPECT_EQ(it->find("deleted"), std::string::npos) << *it;
		EXPECT_EQ(it->find("UNLOCKED"), std::string::npos) << *it;
	}
	EXPECT_NE(std::find(events.begin(), stays, "w1 declines"), stays);
	// The second: all agree and all go before the application quits.
	for (const char* gone : {"w0 deleted", "w1 deleted", "w2 deleted"}) {
		// The search starts at "app stays", so a deletion counts only if it came after the refused
		// round.
		auto it = std::find(stays, events.end(), gone);
		EXPECT_NE(it, events.end()) << gone;
	}
	EXPECT_EQ(events.back(), "app quits");
	for (thread_id thread : app.window_threads)
		EXPECT_TRUE(thread_gone(thread));
	for (const std::string& event : events) {
		EXPECT_EQ(event.find("UNLOCKED"), std::string::npos) << event;
		EXPECT_EQ(event.find("OWN THREAD"), std::string::npos) << event;
		EXPECT_EQ(event.find("OFF THE MAIN"), std::string::npos) << event;
	}
}

TEST(Application, QuitsAtOnceWithoutWindowsAndSkipsWindowsAlreadyGone)
{
	Story story;
	TestApp app(&story, {});
	app.Run();
	std::vector<std::string> expected = {"ready", "work", "app quits"};
	EXPECT_EQ(story.Copy(), expected);

	// A window that quit by itself is no longer asked.
	Story second_story;
	TestApp second(&second_story, {});
	FakeWindow* window = new FakeWindow(&second_story, "gone", 0);
	thread_id thread = window->Run();
	window->PostMessage(B_QUIT_REQUESTED);
	// Waiting for the thread makes sure the window is deleted and unregistered before Run starts,
	// which fixes the order of events below. Its own loop handled the request, hence the thread
	// suffix expected here.
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	second.Run();
	std::vector<std::string> second_expected = {"gone agrees ON ITS OWN THREAD", "gone deleted",
		"ready", "work", "app quits"};
	EXPECT_EQ(second_story.Copy(), second_expected);
}

}  // namespace
