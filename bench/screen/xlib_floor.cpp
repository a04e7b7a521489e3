// The floor under every editor: a plain Xlib window that draws a character for each key
// and nothing else. xlib_floor [--size WxH]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

// Waits for X events in an endless loop, drawing each key's text straight to the window and
// keeping no copy of it.
int main(int argc, char** argv)
{
	int width = 900, height = 600;
	// Stopping one short of argc guarantees that --size has a value to read.
	for (int i = 1; i + 1 < argc; i++)
		if (strcmp(argv[i], "--size") == 0)
			sscanf(argv[++i], "%dx%d", &width, &height);
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return 1;
	int screen = DefaultScreen(display);
	Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100,
		static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
		BlackPixel(display, screen), WhitePixel(display, screen));
	XStoreName(display, window, "xlib-floor");
	// Selected before mapping, so the first Expose is not missed.
	XSelectInput(display, window, KeyPressMask | ExposureMask);
	XMapWindow(display, window);
	GC gc = XCreateGC(display, window, 0, nullptr);
	XSetForeground(display, gc, BlackPixel(display, screen));
	int column = 0;
	for (;;) {
		XEvent event;
		XNextEvent(display, &event);
		if (event.type == KeyPress) {
			char text[8];
			KeySym sym;
			int n = XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
			if (n > 0) {
				// Column 99 draws at x = 703; column 100 starts over at x = 10.
				XDrawImageString(display, window, gc, 10 + 7 * (column % 100), 40, text, n);
				column++;
				// Sends the drawing now, even if more events are already queued.
				XFlush(display);
			}
		} else if (event.type == Expose && event.xexpose.count == 0) {
			// Exposure restores only this label, not typed characters.
			XDrawString(display, window, gc, 10, 20, "xlib floor", 10);
			XFlush(display);
		}
	}
}
