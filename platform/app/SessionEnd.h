// Internal to the kits: the end of a session under the program's feet, by a signal
// (SIGTERM, SIGHUP, SIGINT) or a lost connection to the display. Each ends the program
// after BApplication::SessionEnded has saved what must be kept; a second one while
// that runs ends it at once.
//
// The signals are blocked in every thread but a watcher, which takes them with sigwait,
// notes the cause and writes a byte to a pipe (a handler doing only that covers any
// thread that left them unblocked). A thread of its own waits on that pipe and runs the
// hook while the rest of the program goes on, so the hook may lock windows in the usual
// order (a looper first, then the toolkit), and the watcher is free for a second signal.
#pragma once

#include <SupportDefs.h>

class BApplication;

namespace app_private {

// From BApplication::Run, before anything is dispatched: the handlers are installed
// (a signal ignored at start, as under nohup, stays ignored) and `app` is the one whose
// hook runs.
void watch_session(BApplication* app);
// From BApplication::Run once the loop has ended: from now on an end of the session
// ends the program without a hook (the quit has saved what there was to save).
void unwatch_session();
// From a thread that cannot go on, for a lost display (cause SESSION_DISPLAY_LOST):
// the session ends as for a signal, and this waits for the program to end. Never
// returns; with nothing watching the session it ends the program at once.
[[noreturn]] void end_session_now(int32 cause);

}  // namespace app_private
