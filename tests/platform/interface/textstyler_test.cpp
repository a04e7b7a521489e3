// BTextView styled through the styler interface, with a styler of the test's own: the
// view asks for the lines it shows, keeps their states, styles again after an edit until
// the states settle, draws with the style table, pairs brackets where the styler says,
// and shows line marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <TextStyler.h>

#include "TextDisplayPrivate.h"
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

TEST(TextStyler, TheViewWorksOutEveryLinesStateOnceThenStylesWhatItShows)
{
	LevelStyler* styler = new LevelStyler();
	TextViewWindow w(Numbered(5000, {{10, "{"}, {20, "}"}}), styler);
	int rows = w.Displayed([](TextDisplay* d) { return d->VisibleRows(); });
	ASSERT_GT(rows, 5);

	// The states: every line above the last is styled once, from the top down, while
	// the view idles; the lines shown, as they are drawn.
	ASSERT_TRUE(w.WaitForStates());
	std::vector<int> asked = AskedSinceLast(styler);
	std::vector<int> lines = asked;
	lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
	// (Lines 10 and 20 are not "line N" ones.)
	ASSERT_EQ(lines.size(), 4997u);
	EXPECT_EQ(lines.back(), 4998);
	EXPECT_LE(asked.size(), 4999u + 3 * (rows + 1));
	EXPECT_EQ(StyleOfLine(w, 5), 0);
	EXPECT_EQ(StyleOfLine(w, 15), 1);
	EXPECT_EQ(StyleOfLine(w, 25), 0);
	AskedSinceLast(styler);

	// Far down, a draw styles the lines shown from the states kept, not those above.
	w.Locked([](BTextView* v) { v->GoToLine(3000); return 0; });
	w.Displayed([](TextDisplay* d) { d->redraw(); return 0; });
	asked = AskedSinceLast(styler);
	ASSERT_FALSE(asked.empty());
	EXPECT_GE(asked.front(), 3000 - rows) << "lines above the screen styled again";
	EXPECT_LE(asked.back(), 3000 + rows + 1);

	// An edit that leaves the state as it was styles its own line and what is drawn.
	w.Locked([](BTextView* v) { v->GoToLine(5); return 0; });
	AskedSinceLast(styler);
	w.Keys("x");
	ASSERT_TRUE(w.WaitForStates());
	asked = AskedSinceLast(styler);
	ASSERT_FALSE(asked.empty());
	EXPECT_LE(asked.back(), 5 + rows + 1);

	// One that changes the state restyles below until the states come out as before:
	// through the rest of the text here, so a line far below shows the new level.
	w.Keys("{");
	ASSERT_TRUE(w.WaitForStates());
	asked = AskedSinceLast(styler);
	ASSERT_FALSE(asked.empty());
	EXPECT_GT(asked.back(), 4000);
	EXPECT_EQ(StyleOfLine(w, 4), 0);
	EXPECT_EQ(StyleOfLine(w, 8), 1);
	EXPECT_EQ(StyleOfLine(w, 15), 2);
	EXPECT_EQ(StyleOfLine(w, 25), 1);
	EXPECT_EQ(StyleOfLine(w, 4999), 1);
	w.Keys("\b\b");
	ASSERT_TRUE(w.WaitForStates());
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

// The row holding `offset` as the X server shows it, from the text's left edge, 200
// pixels wide.
Pixels PixelsAt(TextViewWindow& w, int offset)
{
	Pixels pixels;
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

// The row of `line`, as above.
Pixels RowPixels(TextViewWindow& w, int line)
{
	int offset = w.Displayed([&](TextDisplay* d) { return d->Lines().Start(line); });
	return PixelsAt(w, offset);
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

	// A mark until its line is edited: lines above come and go and it follows them; an
	// edit in its line takes it away, and other marks stay as they were.
	struct Case {
		const char* what;
		int caret_line;   // where the keys go, at the line's start
		int caret_column;
		const char* keys;
		int marked_line;  // where the mark is after them; -1: gone
	} cases[] = {
		{"a line put in above", 1, 0, "\n", 5},
		{"a line put in at its start", 4, 0, "\n", 5},
		{"a line taken away above", 2, 0, "\b", 3},
		{"typing in it", 4, 2, "x", -1},
		{"Backspace at its start", 4, 0, "\b", -1},
		{"Enter in it", 4, 3, "\n", -1},
		{"typing below it", 5, 0, "x", 4},
	};
	for (const Case& c : cases) {
		w.SetText(text, 0, 0);
		w.Locked([](BTextView* v) { v->SetLineMark(4, 3, true); v->SetLineMark(7, 5); return 0; });
		int32 start = w.Displayed([&](TextDisplay* d) { return d->Lines().Start(c.caret_line); });
		w.Locked([&](BTextView* v) { v->Select(start + c.caret_column, start + c.caret_column); return 0; });
		w.Keys(c.keys);
		EXPECT_EQ(w.Locked([](BTextView* v) { return v->FindLineMark(3); }), c.marked_line) << c.what;
		if (c.marked_line >= 0)
			EXPECT_EQ(w.Locked([&](BTextView* v) { return v->LineMark(c.marked_line); }), 3) << c.what;
		EXPECT_GE(w.Locked([](BTextView* v) { return v->FindLineMark(5); }), 6) << c.what;
	}
}

namespace {

struct Rgb {
	int r, g, b;
	bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb RgbOf(Fl_Color colour)
{
	uchar r, g, b;
	Fl::get_color(colour, r, g, b);
	return {r, g, b};
}

// The contrast of two colours as WCAG reckons it, from their relative luminance.
double ContrastOf(Rgb a, Rgb b)
{
	auto luminance = [](Rgb c) {
		auto channel = [](int v) {
			double x = v / 255.0;
			return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
		};
		return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
	};
	double la = luminance(a), lb = luminance(b);
	return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Rows drawn by what is damaged now.
int RowsDrawnNow(TextViewWindow& w)
{
	SyncWindow(w.window);
	int rows = -1;
	RunOnMain([&] {
		Fl::flush();
		rows = dynamic_cast<TextDisplay*>(w.view->ToolkitWidget())->RowsDrawn();
	});
	return rows;
}

}  // namespace

// The caret's line is tinted across the text area, every row of it when it wraps, under
// its text and its marks; the tint follows the caret and goes while text is selected,
// and moving the caret draws again only the line it leaves and the one it comes to.
TEST(TextStyler, TheCaretsLineIsTintedUnderItsTextAndMarks)
{
	const text_style styles[] = {
		{{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
		{{255, 0, 0, 255}, {0, 0, 0, 0}, 0},
		{{0, 0, 0, 0}, {0, 200, 0, 255}, 0},  // a mark: green behind the line
	};
	const std::string text = Numbered(40, {{3, "blanks\t   "}, {6, "a line long enough to wrap in "
		"the test's window: it runs on and on, past its right edge, onto a second row"}});
	TextViewWindow w(text, new LevelStyler(), styles, 3);
	const Rgb white{255, 255, 255};
	const Rgb tint = RgbOf(text_display::kCurrentLine);
	ASSERT_FALSE(tint == white);
	auto start_of = [&](int line) { return w.Displayed([&](TextDisplay* d) { return d->Lines().Start(line); }); };
	auto caret = [&](int32 pos) { w.Locked([&](BTextView* v) { v->Select(pos, pos); return 0; }); };
	// The colour behind the row, past its text.
	auto behind = [](const Pixels& p) {
		size_t i = 3 * (static_cast<size_t>(p.height / 2) * p.width + 190);
		return i + 2 < p.rgb.size() ? Rgb{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]} : Rgb{-1, -1, -1};
	};
	auto tinted = [&](int r, int g, int b) { return Rgb{r, g, b} == tint; };

	// Off by default; on, the caret's line (the first) only.
	ASSERT_FALSE(RowPixels(w, 0).rgb.empty());
	EXPECT_TRUE(behind(RowPixels(w, 0)) == white);
	w.Locked([](BTextView* v) { v->SetHighlightCurrentLine(true); return 0; });
	EXPECT_TRUE(behind(RowPixels(w, 0)) == tint);
	EXPECT_TRUE(behind(RowPixels(w, 1)) == white);
	EXPECT_EQ(w.Displayed([](TextDisplay* d) { return d->TintedLine(); }), 0);

	// Into the wrapped line: both its rows, and the first line plain again.
	int rows = w.Displayed([](TextDisplay* d) { return d->CountRows(6, 6); });
	ASSERT_GE(rows, 2);
	caret(start_of(6) + 5);
	EXPECT_GT(RowPixels(w, 6).Count(tinted), 1000);
	int last_row = start_of(6) + w.Displayed([](TextDisplay* d) { return d->RowStarts(6, false).back(); });
	EXPECT_GT(PixelsAt(w, last_row).Count(tinted), 1000) << "its last row";
	EXPECT_TRUE(behind(RowPixels(w, 0)) == white);
	EXPECT_TRUE(behind(RowPixels(w, 7)) == white);

	// A key moves it; a move draws only the two lines' rows, however far apart.
	caret(start_of(0));
	RowsDrawnNow(w);
	int draws = w.Displayed([](TextDisplay* d) { return d->Draws(); });
	PostKey(w.window, "\x1f");  // down
	EXPECT_EQ(RowsDrawnNow(w), 2);
	EXPECT_EQ(w.Displayed([](TextDisplay* d) { return d->Draws(); }), draws + 1);
	EXPECT_TRUE(behind(RowPixels(w, 1)) == tint);
	EXPECT_TRUE(behind(RowPixels(w, 0)) == white);
	caret(start_of(5));
	EXPECT_EQ(RowsDrawnNow(w), 2);
	EXPECT_TRUE(behind(RowPixels(w, 5)) == tint);
	EXPECT_TRUE(behind(RowPixels(w, 1)) == white);

	// A mark's background on the caret's line shows, a little darker there.
	w.Locked([](BTextView* v) { v->SetLineMark(5, 2); v->SetLineMark(4, 2); return 0; });
	Rgb marked = behind(RowPixels(w, 4));
	Rgb marked_here = behind(RowPixels(w, 5));
	EXPECT_TRUE(marked == (Rgb{0, 200, 0}));
	EXPECT_FALSE(marked_here == marked);
	EXPECT_TRUE(marked_here == RgbOf(text_display::Tinted(fl_rgb_color(0, 200, 0))));
	EXPECT_TRUE(marked_here.g > marked_here.r + 100 && marked_here.g > marked_here.b + 100);

	// The whitespace marks show on it as they do elsewhere.
	w.Locked([](BTextView* v) { v->SetShowWhitespace(true); return 0; });
	Rgb faint = RgbOf(text_display::kFaint);
	auto is_faint = [&](int r, int g, int b) { return Rgb{r, g, b} == faint; };
	caret(start_of(2));
	int marks_plain = RowPixels(w, 3).Count(is_faint);
	EXPECT_GT(marks_plain, 5);
	caret(start_of(3));
	EXPECT_EQ(RowPixels(w, 3).Count(is_faint), marks_plain);
	EXPECT_GT(RowPixels(w, 3).Count(tinted), 500);

	// A selection takes the tint away; an empty one brings it back.
	w.Locked([&](BTextView* v) { v->Select(start_of(3), start_of(3) + 3); return 0; });
	EXPECT_EQ(RowPixels(w, 3).Count(tinted), 0);
	EXPECT_EQ(w.Displayed([](TextDisplay* d) { return d->TintedLine(); }), -1);
	caret(start_of(3) + 3);
	EXPECT_GT(RowPixels(w, 3).Count(tinted), 500);
	w.Locked([](BTextView* v) { v->SetHighlightCurrentLine(false); return 0; });
	EXPECT_EQ(RowPixels(w, 3).Count(tinted), 0);
}

// Selected text keeps its style's colour on the selection's background.
TEST(TextStyler, SelectedTextKeepsItsColours)
{
	const text_style styles[] = {
		{{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
		{{0xC0, 0, 0, 255}, {0, 0, 0, 0}, 0},
	};
	TextViewWindow w("plain\n{\nMMMMMMMMMMMM red\n}\n", new LevelStyler(), styles, 2);
	const Rgb selection = RgbOf(text_display::kSelection);
	auto start_of = [&](int line) { return w.Displayed([&](TextDisplay* d) { return d->Lines().Start(line); }); };
	auto is = [](Rgb c) { return [c](int r, int g, int b) { return Rgb{r, g, b} == c; }; };
	// The glyphs' cores: their edges take some of the background.
	auto red = [](int r, int g, int b) { return r > 0x90 && g < 0x40 && b < 0x40; };
	int red_alone = RowPixels(w, 2).Count(red);
	EXPECT_GT(red_alone, 30);
	w.Locked([&](BTextView* v) { v->Select(start_of(2), start_of(3)); return 0; });
	Pixels selected = RowPixels(w, 2);
	EXPECT_GT(selected.Count(is(selection)), 1000);
	EXPECT_GT(selected.Count(red), red_alone / 2) << "the red is still red";
	EXPECT_EQ(selected.Count(is({0, 0, 0})), 0) << "none of it plain";
}

// A colour that would not read on a background is made darker (or lighter on a dark
// one), keeping its hue; one that reads stays as it is.
TEST(TextStyler, ColoursOnTheSelectionAreKeptReadable)
{
	struct Case {
		Rgb foreground, background;
		bool kept;
	} cases[] = {
		{{0, 0, 0}, {0xC6, 0xDC, 0xFF}, true},
		{{0xA0, 0x00, 0xA0}, {0xC6, 0xDC, 0xFF}, true},
		{{0x00, 0x7A, 0x00}, {0xC6, 0xDC, 0xFF}, false},
		{{0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}, false},
		{{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, false},
		{{0x40, 0x40, 0x40}, {0x20, 0x20, 0x20}, false},
		{{0xFF, 0xFF, 0xFF}, {0x20, 0x20, 0x20}, true},
	};
	for (const Case& c : cases) {
		Fl_Color fg = fl_rgb_color(static_cast<uchar>(c.foreground.r), static_cast<uchar>(c.foreground.g),
			static_cast<uchar>(c.foreground.b));
		Fl_Color bg = fl_rgb_color(static_cast<uchar>(c.background.r), static_cast<uchar>(c.background.g),
			static_cast<uchar>(c.background.b));
		Rgb got = RgbOf(text_display::ReadableOn(fg, bg));
		std::string what = std::to_string(c.foreground.r) + "," + std::to_string(c.foreground.g) + ","
			+ std::to_string(c.foreground.b) + " on " + std::to_string(c.background.r);
		EXPECT_GE(ContrastOf(got, c.background), 4.5) << what;
		EXPECT_EQ(got == c.foreground, c.kept) << what;
		// The hue stays: the strongest channel of a coloured one stays the strongest.
		if (c.foreground.g > c.foreground.r + 40 && c.foreground.g > c.foreground.b + 40) {
			EXPECT_GT(got.g, got.r) << what;
			EXPECT_GT(got.g, got.b) << what;
		}
	}
}

TEST(TextStyler, ALineWhoseStateIsNotKnownYetShowsPlainThenItsColours)
{
	const text_style styles[] = {
		{{0, 0, 0, 0}, {0, 0, 0, 0}, 0},      // plain
		{{255, 0, 0, 255}, {0, 0, 0, 0}, 0},  // level 1: red
	};
	TextViewWindow w("", new LevelStyler(), styles, 2);
	// Held, the view works out only the states on the way to what it draws, near the
	// lines known. A level opens at line 10 and never closes: every line below is red.
	w.Displayed([](TextDisplay* d) { d->HoldStates(true); return 0; });
	w.SetText(Numbered(100000, {{10, "{"}}), 0, 0);
	EXPECT_GT(RowPixels(w, 12).Count(Reddish), 10);
	EXPECT_FALSE(w.Displayed([](TextDisplay* d) { return d->StatesKnown(); }));

	// Far below them: plain, not a guess, until the states are known.
	w.Locked([](BTextView* v) { v->GoToLine(90000); return 0; });
	Pixels far = RowPixels(w, 90000);
	ASSERT_FALSE(far.rgb.empty());
	EXPECT_EQ(far.Count(Reddish), 0);
	EXPECT_GT(far.Count([](int r, int g, int b) { return r < 80 && g < 80 && b < 80; }), 10)
		<< "the text is drawn";
	EXPECT_EQ(StyleOfLine(w, 90000), 0);

	// Let go, the states are worked out and the lines shown drawn again in colour: all
	// of them, as a whole drawing shows them.
	w.Displayed([](TextDisplay* d) { d->HoldStates(false); return 0; });
	ASSERT_TRUE(w.WaitForStates());
	std::vector<unsigned char> shown, whole;
	RunOnMain([&] {
		auto* d = dynamic_cast<TextDisplay*>(w.view->ToolkitWidget());
		auto area = [&] {
			Fl::flush();
			d->window()->make_current();
			unsigned char* rgb = fl_read_image(nullptr, d->x(), d->y(), d->w(), d->h());
			std::vector<unsigned char> pixels;
			if (rgb != nullptr)
				pixels.assign(rgb, rgb + 3 * d->w() * d->h());
			delete[] rgb;
			return pixels;
		};
		shown = area();
		d->redraw();
		whole = area();
	});
	ASSERT_FALSE(shown.empty());
	EXPECT_TRUE(shown == whole) << "rows left plain";
	EXPECT_GT(RowPixels(w, 90000).Count(Reddish), 10);
	EXPECT_EQ(StyleOfLine(w, 90000), 1);
	EXPECT_EQ(StyleOfLine(w, 99999), 1);
}

TEST(TextStyler, EditsWhileTheStatesAreWorkedOutEndWithEveryStateRight)
{
	LevelStyler* styler = new LevelStyler();
	TextViewWindow w("", styler);
	// The first edits come while only the lines near the screen are known, the others
	// while the slices go on.
	w.Displayed([](TextDisplay* d) { d->HoldStates(true); return 0; });
	w.SetText(Numbered(200000, {{10, "{"}, {150000, "}"}}), 0, 0);
	struct Edit {
		int line;
		const char* keys;
	} edits[] = {{5, "{"}, {120000, "}\n}"}, {60000, "{{"}, {199990, "\n\n"}, {20, "\b"}, {180000, "}"}};
	for (const Edit& e : edits) {
		if (e.line == 199990)
			w.Displayed([](TextDisplay* d) { d->HoldStates(false); return 0; });
		int32 start = w.Displayed([&](TextDisplay* d) { return d->Lines().Start(e.line); });
		w.Locked([&](BTextView* v) { v->Select(start, start); return 0; });
		w.Keys(e.keys);
	}
	ASSERT_TRUE(w.WaitForStates(60000));
	std::string text = w.Text();
	// Every line's style as the view gives it, against a lex of the final text from its top.
	std::vector<int> wrong = w.Displayed([&](TextDisplay* d) {
		std::vector<int> lines;
		LevelStyler fresh;
		uint32 state = 0;
		size_t start = 0;
		for (int line = 0; line < d->Lines().Count(); line++) {
			size_t feed = text.find('\n', start);
			size_t end = feed == std::string::npos ? text.size() : feed;
			std::vector<text_style_span> spans;
			int want = state > 0 && end > start ? std::min<int>(static_cast<int>(state / LevelStyler::kLevel), 2) : 0;
			state = fresh.StyleLine(text.data() + start, static_cast<int32>(end - start), state, &spans);
			if (end > start && d->StyleAt(static_cast<int>(start)) != want && lines.size() < 5)
				lines.push_back(line);
			start = end + 1;
		}
		return lines;
	});
	EXPECT_TRUE(wrong.empty()) << "first wrong line " << (wrong.empty() ? -1 : wrong[0]);
}

// A change draws again only the rows it touched; the window then shows just what a whole
// drawing of the same state shows: typing, levels that change the lines below, line
// feeds, the caret beside brackets, selections, a wrapped line that gains a row, the end
// of the text taken away, line marks; with the gutter, wrapped and not.
TEST(TextStyler, WhatAChangeDrawsAgainMatchesAWholeDrawing)
{
	const text_style styles[] = {
		{{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
		{{255, 0, 0, 255}, {0, 0, 0, 0}, 0},
		{{0, 0, 0, 0}, {255, 255, 0, 255}, B_TEXT_WAVY_LINE},
		{{0, 0, 0, 0}, {0, 200, 0, 255}, 0},
	};
	const std::string text = Numbered(40, {{3, "a (b) [c] ("}, {6, ") end"}, {8, "wrapped w"}});
	for (bool wrap : {true, false}) {
		TextViewWindow w(text, new LevelStyler(), styles, 4);
		w.Locked([&](BTextView* v) {
			v->SetWordWrap(wrap);
			v->SetLineNumbers(true, 1);
			v->SetHighlightCurrentLine(true);
			v->SetLineMark(5, 3);
			return 0;
		});
		auto area = [&](TextDisplay* d) {
			d->window()->make_current();
			int width = d->w(), height = d->h();
			std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
			unsigned char* got = fl_read_image(nullptr, d->x(), d->y(), width, height);
			if (got != nullptr)
				rgb.assign(got, got + rgb.size());
			delete[] got;
			return rgb;
		};
		// What the screen shows once the change is drawn, and the rows that drawing drew;
		// then the same after drawing all of it.
		auto check = [&](const std::string& what, int most_rows) {
			SyncWindow(w.window);
			std::vector<unsigned char> shown, whole;
			int rows = 0;
			RunOnMain([&] {
				auto* d = dynamic_cast<TextDisplay*>(w.view->ToolkitWidget());
				Fl::flush();
				shown = area(d);
				rows = d->RowsDrawn();
				d->redraw();
				Fl::flush();
				whole = area(d);
			});
			std::string step = what + (wrap ? " (wrapped)" : " (not wrapped)");
			ASSERT_EQ(shown.size(), whole.size()) << step;
			size_t differ = 0;
			while (differ < shown.size() && shown[differ] == whole[differ])
				differ++;
			int width = w.Displayed([](TextDisplay* d) { return d->w(); });
			EXPECT_EQ(differ, shown.size()) << step << ": differs from x " << (differ / 3) % width
				<< ", y " << (differ / 3) / width;
			if (most_rows >= 0) {
				EXPECT_LE(rows, most_rows) << step;
			}
		};
		auto start_of = [&](int line) {
			return w.Displayed([&](TextDisplay* d) { return d->Lines().Start(line); });
		};
		auto caret = [&](int32 pos) {
			w.Locked([&](BTextView* v) { v->Select(pos, pos); return 0; });
			check("the caret placed", -1);
		};
		check("shown", -1);
		caret(start_of(1) + 3);
		w.Keys("x");
		check("a letter", 1);
		w.Keys("{");
		check("a level opened", -1);
		w.Keys("\b");
		check("the level taken back", -1);
		caret(start_of(2) + 2);
		w.Keys("\n");
		check("a line feed", -1);
		w.Keys("\b");
		check("the line feed taken back", -1);
		caret(start_of(3));
		w.Keys("\x1d\x1d");  // right, right: beside "("
		check("the caret to a bracket", 1);
		PostKey(w.window, "\x1d");
		PostKey(w.window, "\x1d");
		PostKey(w.window, "\x1d");
		check("the caret past it", 1);
		caret(start_of(3) + 10);  // the "(" that closes on line 6
		EXPECT_EQ(w.Displayed([](TextDisplay* d) { int a, b; d->MatchedBrackets(&a, &b); return b; }),
			start_of(6));
		PostKey(w.window, "\x1f", B_SHIFT_KEY);  // shift+down
		check("a selection", 4);
		PostKey(w.window, "\x1f", B_SHIFT_KEY);
		check("a longer selection", 4);
		PostKey(w.window, "\x1e", B_SHIFT_KEY);  // shift+up
		check("a shorter selection", 4);
		PostKey(w.window, "\x1c");  // left: none
		check("no selection", 4);
		// Letters at the end of a line that wraps until it takes a row more.
		caret(start_of(9) - 1);
		int rows = w.Displayed([](TextDisplay* d) { return d->CountRows(8, 8); });
		for (int i = 0; i < 80 && w.Displayed([](TextDisplay* d) { return d->CountRows(8, 8); }) == rows; i++) {
			w.Keys("w");
			check("a letter in a long line", -1);
		}
		if (wrap) {
			EXPECT_GT(w.Displayed([](TextDisplay* d) { return d->CountRows(8, 8); }), rows);
		}
		w.Locked([](BTextView* v) { v->SetLineMark(4, 3); return 0; });
		check("a line mark", 1);
		// The end: the last lines taken away leave blank rows.
		w.Locked([&](BTextView* v) { v->GoToLine(39); return 0; });
		check("at the end", -1);
		w.Locked([&](BTextView* v) { v->Select(start_of(36), v->TextLength()); return 0; });
		check("the end selected", -1);
		w.Keys("\b");
		check("the end taken away", -1);
		// A short text: the rows the last lines leave are blank again.
		w.SetText("a\nb\nc\nd", 3, 7);
		check("a short text", -1);
		w.Keys("\b");
		check("its last lines taken away", -1);
	}
}

// A line of megabytes is lexed through only by a slice of its own, once the text has
// been left alone a while: keys typed in it do not lex it again each, and the lines
// below it show plain until it has been.
TEST(TextStyler, AVeryLongLineIsLexedOnceTheTypingStops)
{
	const text_style styles[] = {
		{{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
		{{255, 0, 0, 255}, {0, 0, 0, 0}, 0},
	};
	LevelStyler* styler = new LevelStyler();
	std::string text = "{" + std::string(2 << 20, 'a') + "\n" + Numbered(50);
	TextViewWindow w(text, styler, styles, 2);
	w.Locked([](BTextView* v) { v->SetWordWrap(false); return 0; });
	auto long_lexes = [&] {
		return w.Displayed([&](TextDisplay*) {
			int n = 0;
			for (const std::string& line : styler->asked)
				n += line.size() > (1u << 20);
			styler->asked.clear();
			return n;
		});
	};
	ASSERT_TRUE(w.WaitForStates());
	EXPECT_EQ(long_lexes(), 1);
	EXPECT_EQ(StyleOfLine(w, 3), 1);
	EXPECT_GT(RowPixels(w, 3).Count(Reddish), 10);

	// Keys at the end of the long line: none lexes it through.
	int32 end = w.Displayed([](TextDisplay* d) { return d->Lines().End(0); });
	w.Locked([&](BTextView* v) { v->Select(end, end); return 0; });
	for (int i = 0; i < 5; i++)
		w.Keys("b");
	EXPECT_EQ(long_lexes(), 0);
	EXPECT_FALSE(w.Displayed([](TextDisplay* d) { return d->StatesKnown(); }));
	// Once it is left alone, once.
	ASSERT_TRUE(w.WaitForStates());
	EXPECT_EQ(long_lexes(), 1);
	EXPECT_EQ(StyleOfLine(w, 3), 1);
}
