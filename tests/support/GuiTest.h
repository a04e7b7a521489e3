// In-process GUI tests: a GoogleTest main that runs the tests on a thread of their own
// while the main thread runs the application's loop (and with it the toolkit's), and
// helpers that drive windows as the toolkit would.
//
// Windows are driven from the test thread; read their state under their lock.
#pragma once

#include <functional>
#include <string>

#include <SupportDefs.h>

class BWindow;

// Returns once the window's thread has dispatched every message posted to it before this
// call and the main thread has run the toolkit work that came of them. A window that
// goes away meanwhile ends the wait; a window that does not answer within 10 s fails
// the test. (Every bound here grows by SCRIVLET_TIMEOUT_SCALE, see Timeouts.h.)
void SyncWindow(BWindow* window);
// Returns once the main thread has run everything queued for it so far.
void SyncMain();
// Runs `task` on the main thread, under the toolkit lock, and waits for it.
void RunOnMain(std::function<void()> task);

// B_KEY_DOWN messages as real key presses make them, one per UTF-8 character (an
// upper-case letter carries Shift; "\n" is Enter, "\t" Tab).
void PostKeys(BWindow* window, const char* utf8_text);
// One key: Be bytes (B_ENTER, B_LEFT_ARROW, "a", ...) and modifier bits (B_COMMAND_KEY
// for a Ctrl shortcut).
void PostKey(BWindow* window, const char* bytes, uint32 modifiers = 0);

// Polls `condition` until it holds (true) or `timeout_ms` (scaled) passes (false).
bool WaitFor(std::function<bool()> condition, int timeout_ms);

// Runs a command through sh and returns its standard output without trailing line feeds.
std::string ShellOutput(const std::string& command);
// The id of the mapped X window whose name matches `pattern` (an xdotool regex), waiting
// up to `timeout_ms`; "" when none shows up.
std::string FindXWindow(const std::string& pattern, int timeout_ms = 5000);
