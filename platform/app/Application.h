// BApplication: the program's looper, run on the main thread.
#pragma once

#include <Looper.h>
#include <Messenger.h>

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
