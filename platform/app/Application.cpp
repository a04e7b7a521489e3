#include "Application.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "LooperCore.h"
#include "Message.h"
#include "SessionEnd.h"

using namespace app_private;

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// The windows, held weakly, so a window that is gone is skipped rather than touched,
// whatever its address now holds.
struct WindowList {
	std::mutex mu;
	std::vector<std::pair<BLooper*, std::weak_ptr<LooperCore>>> windows;
};

WindowList& window_list()
{
	static WindowList* list = new WindowList;
	return *list;
}

// Without an event loop the application waits on its own queue; with one it hands the
// wait to the loop. A Wake that comes before the Wait still makes it return (the loop
// promises that), so the cap is only there to keep the wait finite: an idle program is
// woken once an hour.
const bigtime_t kLongestLoopWait = 3600LL * 1000000;

}  // namespace

BApplication::BApplication(const char* signature)
	: BLooper("application", B_NORMAL_PRIORITY)
{
	std::strncpy(signature_, signature ? signature : "", sizeof(signature_) - 1);
	signature_[sizeof(signature_) - 1] = '\0';
	be_app = this;
	be_app_messenger = BMessenger(this);
#if defined(__GLIBC__)
	// Big blocks (a text, the copy a file is read into) get pages of their own, given
	// back to the system when freed: by default the C library raises this bound after
	// the first such block is freed, and the heap then keeps what later ones leave.
	mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
	if (EventLoop* loop = EventLoop::Installed())
		loop->ApplicationMade();
}

BApplication::~BApplication()
{
	if (be_app == this) {
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
}

thread_id BApplication::Run()
{
	CorePtr core = Core();
	thread_id me = find_thread(nullptr);
	{
		std::lock_guard<std::mutex> g(core->m);
		if (!core->alive || core->started)
			return B_BAD_THREAD_STATE;
		core->started = true;
		core->thread = me;
		running_ = true;
	}
	Unlock();  // the lock taken at construction

	watch_session(this);
	DispatchQueued(new BMessage(B_READY_TO_RUN), this);
	for (;;) {
		BHandler* handler;
		BMessage* message;
		while (!QuitWasRequested() && (message = NextQueuedMessage(&handler)) != nullptr)
			DispatchQueued(message, handler);
		if (QuitWasRequested())
			break;

		bigtime_t wait = B_INFINITE_TIMEOUT;
		bool idle_due = false;
		{
			std::lock_guard<std::mutex> g(core->m);
			if (core->idle_interval != B_INFINITE_TIMEOUT) {
				bigtime_t now = system_time();
				idle_due = now >= core->next_idle;
				wait = idle_due ? 0 : core->next_idle - now;
			}
		}
		if (idle_due) {
			if (lock_core(core, B_INFINITE_TIMEOUT) == B_OK) {
				bool still_idling;
				{
					std::lock_guard<std::mutex> g(core->m);
					still_idling = core->idle_interval != B_INFINITE_TIMEOUT;
				}
				if (still_idling)
					Idle();
				{
					std::lock_guard<std::mutex> g(core->m);
					if (core->idle_interval != B_INFINITE_TIMEOUT)
						core->next_idle = system_time() + core->idle_interval;
				}
				unlock_core(core);
			}
			continue;
		}

		if (EventLoop* loop = EventLoop::Installed()) {
			loop->Wait(std::min(wait, kLongestLoopWait));
		} else {
			std::unique_lock<std::mutex> lk(core->m);
			auto ready = [&] { return !core->queue.empty() || core->quitting; };
			if (wait == B_INFINITE_TIMEOUT)
				core->queue_cv.wait(lk, ready);
			else
				core->queue_cv.wait_for(lk, std::chrono::microseconds(wait), ready);
		}
	}

	unwatch_session();
	{
		std::lock_guard<std::mutex> g(core->m);
		running_ = false;
	}
	// From now on the application takes no messages and cannot be locked.
	retire_core(core);
	return me;
}

void BApplication::Quit()
{
	// Run ends after the current message; the object stays for main to delete.
	CorePtr core = Core();
	{
		std::lock_guard<std::mutex> g(core->m);
		core->quitting = true;
	}
	core->queue_cv.notify_all();
	if (EventLoop* loop = EventLoop::Installed())
		loop->Wake();
}

bool BApplication::QuitRequested()
{
	std::vector<std::pair<BLooper*, CorePtr>> windows;
	{
		WindowList& list = window_list();
		std::lock_guard<std::mutex> g(list.mu);
		for (const auto& entry : list.windows) {
			if (CorePtr core = entry.second.lock())
				windows.emplace_back(entry.first, core);
		}
	}
	// Lock every window that is still there, ask each; quit them all only if all agree.
	std::vector<std::pair<BLooper*, CorePtr>> locked;
	for (const auto& window : windows) {
		if (lock_core(window.second, B_INFINITE_TIMEOUT) == B_OK)
			locked.push_back(window);
	}
	for (const auto& window : locked) {
		if (!window.first->QuitRequested()) {
			for (const auto& held : locked)
				unlock_core(held.second);
			return false;
		}
	}
	// Still locked, from this thread: each Quit waits for its window's thread to end.
	for (const auto& window : locked)
		window.first->Quit();
	return true;
}

void BApplication::ReadyToRun()
{
}

void BApplication::SessionEnded(int32 cause)
{
	(void)cause;
}

void BApplication::ArgvReceived(int32 argc, char** argv)
{
	(void)argc;
	(void)argv;
}

void BApplication::RefsReceived(BMessage* message)
{
	(void)message;
}

void BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler == nullptr || handler == this) {
		switch (message->what) {
			case B_QUIT_REQUESTED:
				if (QuitRequested())
					Quit();
				return;
			case B_READY_TO_RUN:
				ReadyToRun();
				return;
			case B_ARGV_RECEIVED: {
				std::vector<std::string> strings;
				const char* arg;
				for (int32 i = 0; message->FindString("argv", i, &arg) == B_OK; i++)
					strings.push_back(arg);
				std::vector<char*> argv;
				for (std::string& s : strings)
					argv.push_back(&s[0]);
				argv.push_back(nullptr);
				ArgvReceived(static_cast<int32>(strings.size()), argv.data());
				return;
			}
			case B_REFS_RECEIVED:
				RefsReceived(message);
				return;
			default:
				break;
		}
	}
	BLooper::DispatchMessage(message, handler);
}

const char* BApplication::Signature() const
{
	return signature_;
}

bool BApplication::IsRunning() const
{
	CorePtr core = Core();
	std::lock_guard<std::mutex> g(core->m);
	return running_;
}

void BApplication::RegisterWindow(BLooper* window)
{
	if (window == nullptr)
		return;
	WindowList& list = window_list();
	std::lock_guard<std::mutex> g(list.mu);
	for (const auto& entry : list.windows) {
		if (entry.first == window && !entry.second.expired())
			return;
	}
	list.windows.emplace_back(window, window->core_);
}

void BApplication::UnregisterWindow(BLooper* window)
{
	WindowList& list = window_list();
	std::lock_guard<std::mutex> g(list.mu);
	list.windows.erase(std::remove_if(list.windows.begin(), list.windows.end(),
		[&](const std::pair<BLooper*, std::weak_ptr<LooperCore>>& entry) {
			return entry.first == window || entry.second.expired();
		}), list.windows.end());
}

int32 BApplication::CountWindows() const
{
	WindowList& list = window_list();
	std::lock_guard<std::mutex> g(list.mu);
	int32 count = 0;
	for (const auto& entry : list.windows) {
		if (CorePtr core = entry.second.lock()) {
			std::lock_guard<std::mutex> cg(core->m);
			if (core->alive)
				count++;
		}
	}
	return count;
}

BLooper* BApplication::WindowAt(int32 index) const
{
	WindowList& list = window_list();
	std::lock_guard<std::mutex> g(list.mu);
	int32 seen = 0;
	for (const auto& entry : list.windows) {
		if (CorePtr core = entry.second.lock()) {
			std::lock_guard<std::mutex> cg(core->m);
			if (core->alive && seen++ == index)
				return entry.first;
		}
	}
	return nullptr;
}

void BApplication::MessagePosted()
{
	if (EventLoop* loop = EventLoop::Installed())
		loop->Wake();
}
