// Colouring on the real program under Xvfb: after Go to Line into a long docstring, and
// just past it, the window shows what the whole text gives, read back from its pixels.
// (That a line shows plain, never in a guessed colour, until its state is known, the
// in-process tests of the text view check.)
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "Desktop.h"
#include "TempHome.h"
#include "Timeouts.h"

namespace {

// The ink of the text area, by the colour its pixels lean to: the string colour is
// green, keywords purple, comments red; plain text is black. Pixels of the white ground
// and the pale ones of anti-aliasing edges count for none.
struct Ink {
	int green = 0, purple = 0, red = 0, black = 0;
};

Ink InkOf(const std::string& window_id)
{
	Ink ink;
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return ink;
	Window window = static_cast<Window>(std::stoul(window_id));
	XWindowAttributes attributes;
	if (XGetWindowAttributes(display, window, &attributes)) {
		int w = attributes.width, h = attributes.height;
		XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w),
			static_cast<unsigned>(h), AllPlanes, ZPixmap);
		// The text area: below the menu bar, above the strip, left of the scroll bar.
		for (int y = 25; image != nullptr && y < h - 20; y++) {
			for (int x = 4; x < w - 20; x++) {
				unsigned long pixel = XGetPixel(image, x, y);
				int r = static_cast<int>((pixel >> 16) & 0xff);
				int g = static_cast<int>((pixel >> 8) & 0xff);
				int b = static_cast<int>(pixel & 0xff);
				if (g > 60 && g > r + 40 && g > b + 40)
					ink.green++;
				else if (r > 100 && b > 100 && g + 50 < r && g + 50 < b)
					ink.purple++;
				else if (r > 120 && g + 60 < r && b + 60 < r)
					ink.red++;
				else if (r < 100 && g < 100 && b < 100 && std::abs(r - g) < 25 && std::abs(g - b) < 25)
					ink.black++;
			}
		}
		if (image != nullptr)
			XDestroyImage(image);
	}
	XCloseDisplay(display);
	return ink;
}

std::string Describe(const Ink& ink)
{
	return "green " + std::to_string(ink.green) + ", purple " + std::to_string(ink.purple)
		+ ", red " + std::to_string(ink.red) + ", black " + std::to_string(ink.black);
}

// Reads the window until `done` holds or 10 s pass; returns the last reading.
Ink WaitForInk(const std::string& window, const std::function<bool(const Ink&)>& done)
{
	Ink ink;
	for (int waited = 0; waited < ScaledMs(10000); waited += 50) {
		ink = InkOf(window);
		if (done(ink))
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return ink;
}

void GoToLine(const std::string& window, const std::string& line)
{
	Editor::Key(window, "ctrl+l");
	Editor::Type(window, line);
	Editor::Key(window, "Return");
}

}  // namespace

TEST(ColourEndToEnd, GoToLineIntoALongDocstringShowsItAsTheWholeTextDoes)
{
	// A docstring on lines 4501 to 5301 of 6000, counted as the Line label counts (the
	// file has no "#!" line, so the first is line 2); prose full of keywords and quotes
	// inside it, code of every colour around it.
	std::string text;
	for (int line = 2; line < 6002; line++) {
		if (line == 4501)
			text += "\"\"\"The table, for those who don't read code: if x is None, return [it]";
		else if (line > 4501 && line < 5301)
			text += "for each row in the table, import it; if it's (not) there, raise 'no' " + std::to_string(line);
		else if (line == 5301)
			text += "end of the docstring\"\"\"";
		else
			text += "def f" + std::to_string(line) + "(x): return x + 1  # line " + std::to_string(line);
		text += '\n';
	}
	TempHome home;
	WriteFileBytes(home.Path() + "/doc.py", text);
	// A window of a dozen lines, so that just past the docstring none of it shows.
	mkdir((home.Path() + "/.config").c_str(), 0700);
	mkdir(home.ProgramFolder().c_str(), 0755);
	WriteFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs", "4 line(s):\ntop = 100.000000\n"
		"left = 100.000000\nright = 300.000000\nbottom = 300.000000\n");
	Editor editor(home.Path(), "doc.py");
	std::string window = Editor::FindWindow("^Scrivlet -> doc.py$");
	ASSERT_FALSE(window.empty());

	// Into the docstring: prose in the string colour only, no keyword's, nothing plain
	// but the caret.
	GoToLine(window, "5250");
	auto prose = [](const Ink& i) { return i.green > 300 && i.purple == 0 && i.red == 0 && i.black < 60; };
	Ink ink = WaitForInk(window, prose);
	EXPECT_TRUE(prose(ink)) << Describe(ink);

	// Just past its end: code again, with its keywords and comments, no string.
	GoToLine(window, "5310");
	auto code = [](const Ink& i) { return i.purple > 100 && i.red > 100 && i.green == 0; };
	ink = WaitForInk(window, code);
	EXPECT_TRUE(code(ink)) << Describe(ink);

	Editor::Key(window, "ctrl+q");
	EXPECT_EQ(editor.WaitExit(), 0);
}
