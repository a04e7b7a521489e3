// BApplication: the program's looper, run on the main thread.
#pragma once

#include <Looper.h>
#include <Messenger.h>

// SessionEnded's cause when the connection to the display was lost; otherwise it is
// the number of the signal that ended the session.
const int32 SESSION_DISPLAY_LOST = 0;

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	virtual ~BApplication();

	// Calls ReadyToRun, then runs the loop on the calling thread until the application
	// quits. Messages posted to be_app are dispatched here, with no toolkit lock held.
	virtual thread_id Run();
	virtual void Quit();
	// The default asks every window (QuitRequested under its lock) and quits them all
	// when each agrees; it answers false, quitting none, when one declines.
	virtual bool QuitRequested();
	virtual void ReadyToRun();
	// The session ends under the program: SIGTERM, SIGHUP or SIGINT came, or the
	// connection to the display was lost. Save what must be kept, asking nothing: the
	// program ends when this returns, and a second signal meanwhile ends it at once.
	// Called once, on a thread of its own, with nothing locked, while the rest of the
	// program runs on (for a lost display, the toolkit's thread has stopped); wait for
	// locks with a timeout. The default does nothing.
	virtual void SessionEnded(int32 cause);
	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);
	virtual void MessageReceived(BMessage* message);
	virtual void DispatchMessage(BMessage* message, BHandler* handler);

	const char* Signature() const;
	bool IsRunning() const;

	// Windows tell the application they exist, for its quit handling.
	static void RegisterWindow(BLooper* window);
	static void UnregisterWindow(BLooper* window);
	int32 CountWindows() const;
	// The index-th live window, or NULL; the pointer is only as good as the window's life.
	BLooper* WindowAt(int32 index) const;

protected:
	void MessagePosted() override;

private:
	char signature_[256];
	bool running_ = false;
	bool quit_ = false;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
