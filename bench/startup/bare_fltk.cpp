// The baseline: a bare FLTK window holding a text editor, nothing else.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

int main(int argc, char** argv)
{
	Fl_Double_Window window(100, 100, 201, 201, "bare-fltk");
	Fl_Text_Buffer buffer;
	Fl_Text_Editor editor(0, 21, 187, 165);
	editor.buffer(&buffer);
	window.end();
	window.resizable(&editor);
	window.show(argc > 0 ? 1 : 0, argv);
	return Fl::run();
}
