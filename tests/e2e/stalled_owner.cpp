// A selection owner that stops sending: it takes the clipboard (or, with "primary", the
// primary selection), answers a request for text with the start of an incremental
// transfer, and never sends a piece. Prints "ready" once it owns the selection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return 1;
	Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
	bool primary = argc > 1 && strcmp(argv[1], "primary") == 0;
	Atom selection = primary ? XA_PRIMARY : XInternAtom(display, "CLIPBOARD", False);
	Atom targets = XInternAtom(display, "TARGETS", False);
	Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
	Atom incr = XInternAtom(display, "INCR", False);
	XSetSelectionOwner(display, selection, window, CurrentTime);
	if (XGetSelectionOwner(display, selection) != window)
		return 1;
	printf("ready\n");
	fflush(stdout);
	for (;;) {
		XEvent event;
		XNextEvent(display, &event);
		if (event.type != SelectionRequest)
			continue;
		XSelectionRequestEvent& request = event.xselectionrequest;
		Atom property = request.property != None ? request.property : request.target;
		if (request.target == targets) {
			Atom offered[] = {targets, utf8, XA_STRING};
			XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
				reinterpret_cast<unsigned char*>(offered), 3);
		} else {
			long size = 50L << 20;
			XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
				reinterpret_cast<unsigned char*>(&size), 1);
		}
		XEvent reply = {};
		reply.xselection.type = SelectionNotify;
		reply.xselection.requestor = request.requestor;
		reply.xselection.selection = request.selection;
		reply.xselection.target = request.target;
		reply.xselection.property = property;
		reply.xselection.time = request.time;
		XSendEvent(display, request.requestor, False, NoEventMask, &reply);
		XFlush(display);
	}
}
