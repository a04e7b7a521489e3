// A small window that drags the text it is given (a file:// address list) from wherever
// it is pressed, as a file manager does: the drop target for end-to-end tests.
// Usage: drag_source TEXT
#include <cstring>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

namespace {

const char* dragged = "";

class Source : public Fl_Box {
public:
	Source() : Fl_Box(0, 0, 120, 60, "drag me") {}
	int handle(int event) override
	{
		if (event == FL_PUSH) {
			Fl::copy(dragged, static_cast<int>(strlen(dragged)), 0);
			Fl::dnd();
			return 1;
		}
		return Fl_Box::handle(event);
	}
};

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	dragged = argv[1];
	Fl_Window window(600, 100, 120, 60, "drag source");
	new Source();
	window.end();
	window.show();
	return Fl::run();
}
