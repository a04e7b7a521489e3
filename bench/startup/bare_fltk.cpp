// The baseline: a bare FLTK window holding a text editor, nothing else.
// bare_fltk [--wrap] [FILE]: with FILE the editor opens it before the window shows, with
// --wrap it wraps at the window's edge (as Scrivlet does by default).
#include <cstdio>
#include <cstring>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

int main(int argc, char** argv)
{
	bool wrap = false;
	const char* file = nullptr;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--wrap") == 0)
			wrap = true;
		else
			file = argv[i];
	}
	// The size of the editor's first window at 96 dpi, its text where the editor's is.
	Fl_Double_Window window(100, 100, 585, 412, "bare-fltk");
	Fl_Text_Buffer buffer;
	Fl_Text_Editor editor(0, 21, 571, 376);
	editor.buffer(&buffer);
	if (wrap)
		editor.wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
	if (file != nullptr) {
		// Read whole, then set at once (loadfile inserts in small pieces, which takes
		// seconds for big files).
		if (FILE* f = fopen(file, "rb")) {
			std::string text;
			char chunk[1 << 16];
			size_t n;
			while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
				text.append(chunk, n);
			fclose(f);
			buffer.text(text.c_str());
		}
	}
	window.end();
	window.resizable(&editor);
	window.show(1, argv);
	return Fl::run();
}
