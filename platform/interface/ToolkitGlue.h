// Internal to the interface and tracker kits: how Be objects reach the toolkit.
// This header includes no toolkit header, but its users do.
//
// Threads: the main thread runs the toolkit's event loop (holding the toolkit lock
// while it handles events) and never takes a looper lock. A looper thread that touches
// a widget holds its looper lock (if any) first, then the toolkit lock (ToolkitLock).
#pragma once

#include <functional>
#include <string>

#include <SupportDefs.h>

class BMessage;
class BView;
class BWindow;
class Fl_Widget;
class Fl_Window;

// Sets up the toolkit's threading once; called on the main thread at start-up (a static
// initialiser in the interface kit does it), and idempotent.
void toolkit_init();

// Holds the toolkit lock for a scope. Recursive. On release it wakes the main loop so
// that changes made under it get drawn.
class ToolkitLock {
public:
	ToolkitLock();
	~ToolkitLock();
	ToolkitLock(const ToolkitLock&) = delete;
	ToolkitLock& operator=(const ToolkitLock&) = delete;
};

// Queues a task for the main thread; the main loop runs it under the toolkit lock.
// Never blocks, whatever the load.
void toolkit_run_on_main(std::function<void()> task);

// From toolkit callbacks on the main thread: posts the message to the window that
// `view` belongs to, addressed to `view` (or to the window when view is NULL). Does
// nothing when the view is no longer in a live window. Takes ownership of message.
void toolkit_post_to_view(BView* view, BMessage* message);
void toolkit_post_to_window(BWindow* window, BMessage* message);

// Turns the toolkit's current key event into Be key bytes and modifier bits.
// Returns false for keys that have no Be meaning (bare modifiers, dead keys). F1 to F12
// are B_FUNCTION_KEY, their message's "key" B_F1_KEY to B_F12_KEY.
bool toolkit_event_to_be_key(std::string* bytes, uint32* modifiers);

// Makes a B_KEY_DOWN message ("bytes" string, "modifiers" int32, "key" int32 raw key,
// "raw_char" int32, "when" int64) for the current key event; NULL when the key has no
// Be meaning. With Command (Ctrl) held, "bytes" is the key's own character (the letter,
// upper case with Shift), not a control character, as on the Be API.
BMessage* toolkit_key_message();
// The same message from given parts, for a key that is not the current event (tests).
BMessage* toolkit_make_key_message(const char* bytes, uint32 modifiers, int32 key,
	int32 raw_char);

// From the main thread, under the toolkit lock: the view a widget shows (the widget
// handed to BView::SetToolkitWidget, or a widget inside it), NULL once the view or its
// window is going. Toolkit callbacks reach their view only through this.
BView* toolkit_view_for(const Fl_Widget* widget);
// The toolkit window that shows a BWindow (for tests and the kits); NULL once it is gone.
Fl_Window* toolkit_window_of(BWindow* window);

// A window answers a B_TOOLKIT_SYNC message, once every message posted before it has
// been dispatched, by calling its "hook" (a toolkit_sync_hook, as a pointer) with its
// "token" (int64) on the window's thread.
enum { B_TOOLKIT_SYNC = '_ksy' };
typedef void (*toolkit_sync_hook)(int64 token);
