#include "InputMethod.h"

#include <cstdlib>
#include <cstring>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "FontWarmup.h"

// The toolkit's input context: the toolkit filters key events through it and looks up
// their text with it.
extern XIC fl_xim_ic;

namespace {

// How long after the first window shows the full method opens (seconds).
const double kCompleteAfter = 0.05;

bool deferred = false;   // the display opened without the Compose table
bool environment_set = false;  // XCOMPOSEFILE names the empty table until it is put back
bool completed = false;
XIM full_method = nullptr;
XIC our_context = nullptr;
::Window our_window = 0;

// Before the toolkit sees a key: the input context it uses is one of the full method's,
// made for the window the key is for. The toolkit makes a new context of its own (and
// destroys the one it had, ours included) whenever the focus moves to another window.
int take_keys(void* event, void*)
{
	XEvent* xevent = static_cast<XEvent*>(event);
	if (full_method == nullptr || (xevent->type != KeyPress && xevent->type != KeyRelease))
		return 0;
	::Window window = xevent->xkey.window;
	if (fl_xim_ic != our_context) {
		// Ours is gone with the toolkit's last change; this one is the toolkit's.
		if (fl_xim_ic != nullptr)
			XDestroyIC(fl_xim_ic);
		our_context = nullptr;
	}
	if (our_context != nullptr && our_window != window) {
		XDestroyIC(our_context);
		our_context = nullptr;
	}
	if (our_context == nullptr) {
		our_context = XCreateIC(full_method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
			XNClientWindow, window, XNFocusWindow, window, static_cast<void*>(nullptr));
		our_window = window;
		if (our_context != nullptr)
			XSetICFocus(our_context);
	}
	fl_xim_ic = our_context;
	return 0;
}

void complete_now(void*)
{
	if (completed)
		return;
	completed = true;
	Fl::remove_timeout(complete_now, nullptr);
	full_method = XOpenIM(fl_display, nullptr, nullptr, nullptr);
	if (full_method != nullptr)
		Fl::add_system_handler(take_keys, nullptr);
}

// The first key before the full method is open opens it, and goes through it.
int first_key(void* event, void*)
{
	XEvent* xevent = static_cast<XEvent*>(event);
	if (completed || (xevent->type != KeyPress && xevent->type != KeyRelease))
		return 0;
	complete_now(nullptr);
	return take_keys(event, nullptr);
}

// Only for X's own method, and when the user names no Compose file of their own: an
// input method server (XMODIFIERS=@im=...) or the user's file is left as it is.
bool may_defer()
{
	const char* modifiers = getenv("XMODIFIERS");
	bool own_method = modifiers == nullptr || modifiers[0] == '\0' || strcmp(modifiers, "@im=none") == 0;
	return getenv("XCOMPOSEFILE") == nullptr && own_method;
}

}  // namespace

void input_method_prepare()
{
	if (fl_display == nullptr && !environment_set && may_defer()) {
		setenv("XCOMPOSEFILE", "/dev/null", 1);
		environment_set = true;
	}
}

void input_method_restore_environment()
{
	if (environment_set) {
		unsetenv("XCOMPOSEFILE");
		environment_set = false;
	}
}

void input_method_open_display()
{
	if (fl_display != nullptr)
		return;
	if (environment_set) {
		fl_open_display();
		deferred = true;
		return;
	}
	if (!may_defer()) {
		fl_open_display();
		return;
	}
	setenv("XCOMPOSEFILE", "/dev/null", 1);
	fl_open_display();
	unsetenv("XCOMPOSEFILE");
	deferred = true;
}

void input_method_complete()
{
	static bool waiting = false;
	// A window shows: whatever it needed from the start's environment is done with.
	toolkit_fonts_ready();
	if (completed || waiting || !deferred || fl_display == nullptr)
		return;
	Fl_Window* first = Fl::first_window();
	if (first == nullptr || !first->shown())
		return;
	// Not at once: what the program draws as it starts (the text it opens) comes first.
	// The first key does not wait for it.
	waiting = true;
	Fl::add_timeout(kCompleteAfter, complete_now, nullptr);
	Fl::add_system_handler(first_key, nullptr);
}

bool input_method_deferred()
{
	return deferred;
}
