// BTextView styled through the styler interface, with a styler of the test's own: the
// view asks for the lines it shows, keeps their states, styles again after an edit until
// the states settle, draws with the style table, pairs brackets where the styler says,
// and shows line marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <TextStyler.h>

#include "TextViewWindow.h"

namespace {

// '{' opens a level and '}' closes one; the bytes of a line take the style of the level
// it starts at (1 or 2; none at level 0). The state is the level in the top byte, so a
// view that kept only a byte of it would lose it. Records the lines it is given.
class LevelStyler : public BTextStyler {
public:
	static const uint32 kLevel = 0x01000000;

	uint32 StyleLine(const char* text, int32 length, uint32 state,
		std::vector<text_style_span>* spans) override
	{
		asked.emplace_back(text, static_cast<size_t>(length));
		int level = static_cast<int>(state / kLevel);
		if (length > 0 && level > 0)
			spans->push_back({0, length, static_cast<uint8>(std::min(level, 2))});
		for (int32 i = 0; i < length; i++) {
			if (text[i] == '{')
				level++;
			else if (text[i] == '}' && level > 0)
				level--;
		}
		return static_cast<uint32>(level) * kLevel;
	}

	// Toolkit lock held.
	std::vector<std::string> asked;
};

// "line N" for N in [0, count), with the given lines' text replaced.
std::string Numbered(int count, const std::vector<std::pair<int, std::string>>& special = {})
{
	std::string text;
	for (int i = 0; i < count; i++) {
		std::string line = "line " + std::to_string(i);
		for (const auto& s : special)
			if (s.first == i)
				line = s.second;
		text += line + (i + 1 < count ? "\n" : "");
	}
	return text;
}

// The numbers of the "line N" lines the styler was asked for, after what is damaged
// has been drawn; clears the record.
std::vector<int> AskedSinceLast(LevelStyler* styler)
{
	std::vector<int> numbers;
	RunOnMain([&] {
		Fl::flush();
		for (const std::string& line : styler->asked)
			if (line.compare(0, 5, "line ") == 0)
				numbers.push_back(atoi(line.c_str() + 5));
		styler->asked.clear();
	});
	std::sort(numbers.begin(), numbers.end());
	return numbers;
}

int StyleOfLine(TextViewWindow& w, int line)
{
	return w.Displayed([&](TextDisplay* d) { return d->StyleAt(d->Lines().Start(line)); });
}

}  // namespace

TEST(TextStyler, TheViewStylesTheLinesItShowsAndKeepsTheirStates)
{
	LevelStyler* styler = new LevelStyler();
	TextViewWindow w(Numbered(5000, {{10, "{"}, {20, "}"}}), styler);
	int rows = w.Displayed([](TextDisplay* d) { return d->VisibleRows(); });
	ASSERT_GT(rows, 5);

	// Shown: only the lines on screen are styled.
	std::vector<int> asked = AskedSinceLast(styler);
	ASSERT_FALSE(asked.empty());
	EXPECT_LE(asked.back(), rows + 1);
	EXPECT_EQ(StyleOfLine(w, 5), 0);
	EXPECT_EQ(StyleOfLine(w, 15), 1);
	EXPECT_EQ(StyleOfLine(w, 25), 0);

	// Far down, the lines on the way get their states once; a redraw styles the shown
	// lines from the states kept, not the text above again.
	w.Locked([](BTextView* v) { v->GoToLine(3000); return 0; });
	asked = AskedSinceLast(styler);
	ASSERT_FALSE(asked.empty());
	EXPECT_LE(asked.back(), 3000 + rows + 1);
	w.Locked([](BTextView* v) { v->GoToLine(3002); return 0; });
	w.Displayed([](TextDisplay* d) { d->redraw(); return 0; });
	asked = AskedSinceLast(styler);
	ASSERT_FALSE(asked.empty());
	EXPECT_GE(asked.front(), 3000 - rows) << "lines above the screen styled again";

	// An edit that leaves the state as it was styles its own line and what is drawn.
	w.Locked([](BTextView* v) { v->GoToLine(5); return 0; });
	AskedSinceLast(styler);
	w.Keys("x");
	asked = AskedSinceLast(styler);
	ASSERT_FALSE(asked.empty());
	EXPECT_LE(asked.back(), 5 + rows + 1);

	// One that changes the state restyles below until the states come out as before:
	// through the rest of the text here, so a line far below shows the new level.
	w.Keys("{");
	asked = AskedSinceLast(styler);
	ASSERT_FALSE(asked.empty());
	EXPECT_GT(asked.back(), 1000);
	EXPECT_EQ(StyleOfLine(w, 4), 0);
	EXPECT_EQ(StyleOfLine(w, 8), 1);
	EXPECT_EQ(StyleOfLine(w, 15), 2);
	EXPECT_EQ(StyleOfLine(w, 25), 1);
	EXPECT_EQ(StyleOfLine(w, 4999), 1);
	w.Keys("\b\b");
	EXPECT_EQ(w.Text(), Numbered(5000, {{10, "{"}, {20, "}"}}));
	EXPECT_EQ(StyleOfLine(w, 15), 1);
	EXPECT_EQ(StyleOfLine(w, 25), 0);
	EXPECT_EQ(StyleOfLine(w, 4999), 0);

	// Without a styler, everything is plain and nothing is asked.
	w.Locked([](BTextView* v) { v->SetStyler(nullptr); return 0; });
	EXPECT_EQ(StyleOfLine(w, 15), 0);
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->Styler(); }), nullptr);
}

TEST(TextStyler, BracketsPairWhereTheStylerSaysTheyAreCode)
{
	struct Case {
		bool styled;
		const char* text;
		int32 caret;
		int first, second;  // -1: none
	} cases[] = {
		{true, "(a\n{\n)\n}\n)", 0, 0, 9},   // the ")" inside the level is not code
		{false, "(a\n{\n)\n}\n)", 0, 0, 5},  // plain text: every bracket pairs
		{true, "{\n(\n}\n(", 4, -1, -1},    // the caret's own bracket is not code
		{true, "{\n(\n}\n(", 6, -1, -1},    // an opening bracket with no partner
	};
	for (const Case& c : cases) {
		TextViewWindow w(c.text, c.styled ? new LevelStyler() : nullptr);
		w.SetText(c.text, c.caret, c.caret);
		std::pair<int, int> got = w.Displayed([](TextDisplay* d) {
			int a = -1, b = -1;
			d->MatchedBrackets(&a, &b);
			return std::make_pair(a, b);
		});
		EXPECT_EQ(got, std::make_pair(c.first, c.second)) << c.text << " caret " << c.caret;
	}
}

namespace {

struct Pixels {
	int width = 0;
	int height = 0;
	std::vector<unsigned char> rgb;

	int Count(const std::function<bool(int r, int g, int b)>& is) const
	{
		int n = 0;
		for (size_t i = 0; i + 2 < rgb.size(); i += 3)
			n += is(rgb[i], rgb[i + 1], rgb[i + 2]);
		return n;
	}
	// The longest run of pixels side by side in a pixel row.
	int LongestRun(const std::function<bool(int r, int g, int b)>& is) const
	{
		int longest = 0;
		for (int y = 0; y < height; y++) {
			int run = 0;
			for (int x = 0; x < width; x++) {
				size_t i = 3 * (static_cast<size_t>(y) * width + x);
				run = i + 2 < rgb.size() && is(rgb[i], rgb[i + 1], rgb[i + 2]) ? run + 1 : 0;
				longest = std::max(longest, run);
			}
		}
		return longest;
	}
	bool At(int x, int y, int r, int g, int b) const
	{
		size_t i = 3 * (static_cast<size_t>(y) * width + x);
		return i + 2 < rgb.size() && rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
	}
};

// The row of `line` as the X server shows it, from the text's left edge, 200 pixels wide.
Pixels RowPixels(TextViewWindow& w, int line)
{
	Pixels pixels;
	int offset = w.Displayed([&](TextDisplay* d) { return d->Lines().Start(line); });
	RunOnMain([&] {
		Fl::flush();
		auto* display = dynamic_cast<TextDisplay*>(w.view->ToolkitWidget());
		int x = 0, y = 0, height = 0;
		if (display == nullptr || !display->PointAt(offset, &x, &y, &height))
			return;
		Fl_Window* window = display->window();
		window->make_current();
		pixels.width = 200;
		pixels.height = height;
		unsigned char* rgb = fl_read_image(nullptr, x, y, pixels.width, height);
		if (rgb != nullptr)
			pixels.rgb.assign(rgb, rgb + 3 * pixels.width * height);
		delete[] rgb;
	});
	return pixels;
}

bool Reddish(int r, int g, int b)
{
	return r > 150 && g < 90 && b < 90;
}

bool Bluish(int r, int g, int b)
{
	return b > 150 && r < 90 && g < 90;
}

}  // namespace

TEST(TextStyler, TheStyleTableColoursTheTextAndMarksShowOnWholeLines)
{
	const text_style styles[] = {
		{{0, 0, 0, 0}, {0, 0, 0, 0}, 0},                 // plain
		{{255, 0, 0, 255}, {0, 0, 0, 0}, 0},             // level 1: red
		{{0, 0, 0, 0}, {255, 255, 0, 255}, 0},           // level 2: on yellow
		{{0, 0, 0, 0}, {0, 200, 0, 255}, 0},             // a mark: green line
		{{0, 0, 255, 255}, {0, 0, 0, 0}, B_TEXT_WAVY_LINE},  // a mark: blue, wavy
		{{0, 0, 255, 255}, {0, 0, 0, 0}, B_TEXT_UNDERLINE},  // a mark: blue, underlined
	};
	const std::string text =
		"plain line\n{\nred line\n{\nyellow line\n}}\nplain again\nlast\n        ";
	TextViewWindow w(text, new LevelStyler(), styles, 6);

	Pixels plain = RowPixels(w, 0);
	ASSERT_FALSE(plain.rgb.empty());
	EXPECT_EQ(plain.Count(Reddish), 0);
	Pixels red = RowPixels(w, 2);
	EXPECT_GT(red.Count(Reddish), 10);
	EXPECT_TRUE(red.At(190, red.height / 2, 255, 255, 255));
	Pixels yellow = RowPixels(w, 4);
	EXPECT_TRUE(yellow.At(1, 1, 255, 255, 0));  // behind the text
	EXPECT_TRUE(yellow.At(190, 1, 255, 255, 255));  // not past it

	// A mark's background fills its line; its foreground colours the plain text, and
	// its wavy line runs under it (alone under blanks).
	w.Locked([](BTextView* v) { v->SetLineMark(6, 3); v->SetLineMark(0, 4); v->SetLineMark(8, 4); return 0; });
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(6); }), 3);
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(5); }), -1);
	Pixels marked = RowPixels(w, 6);
	EXPECT_TRUE(marked.At(190, marked.height / 2, 0, 200, 0));
	EXPECT_TRUE(RowPixels(w, 5).At(190, marked.height / 2, 255, 255, 255));
	Pixels wavy = RowPixels(w, 0);
	EXPECT_GT(wavy.Count(Bluish), plain.Count(Bluish) + 20);
	Pixels blanks = RowPixels(w, 8);
	EXPECT_GT(blanks.Count(Bluish), 20);
	EXPECT_TRUE(blanks.At(120, 1, 255, 255, 255));  // past the blanks
	EXPECT_LT(blanks.LongestRun(Bluish), 8) << "wavy, not straight";
	w.Locked([](BTextView* v) { v->SetLineMark(8, 5); return 0; });
	EXPECT_GT(RowPixels(w, 8).LongestRun(Bluish), 30);
	// The styler's colour wins over a mark's foreground.
	w.Locked([](BTextView* v) { v->SetLineMark(2, 4); return 0; });
	EXPECT_GT(RowPixels(w, 2).Count(Reddish), 10);

	// Marks move with their lines and go with them.
	w.SetText(text, 0, 0);
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(6); }), -1) << "a new text keeps no mark";
	w.Locked([](BTextView* v) { v->SetLineMark(6, 3); v->SetLineMark(2, 4); return 0; });
	w.Keys("\n");  // a line at the top: both move down
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(7); }), 3);
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(3); }), 4);
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(6); }), -1);
	auto caret_to_line = [&](int line) {
		int32 start = w.Displayed([&](TextDisplay* d) { return d->Lines().Start(line); });
		w.Locked([&](BTextView* v) { v->Select(start, start); return 0; });
	};
	caret_to_line(7);
	w.Keys("\b");  // line 7 joins line 6: its mark goes
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(6); }), -1);
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(7); }), -1);
	caret_to_line(3);
	w.Keys("x");  // typing in a line keeps its mark
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(3); }), 4);
	w.Locked([](BTextView* v) { v->ClearLineMark(3); return 0; });
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(3); }), -1);
	w.Locked([](BTextView* v) { v->SetLineMark(1, 3); v->ClearLineMarks(); return 0; });
	EXPECT_EQ(w.Locked([](BTextView* v) { return v->LineMark(1); }), -1);
	EXPECT_FALSE(RowPixels(w, 1).At(190, 1, 0, 200, 0));
}
