// The screen's scale, run on X servers of 96 and 192 dpi (SCRIVLET_EXPECT_SCALE says
// which): Be frames, fonts and the toolkit's own sizes in pixels, the text view's points
// and columns, and characters that the toolkit's fonts lack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <CharColumns.h>
#include <Font.h>
#include <MenuBar.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextView.h>
#include <ToolkitGlue.h>
#include <ToolkitPrivate.h>
#include <FontFallback.h>
#include <View.h>
#include <Window.h>

#include "GuiTest.h"

namespace {

double ExpectedScale()
{
	const char* value = getenv("SCRIVLET_EXPECT_SCALE");
	return value != nullptr ? atof(value) : 1.0;
}

int Px(double be)
{
	return static_cast<int>(std::lround(be * ExpectedScale()));
}

class ScaleWindow : public BWindow {
public:
	explicit ScaleWindow(BRect frame) : BWindow(frame, "scale test", B_DOCUMENT_WINDOW, 0) {}
};

}  // namespace

TEST(Scale, ComesFromTheScreen)
{
	EXPECT_DOUBLE_EQ(toolkit_scale(), ExpectedScale());
	EXPECT_FLOAT_EQ(screen_dpi(), static_cast<float>(96 * ExpectedScale()));
	ToolkitLock lock;
	EXPECT_EQ(Fl::scrollbar_size(), Px(B_V_SCROLL_BAR_WIDTH));
	EXPECT_EQ(FL_NORMAL_SIZE, Px(14));
}

TEST(Scale, FramesBecomePixelsEdgeByEdge)
{
	const double s = ExpectedScale();
	struct Case {
		BRect rect;
	} cases[] = {
		{BRect(0, 0, 110, 14)}, {BRect(115, 0, 175, 14)}, {BRect(0.5f, 0.5f, 10.4f, 3.6f)},
		{BRect(-20, -3, 7, 2)}, {BRect(33.3f, 1, 66.6f, 2)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.rect.left) + "," + std::to_string(c.rect.right));
		PixelRect p = toolkit_pixels(c.rect);
		EXPECT_EQ(p.x, static_cast<int>(std::round(c.rect.left * s)));
		EXPECT_EQ(p.y, static_cast<int>(std::round(c.rect.top * s)));
		EXPECT_EQ(p.x + p.w, static_cast<int>(std::round((c.rect.right + 1) * s)));
		EXPECT_EQ(p.y + p.h, static_cast<int>(std::round((c.rect.bottom + 1) * s)));
		// And back: the Be rect of those pixels covers the same edges.
		BRect back = toolkit_be_rect(p.x, p.y, p.w, p.h);
		PixelRect again = toolkit_pixels(back);
		EXPECT_EQ(again.x, p.x);
		EXPECT_EQ(again.w, p.w);
	}
	// Rects that meet in Be units meet in pixels, however they round.
	for (float at : {10.0f, 10.25f, 10.5f, 10.75f, 99.4f}) {
		PixelRect a = toolkit_pixels(BRect(0, 0, at, 5));
		PixelRect b = toolkit_pixels(BRect(at + 1, 0, at + 40, 5));
		EXPECT_EQ(a.x + a.w, b.x) << at;
	}
}

TEST(Scale, WindowsViewsAndFontsScale)
{
	ScaleWindow* window = new ScaleWindow(BRect(100, 100, 799, 499));
	BMenuBar* bar = new BMenuBar(BRect(0, 0, 699, 19), "bar");
	BStringView* label = new BStringView(BRect(115, 381, 175, 399), "label", "Line: 2");
	BView* plain = new BView(BRect(0, 20, 699, 380), "plain", B_FOLLOW_ALL_SIDES, 0);
	window->AddChild(bar);
	window->AddChild(plain);
	window->AddChild(label);
	window->Show();
	SyncWindow(window);
	{
		ToolkitLock lock;
		Fl_Window* fl = toolkit_window_of(window);
		ASSERT_NE(fl, nullptr);
		// 700 x 400 units is 700 x 400 pixels at 96 dpi and twice that at 192.
		EXPECT_EQ(fl->x(), Px(100));
		EXPECT_EQ(fl->y(), Px(100));
		EXPECT_EQ(fl->w(), Px(700));
		EXPECT_EQ(fl->h(), Px(400));
		struct Expect {
			BView* view;
			int x, y, w, h;
		} views[] = {
			{bar, 0, 0, Px(700), Px(20)},
			{plain, 0, Px(20), Px(700), Px(361)},
			{label, Px(115), Px(381), Px(61), Px(19)},
		};
		for (const Expect& e : views) {
			Fl_Widget* w = e.view->ToolkitWidget();
			ASSERT_NE(w, nullptr);
			EXPECT_EQ(w->x(), e.x) << e.view->Name();
			EXPECT_EQ(w->y(), e.y) << e.view->Name();
			EXPECT_EQ(w->w(), e.w) << e.view->Name();
			EXPECT_EQ(w->h(), e.h) << e.view->Name();
		}
		EXPECT_EQ(static_cast<Fl_Menu_Bar*>(bar->ToolkitWidget())->textsize(), Px(12));
		EXPECT_EQ(label->ToolkitWidget()->labelsize(), Px(12));
	}
	ASSERT_TRUE(window->Lock());
	// The frame stays in Be units; a resize by the user comes back in them.
	EXPECT_EQ(window->Frame(), BRect(100, 100, 799, 499));
	window->Unlock();
	{
		ToolkitLock lock;
		toolkit_window_of(window)->resize(Px(100), Px(100), Px(800), Px(500));
	}
	SyncWindow(window);
	SyncWindow(window);
	ASSERT_TRUE(window->Lock());
	EXPECT_FLOAT_EQ(window->Frame().Width(), 799);
	EXPECT_FLOAT_EQ(window->Frame().Height(), 499);
	// Widths are in Be units at any scale: the pixels they stand for, over the scale.
	BFont font(be_plain_font);
	float width = font.StringWidth("Hello, world");
	{
		ToolkitLock lock;
		fl_font(font.ToolkitFont(), Px(font.Size()));
		EXPECT_NEAR(width, fl_width("Hello, world") / ExpectedScale(), 1e-3);
	}
	window->Quit();
}

// A monospaced text view: where characters start, in columns of the font's digit.
TEST(Scale, TheTextKeepsToColumnsAndTheMouseFindsThem)
{
	ScaleWindow* window = new ScaleWindow(BRect(50, 50, 649, 349));
	BTextView* text = new BTextView(BRect(0, 0, 585, 299), "text", BRect(5, 0, 580, 299),
		B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	text->SetFontAndColor(be_fixed_font, B_FONT_ALL);
	window->AddChild(new BScrollView("scroll", text, B_FOLLOW_ALL_SIDES, 0, false, true));
	window->Show();
	SyncWindow(window);
	struct Case {
		const char* text;
		int32 offset;  // of the character after the ones before it
		int columns;   // where it starts
	} cases[] = {
		{"abcx", 3, 3},
		{"\xE4\xB8\xAD\xE6\x96\x87x", 6, 4},                 // 中文: two columns each
		{"\xED\x95\x9C\xEA\xB5\xADx", 6, 4},                 // 한국 (Hangul)
		{"\xE3\x81\x8B\xE3\x81\xAAx", 6, 4},                 // かな
		{"\xF0\x9F\x98\x80x", 4, 2},                         // 😀
		{"e\xCC\x81x", 3, 1},                                // e and a combining acute
		{"\xCE\xB1\xCE\xB2x", 4, 2},                         // αβ: in the font, one each
		{"\xEF\xBC\xA1x", 3, 2},                             // a fullwidth A
	};
	ASSERT_TRUE(window->Lock());
	text->SetText("0");
	float column = text->PointAt(1).x - text->PointAt(0).x;
	ASSERT_GT(column, 3);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		text->SetText(c.text);
		BPoint start = text->PointAt(0);
		BPoint at = text->PointAt(c.offset);
		EXPECT_NEAR(at.x - start.x, c.columns * column, 1.0 / ExpectedScale() + 1e-3);
		// The mouse: a point a little into a character finds it, one a little past the
		// middle of a wide character finds the next.
		float height = 0;
		text->PointAt(0, &height);
		EXPECT_EQ(text->OffsetAt(BPoint(at.x + column * 0.25f, at.y + height / 2)), c.offset);
		EXPECT_EQ(text->OffsetAt(BPoint(start.x + 0.25f * column, start.y + height / 2)), 0);
	}
	window->Quit();
}

TEST(Scale, ColumnsFollowEastAsianWidth)
{
	struct Case {
		uint32_t c;
		int columns;
	} cases[] = {
		{'a', 1}, {0xE9, 1}, {0x301, 0}, {0x200D, 0}, {0xFE0F, 0}, {0x1100, 2}, {0x1161, 0},
		{0x4E2D, 2}, {0x3042, 2}, {0xAC00, 2}, {0xFF21, 2}, {0xFF61, 1}, {0x1F600, 2},
		{0x2764, 1}, {0x20000, 2}, {0x3FFFD, 2}, {0x10FFFD, 1}, {0x3B1, 1},
	};
	for (const Case& c : cases)
		EXPECT_EQ(char_columns(c.c), c.columns) << std::hex << c.c;
	struct Utf8 {
		const char* bytes;
		uint32_t c;
	} sequences[] = {
		{"a", 'a'}, {"\xC3\xA9", 0xE9}, {"\xE4\xB8\xAD", 0x4E2D}, {"\xF0\x9F\x98\x80", 0x1F600},
		{"\xC0\x80", 0xFFFD}, {"\xED\xA0\x80", 0xFFFD}, {"\xE4\xB8", 0xFFFD}, {"\x80", 0xFFFD},
	};
	for (const Utf8& u : sequences)
		EXPECT_EQ(utf8_code_point(u.bytes, static_cast<int>(strlen(u.bytes))), u.c) << u.bytes;
}

namespace {

// The pixels of `text` drawn black on white in `font` (main thread's lock held).
std::vector<uchar> Drawn(Fl_Font font, int size, const char* text)
{
	const int w = 6 * size, h = 2 * size;
	Fl_Window* window = new Fl_Window(w, h);
	window->end();
	window->show();
	std::vector<uchar> pixels;
	{
		window->make_current();
		Fl_Offscreen off = fl_create_offscreen(w, h);
		fl_begin_offscreen(off);
		fl_color(FL_WHITE);
		fl_rectf(0, 0, w, h);
		fl_color(FL_BLACK);
		fl_font(font, size);
		fl_draw(text, size / 2, size * 3 / 2);
		uchar* data = fl_read_image(nullptr, 0, 0, w, h);
		fl_end_offscreen();
		fl_delete_offscreen(off);
		if (data != nullptr)
			pixels.assign(data, data + w * h * 3);
		delete[] data;
	}
	delete window;
	return pixels;
}

int Ink(const std::vector<uchar>& pixels)
{
	int ink = 0;
	for (uchar p : pixels)
		ink += p < 128;
	return ink;
}

}  // namespace

// Characters the toolkit's fonts lack are drawn by fonts that have them, not as boxes:
// each looks like no box and differs from the others.
TEST(Scale, CharactersTheFontLacksAreDrawnFromAnother)
{
	ToolkitLock lock;
	for (Fl_Font font : {static_cast<Fl_Font>(be_fixed_font->ToolkitFont()), FL_HELVETICA}) {
		SCOPED_TRACE(font);
		int size = Px(16);
		// Two characters no font has: the font's box, the same for both.
		std::vector<uchar> box = Drawn(font, size, "\xF4\x8F\xBF\xBD");     // U+10FFFD
		std::vector<uchar> box2 = Drawn(font, size, "\xF4\x8F\xBF\xBC");    // U+10FFFC
		ASSERT_FALSE(box.empty());
		EXPECT_EQ(box, box2);
		std::vector<std::vector<uchar>> seen;
		for (const char* text : {"\xE4\xB8\xAD", "\xE4\xB8\x96", "\xED\x95\x9C", "\xE3\x81\x8B",
				 "\xF0\x9F\x98\x80", "\xE2\x9C\x88"}) {
			SCOPED_TRACE(text);
			std::vector<uchar> drawn = Drawn(font, size, text);
			EXPECT_NE(drawn, box);
			EXPECT_GT(Ink(drawn), size);
			for (const std::vector<uchar>& other : seen)
				EXPECT_NE(drawn, other);
			seen.push_back(drawn);
		}
		// A wide character is measured by the font that draws it, not as the box.
		fl_font(font, size);
		EXPECT_NE(fl_width("\xE4\xB8\xAD"), fl_width("\xF4\x8F\xBF\xBD"));
	}
	// Looked up once a block: more characters of the same block need no more.
	fl_font(FL_HELVETICA, Px(20));
	fl_width("\xE4\xB8\x80");
	long before = toolkit_fallback_lookups();
	fl_width("\xE4\xB8\x81\xE4\xB8\x82\xE4\xB8\x83");
	EXPECT_EQ(toolkit_fallback_lookups(), before);
}
