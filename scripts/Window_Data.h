// The launch record a runner thread receives: which window, which mode, and the
// word to look up. The window that starts a runner owns it; the runner only reads it.
#pragma once

#include <Messenger.h>

class ScrivletWindow;

struct Window_Data {
	ScrivletWindow* window;
	bool run_mode;   // true: run "Scrivlet_Script"; false: look up `word` ("PythonDoc")
	bool launch;     // true: start the terminal on the wrapper; false: only write the files
	char word[258];  // NUL-terminated, at most 257 bytes; read only when !run_mode
	// The window's address for the runner. A runner can outlive its window, and a
	// later window may be built at the same address: the messenger knows the difference.
	BMessenger target;
};
