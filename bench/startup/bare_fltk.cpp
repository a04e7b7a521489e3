// The baseline: a bare FLTK window holding a text editor, nothing else.
// bare_fltk [--wrap] [--size WxH] [--line N] [FILE]: with FILE the editor opens it before
// the window shows; with --wrap it wraps at the window's edge (as Scrivlet does by
// default); --size is the window's size (900x600, as the benchmarks give Scrivlet);
// --line puts the caret at the start of line N (from 1). The text is in Scrivlet's font
// and size (DejaVu Sans Mono, 12 pixels) with tabs of 4, so both show the same rows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

int main(int argc, char** argv)
{
	bool wrap = false;
	int width = 900, height = 600, line = 0;
	const char* file = nullptr;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--wrap") == 0)
			wrap = true;
		else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc)
			sscanf(argv[++i], "%dx%d", &width, &height);
		else if (strcmp(argv[i], "--line") == 0 && i + 1 < argc)
			line = atoi(argv[++i]);
		else
			file = argv[i];
	}
	// Laid out as Scrivlet's window is: a menu bar's height above the text, a status
	// line below it.
	Fl_Double_Window window(100, 100, width, height, "bare-fltk");
	Fl_Text_Buffer buffer;
	Fl_Text_Editor editor(0, 21, width, height - 21 - 15);
	editor.buffer(&buffer);
	Fl::set_font(FL_FREE_FONT, " DejaVu Sans Mono");
	editor.textfont(FL_FREE_FONT);
	editor.textsize(12);
	buffer.tab_distance(4);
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
	if (line > 1) {
		editor.insert_position(buffer.skip_lines(0, line - 1));
		editor.show_insert_position();
	}
	window.end();
	window.resizable(&editor);
	window.show(1, argv);
	return Fl::run();
}
