// Another X client for the text view's clipboard tests, so that the clipboard is
// crossed for real and not short-cut inside one process.
//   textview_clipboard_peer put TEXT   owns the clipboard with TEXT, prints "ready",
//                                      and serves it until stdin closes or 30 s pass.
//   textview_clipboard_peer get        prints the clipboard's text; exit 1 if none
//                                      comes within 10 s.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

namespace {

class Receiver : public Fl_Box {
public:
	Receiver() : Fl_Box(0, 0, 10, 10) {}
	int handle(int event) override
	{
		if (event != FL_PASTE)
			return Fl_Box::handle(event);
		fwrite(Fl::event_text(), 1, Fl::event_length(), stdout);
		fflush(stdout);
		exit(0);
	}
};

void StdinReadable(FL_SOCKET fd, void*)
{
	char byte;
	if (read(fd, &byte, 1) <= 0)
		exit(0);
}

void GiveUp(void* code)
{
	exit(static_cast<int>(reinterpret_cast<intptr_t>(code)));
}

}  // namespace

int main(int argc, char** argv)
{
	bool put = argc == 3 && strcmp(argv[1], "put") == 0;
	bool get = argc == 2 && strcmp(argv[1], "get") == 0;
	if (!put && !get) {
		fprintf(stderr, "usage: %s put TEXT | get\n", argv[0]);
		return 2;
	}
	Fl_Window window(10, 10, "clipboard peer");
	Receiver* receiver = new Receiver();
	window.end();
	window.show();
	Fl::flush();
	if (put) {
		Fl::copy(argv[2], static_cast<int>(strlen(argv[2])), 1);
		// The server has made this client the owner before anyone hears "ready".
		XSync(fl_display, False);
		printf("ready\n");
		fflush(stdout);
		Fl::add_fd(0, FL_READ, StdinReadable);
		Fl::add_timeout(30, GiveUp, reinterpret_cast<void*>(0));
	} else {
		Fl::paste(*receiver, 1);
		Fl::add_timeout(10, GiveUp, reinterpret_cast<void*>(1));
	}
	return Fl::run();
}
