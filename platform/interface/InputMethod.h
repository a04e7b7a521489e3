// The X input method (dead keys, compose) without its cost at start-up.
//
// Opening the toolkit's input method parses the locale's whole Compose table, which is
// about a third of the time to the first window. The toolkit opens its method with the
// display, so the display is opened with an empty table (the toolkit's method then has
// none), and once the first window is up a method with the real table takes over the
// toolkit's input context, for every window that gets keys.
#pragma once

// Opens the toolkit's display, if it is not open yet, the cheap way. Main thread or
// the thread building the first window, toolkit lock held, before any other window.
// Every place in the kits that needs the display open calls this, never the toolkit's
// fl_open_display: whichever comes first (a font measured while the first window is
// built, say) opens it for all.
void input_method_open_display();
// On the main thread as the application is made, before any other thread of the kit
// runs: the display, once opened, is opened the cheap way. The environment says so
// until input_method_restore_environment, which comes once nothing started beside the
// main thread reads the environment any more (toolkit lock held).
void input_method_prepare();
void input_method_restore_environment();
// From the main loop once a window shows: opens the full method (once) a little later,
// or with the first key if that comes sooner.
void input_method_complete();
// Whether the display was opened the cheap way (for tests: whatever opened it first).
bool input_method_deferred();
