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
void input_method_open_display();
// From the main loop once a window shows: opens the full method (once).
void input_method_complete();
