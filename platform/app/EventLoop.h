// The application's event loop on the main thread. Without a toolkit the application
// waits on its own queue; the interface kit installs a loop that also runs the
// toolkit's events, so the main thread serves both.
#pragma once

#include <SupportDefs.h>

class EventLoop {
public:
	virtual ~EventLoop();
	// On the main thread: handles toolkit events until woken or `timeout` (us) passes.
	// Called without any looper lock held.
	virtual void Wait(bigtime_t timeout) = 0;
	// From any thread: makes a Wait in progress return soon.
	virtual void Wake() = 0;
	// On the main thread as the application is made, before it starts threads of its
	// own: the toolkit may start what its first window will need.
	virtual void ApplicationMade() {}

	static void Install(EventLoop* loop);  // the loop lives for the program
	static EventLoop* Installed();
};
