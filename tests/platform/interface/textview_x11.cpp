// X11 helpers for the text view tests, apart from them: the X headers define macros
// (None, Bool, Status, ...) that would clash with test code.
#include <FL/Fl.H>
#include <FL/x.H>

#include "GuiTest.h"

// Makes the main thread take in every event the X server has sent this process so far.
void ProcessPendingXEvents()
{
	RunOnMain([] {
		XSync(fl_display, False);
		Fl::check();
	});
}
