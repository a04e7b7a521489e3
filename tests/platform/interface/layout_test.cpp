// Geometry: window frames and bounds, resizing modes, scroll views, the menu bar's
// height, and that the toolkit's widgets sit where the Be frames say.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <AppDefs.h>
#include <Box.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextView.h>
#include <ToolkitGlue.h>
#include <ToolkitPrivate.h>
#include <View.h>
#include <Window.h>

#include "GuiTest.h"

namespace {

// Adds the frame origins of the parents to the view's own frame, which is in its parent's
// coordinates. A target at (2, 2, 188, 166) in a scroll view at (-2, 19) comes out as (0, 21, 186,
// 185). The loop ends at a view without a parent, whose frame is already in window coordinates.
BRect InWindow(const BView* view)
{
	BRect r = view->Frame();
	for (BView* p = view->Parent(); p != nullptr; p = p->Parent())
		r.OffsetBy(p->Frame().left, p->Frame().top);
	return r;
}

// Gives failure messages the four edges in the order left, top, right, bottom.
std::string Str(const BRect& r)
{
	return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", "
		+ std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// A view that counts FrameResized calls and remembers the last size.
class SizeView : public BView {
public:
	using BView::BView;
	void FrameResized(float width, float height) override
	{
		resized++;
		last_width = width;
		last_height = height;
	}
	// A plain int will do here, since the tests read it with the window locked. The sizes start at
	// -1, which no real resize gives, so a call that never came shows.
	int resized = 0;
	float last_width = -1, last_height = -1;
};

class SizeWindow : public BWindow {
public:
	explicit SizeWindow(BRect frame, const char* title = "layout test")
		: BWindow(frame, title, B_DOCUMENT_WINDOW, 0)
	{
	}
	void FrameResized(float width, float height) override
	{
		resized++;
		last_width = width;
		last_height = height;
	}
	void FrameMoved(BPoint origin) override { moved_to = origin; }
	// Atomic because a test polls it without the window's lock. The sizes and the position below
	// are plain and are read under the lock.
	std::atomic<int> resized{0};
	float last_width = -1, last_height = -1;
	BPoint moved_to = BPoint(-1, -1);
};

// Checks a widget's pixels against a Be rect in window coordinates.
void ExpectWidgetAt(const BView* view, const BRect& in_window, int extra_width = 0)
{
	// The callers hold the window's lock already, so the order is window first, toolkit second. A
	// failed ASSERT leaves only this helper; the test that called it goes on.
	ToolkitLock lock;
	Fl_Widget* widget = view->ToolkitWidget();
	ASSERT_NE(widget, nullptr) << view->Name();
	// FLTK places a widget relative to its window and not to the group it is in, so the rect has
	// to be in window coordinates too, even for a nested view.
	EXPECT_EQ(widget->x(), static_cast<int>(in_window.left)) << view->Name();
	EXPECT_EQ(widget->y(), static_cast<int>(in_window.top)) << view->Name();
	// A Be rect includes both its edges: 0 to 186 is a Width() of 186 but covers 187 pixels. The
	// extra width is for a widget that reaches beyond its view's frame.
	EXPECT_EQ(widget->w(), static_cast<int>(in_window.Width()) + 1 + extra_width) << view->Name();
	EXPECT_EQ(widget->h(), static_cast<int>(in_window.Height()) + 1) << view->Name();
}

}  // namespace

TEST(Layout, WindowFrameBoundsAndToolkitWindow)
{
	SizeWindow* window = new SizeWindow(BRect(100, 100, 300, 300));
	EXPECT_EQ(window->Frame(), BRect(100, 100, 300, 300));
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 200, 200));
	window->Show();
	SyncWindow(window);
	{
		ToolkitLock lock;
		Fl_Window* fl = toolkit_window_of(window);
		ASSERT_NE(fl, nullptr);
		EXPECT_TRUE(fl->shown());
		// Edges included: 200 units wide is 201 pixels.
		EXPECT_EQ(fl->x(), 100);
		EXPECT_EQ(fl->y(), 100);
		EXPECT_EQ(fl->w(), 201);
		EXPECT_EQ(fl->h(), 201);
	}
	// Quit() has to be called with the window locked and also deletes it, so the pointer must not
	// be used afterwards.
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST(Layout, AWindowAtTheScreenCornerIsShownThere)
{
	SizeWindow* window = new SizeWindow(BRect(0, 0, 200, 150), "corner");
	window->Show();
	SyncWindow(window);
	std::string id = FindXWindow("^corner$");
	ASSERT_FALSE(id.empty());
	// Long enough for the display to report where the window ended up.
	usleep(300000);
	SyncWindow(window);
	// sed keeps the numbers of the X and Y lines and tr joins them with spaces, which is why the
	// expected text ends in one.
	std::string shown = ShellOutput("xwininfo -id " + id
		+ " | sed -n 's/^ *Absolute upper-left \\([XY]\\): *//p' | tr '\\n' ' '");
	EXPECT_EQ(shown, "0 0 ");
	ASSERT_TRUE(window->Lock());
	// Whatever the display reported in the meantime must not have shifted the Be frame either.
	EXPECT_EQ(window->Frame(), BRect(0, 0, 200, 150));
	window->Quit();
}

TEST(Layout, AnyFrameGivesPixelsThatFitAnInt)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// Sizes are right - left + 1 and bottom - top + 1, held between 0 and kPixelLimit. From 300
	// back to 100 would be -199 and gives 0, and a NaN gives 0 as well. One wild edge leaves the
	// other axis alone: 5 to 20 is still 16 high when left is minus infinity.
	struct Case {
		BRect rect;
		PixelRect pixels;
	} cases[] = {
		{BRect(0, 0, 110, 14), {0, 0, 111, 15}},
		{BRect(100, 100, 2147483648.0f, 300), {100, 100, kPixelLimit, 201}},
		{BRect(-3e9f, -1e20f, 3e9f, 1e20f), {-kPixelLimit, -kPixelLimit, kPixelLimit, kPixelLimit}},
		{BRect(nan, nan, nan, nan), {0, 0, 0, 0}},
		{BRect(0, 0, inf, -inf), {0, 0, kPixelLimit, 0}},
		{BRect(-inf, 5, 10, 20), {-kPixelLimit, 5, kPixelLimit, 16}},
		{BRect(300, 300, 100, 100), {300, 300, 0, 0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(Str(c.rect));
		PixelRect p = toolkit_pixels(c.rect);
		EXPECT_EQ(p.x, c.pixels.x);
		EXPECT_EQ(p.y, c.pixels.y);
		EXPECT_EQ(p.w, c.pixels.w);
		EXPECT_EQ(p.h, c.pixels.h);
	}

	// A window that large is made as large as the display allows, not wrapped around.
	SizeWindow* window = new SizeWindow(BRect(100, 100, 2147483648.0f, 300));
	{
		ToolkitLock lock;
		// The toolkit's window is there before any Show(), so its size can be checked without
		// putting such a huge window on the screen.
		Fl_Window* fl = toolkit_window_of(window);
		ASSERT_NE(fl, nullptr);
		EXPECT_EQ(fl->w(), 32767);
		EXPECT_EQ(fl->h(), 201);
	}
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST(Layout, ResizingModesFollowTheParent)
{
	// An edge moves by as much as the parent edge it follows. With left, right and bottom
	// followed, (0, 186, 186, 200) gets 100 added to its right and 50 to both top and bottom,
	// giving (0, 236, 286, 250). A centred view moves by half the growth, 50 and 25, and keeps its
	// size.
	struct Case {
		uint32 mode;
		BRect frame;
		BRect after;  // once the window has grown by 100 x 50
	} cases[] = {
		{B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(0, 0, 200, 19), BRect(0, 0, 300, 19)},
		{B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, BRect(0, 186, 186, 200), BRect(0, 236, 286, 250)},
		{B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, BRect(0, 170, 110, 184), BRect(0, 220, 110, 234)},
		{B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(115, 30, 175, 44), BRect(115, 30, 175, 44)},
		{B_FOLLOW_ALL_SIDES, BRect(0, 21, 186, 185), BRect(0, 21, 286, 235)},
		{B_FOLLOW_NONE, BRect(10, 10, 20, 20), BRect(10, 10, 20, 20)},
		{B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM, BRect(150, 10, 190, 100), BRect(250, 10, 290, 150)},
		{B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(90, 90, 110, 110), BRect(140, 115, 160, 135)},
	};
	// Other views in these tests are given their modes as bare hex numbers, so the values are
	// pinned here first. The digits stand for the view's top, left, bottom and right, and each
	// names the parent edge followed: 1 top, 2 left, 3 bottom, 4 right.
	ASSERT_EQ(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, 0x1214u);
	ASSERT_EQ(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, 0x3234u);
	ASSERT_EQ(B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, 0x3232u);
	ASSERT_EQ(B_FOLLOW_LEFT | B_FOLLOW_TOP, 0x1212u);
	ASSERT_EQ(B_FOLLOW_ALL_SIDES, 0x1234u);

	SizeWindow* window = new SizeWindow(BRect(100, 100, 300, 300));
	std::vector<SizeView*> views;
	for (const Case& c : cases) {
		SizeView* view = new SizeView(c.frame, "v", c.mode, B_WILL_DRAW | B_FRAME_EVENTS);
		window->AddChild(view);
		views.push_back(view);
	}
	// Nested as the status strip is: a strip that follows the bottom and the width holds
	// a label that stretches with it and a field that keeps its place.
	SizeView* strip = new SizeView(BRect(0, 186, 186, 200), "bg", 0x3234, B_WILL_DRAW);
	// The label ends at 200, beyond the strip's own right edge at 186. Only the change in the
	// parent's width is applied, so it goes to 300 and is not cut to fit.
	SizeView* stretch = new SizeView(BRect(175, 0, 200, 14), "path", 0x1214, B_FRAME_EVENTS);
	// It follows the strip's bottom, but the strip moves without getting taller, so the field's
	// frame in the strip stays the same.
	SizeView* field = new SizeView(BRect(0, 0, 110, 14), "clo", 0x3232, B_FRAME_EVENTS);
	strip->AddChild(field);
	strip->AddChild(stretch);
	window->AddChild(strip);
	window->Show();
	SyncWindow(window);

	ASSERT_TRUE(window->Lock());
	// The views are laid out and told within this call, so their frames and counts can be checked
	// while the lock is still held.
	window->ResizeTo(300, 250);
	EXPECT_EQ(window->Frame(), BRect(100, 100, 400, 350));
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 300, 250));
	for (size_t i = 0; i < views.size(); i++) {
		EXPECT_EQ(views[i]->Frame(), cases[i].after)
			<< "mode 0x" << std::hex << cases[i].mode << ": " << Str(views[i]->Frame());
		// Only a change of size counts. The view that follows left and bottom moves down by 50 but
		// stays 110 by 14, so it must get no FrameResized.
		bool grew = cases[i].after.Width() != cases[i].frame.Width()
			|| cases[i].after.Height() != cases[i].frame.Height();
		EXPECT_EQ(views[i]->resized, grew ? 1 : 0) << "mode 0x" << std::hex << cases[i].mode;
	}
	EXPECT_EQ(strip->Frame(), BRect(0, 236, 286, 250));
	EXPECT_EQ(stretch->Frame(), BRect(175, 0, 300, 14));
	EXPECT_EQ(field->Frame(), BRect(0, 0, 110, 14));
	EXPECT_EQ(stretch->resized, 1);
	EXPECT_FLOAT_EQ(stretch->last_width, 125);
	EXPECT_EQ(strip->resized, 0) << "no B_FRAME_EVENTS, no FrameResized";
	// The lock has to be released before the wait, because the window needs it to dispatch the
	// message that is waited for.
	window->Unlock();

	// The window's own FrameResized comes as a message, as after a user's resize.
	EXPECT_TRUE(WaitFor([&] { return window->resized == 1; }, 5000));
	// The handler raises its count before it stores the sizes. Taking the lock makes sure that it
	// has finished before they are read.
	ASSERT_TRUE(window->Lock());
	EXPECT_FLOAT_EQ(window->last_width, 300);
	EXPECT_FLOAT_EQ(window->last_height, 250);
	// And back: the frames return exactly.
	window->ResizeTo(200, 200);
	// Edges worked out from rounded or already clipped values would drift here and miss the frames
	// they started from.
	for (size_t i = 0; i < views.size(); i++)
		EXPECT_EQ(views[i]->Frame(), cases[i].frame) << "mode 0x" << std::hex << cases[i].mode;
	EXPECT_EQ(stretch->Frame(), BRect(175, 0, 200, 14));
	window->Quit();
}

TEST(Layout, ToolkitWidgetsSitAtTheBeFrames)
{
	SizeWindow* window = new SizeWindow(BRect(50, 50, 250, 250));
	BBox* strip = new BBox(BRect(0, 186, 186, 200), "bg", 0x3234, B_WILL_DRAW, B_NO_BORDER);
	BStringView* label = new BStringView(BRect(115, 0, 175, 14), "ln", "Line: ", 0x1212);
	BStringView* path = new BStringView(BRect(175, 0, 200, 14), "path", "Path: ", 0x1214);
	BBox* framed = new BBox(BRect(3, 10, 110, 85), "framed", B_FOLLOW_NONE);
	BStringView* inner = new BStringView(BRect(7, 17, 90, 33), "inner", "inside");
	strip->AddChild(label);
	strip->AddChild(path);
	framed->AddChild(inner);
	window->AddChild(strip);
	window->AddChild(framed);
	window->Show();
	SyncWindow(window);

	ASSERT_TRUE(window->Lock());
	for (BView* view : {static_cast<BView*>(strip), static_cast<BView*>(label),
			 static_cast<BView*>(path), static_cast<BView*>(framed), static_cast<BView*>(inner)})
		ExpectWidgetAt(view, InWindow(view));
	// The window grows by 60 by 20. The strip moves down 20 and widens to 246, the path label
	// stretches with it to 260, and the line label only moves along.
	window->ResizeTo(260, 220);
	ExpectWidgetAt(path, BRect(175, 206, 260, 220));
	ExpectWidgetAt(strip, BRect(0, 206, 246, 220));
	ExpectWidgetAt(label, BRect(115, 206, 175, 220));
	// A child widget sits inside its parent's widget, as the views nest.
	{
		ToolkitLock lock;
		EXPECT_EQ(inner->ToolkitWidget()->parent(), framed->ToolkitWidget());
		EXPECT_EQ(strip->ToolkitWidget()->parent(), toolkit_window_of(window));
	}
	window->Quit();
}

TEST(Layout, ScrollViewWrapsItsTarget)
{
	// The scroll view's frame is the target's, widened by the border on each side and by 14 for
	// each bar. With a fancy border and a vertical bar the right edge is 186 + 14 + 2 = 202 and
	// the bottom 185 + 2 = 187.
	struct Case {
		border_style border;
		bool horizontal, vertical;
		BRect frame;  // of the scroll view, around a target at (0, 21, 186, 185)
		float inset;
	} cases[] = {
		{B_FANCY_BORDER, false, true, BRect(-2, 19, 202, 187), 2},
		{B_PLAIN_BORDER, false, true, BRect(-1, 20, 201, 186), 1},
		{B_NO_BORDER, false, true, BRect(0, 21, 200, 185), 0},
		{B_FANCY_BORDER, true, true, BRect(-2, 19, 202, 201), 2},
		{B_FANCY_BORDER, false, false, BRect(-2, 19, 188, 187), 2},
	};
	for (const Case& c : cases) {
		SizeWindow* window = new SizeWindow(BRect(100, 100, 300, 300));
		SizeView* target = new SizeView(BRect(0, 21, 186, 185), "target", B_FOLLOW_ALL_SIDES,
			B_WILL_DRAW);
		BScrollView* scroll = new BScrollView("Scroller", target, B_FOLLOW_ALL_SIDES, 0,
			c.horizontal, c.vertical, c.border);
		window->AddChild(scroll);
		EXPECT_EQ(scroll->Frame(), c.frame) << Str(scroll->Frame());
		EXPECT_EQ(target->Parent(), scroll);
		// The target is now in the scroll view's coordinates: its origin becomes the border's
		// inset while its size stays 186 by 164, so it has not moved in the window.
		EXPECT_EQ(target->Frame(), BRect(c.inset, c.inset, c.inset + 186, c.inset + 164));
		EXPECT_EQ(InWindow(target), BRect(0, 21, 186, 185));
		window->Show();
		ASSERT_TRUE(window->Lock());
		window->ResizeTo(300, 250);
		EXPECT_EQ(InWindow(target), BRect(0, 21, 286, 235));
		ExpectWidgetAt(target, InWindow(target));
		window->Quit();
	}
}

TEST(Layout, ATextTargetDrawsItsOwnScrollBarInTheRoomBesideIt)
{
	SizeWindow* window = new SizeWindow(BRect(100, 100, 300, 300));
	BTextView* text = new BTextView(BRect(0, 21, 186, 185), "text", BRect(5, 0, 183, 165),
		B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	window->AddChild(new BScrollView("Scroller", text, B_FOLLOW_ALL_SIDES, 0, false, true,
		B_FANCY_BORDER));
	window->Show();
	SyncWindow(window);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(InWindow(text), BRect(0, 21, 186, 185));
	// The Be frame leaves out the bar but the widget includes it: 187 pixels of text and 14 of bar
	// make 201.
	ExpectWidgetAt(text, InWindow(text), static_cast<int>(B_V_SCROLL_BAR_WIDTH));
	{
		ToolkitLock lock;
		auto* display = dynamic_cast<Fl_Text_Display*>(text->ToolkitWidget());
		ASSERT_NE(display, nullptr);
		EXPECT_EQ(display->scrollbar_width(), 14);
		// Masked, so that other alignment bits may be set as well.
		EXPECT_EQ(display->scrollbar_align() & FL_ALIGN_RIGHT, FL_ALIGN_RIGHT);
	}
	window->Quit();
}

TEST(Layout, MenuBarTakesItsNaturalHeight)
{
	SizeWindow* window = new SizeWindow(BRect(100, 100, 300, 300));
	// The height of 200 asked for here is not kept; the bar sets its own bottom edge.
	BMenuBar* bar = new BMenuBar(BRect(0, 0, 200, 200), "menu_bar");
	BMenu* file = new BMenu("File");
	bar->AddItem(file);
	file->AddItem(new BMenuItem("Open\xE2\x80\xA6", new BMessage('opn1'), 'O'));
	window->AddChild(bar);
	EXPECT_EQ(bar->Frame().left, 0);
	EXPECT_EQ(bar->Frame().right, 200);
	EXPECT_GE(bar->Frame().bottom, 15);
	EXPECT_LT(bar->Frame().bottom, 21) << "the editor's view starts at 21, below the bar";
	// Adding the bar to the window is enough to make it the key menu bar.
	EXPECT_EQ(window->KeyMenuBar(), bar);
	window->Show();
	ASSERT_TRUE(window->Lock());
	window->ResizeTo(300, 250);
	EXPECT_EQ(bar->Frame().right, 300);
	// The bar is a direct child of the window, so its frame is already in window coordinates.
	ExpectWidgetAt(bar, bar->Frame());
	window->Quit();
}

TEST(Layout, AUserResizeOrMoveReachesTheWindowAsMessages)
{
	SizeWindow* window = new SizeWindow(BRect(100, 100, 300, 300));
	SizeView* all = new SizeView(BRect(0, 21, 186, 185), "all", B_FOLLOW_ALL_SIDES, B_FRAME_EVENTS);
	window->AddChild(all);
	window->Show();
	SyncWindow(window);
	// As the toolkit does when the window manager reports a new geometry.
	RunOnMain([&] {
		Fl_Window* fl = toolkit_window_of(window);
		// These are pixels, one more than the Be sizes: 301 by 251 becomes Bounds() of 300 by 250,
		// and the frame's right edge is 130 + 300 = 430.
		fl->resize(130, 140, 301, 251);
	});
	// The new geometry reaches the window as messages, so they have to be handled before the
	// frames are read.
	SyncWindow(window);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Frame(), BRect(130, 140, 430, 390));
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 300, 250));
	EXPECT_EQ(all->Frame(), BRect(0, 21, 286, 235));
	// A move and a resize together still make a single FrameResized for the view, and one for the
	// window.
	EXPECT_EQ(all->resized, 1);
	EXPECT_EQ(window->resized, 1);
	EXPECT_FLOAT_EQ(window->last_width, 300);
	EXPECT_EQ(window->moved_to, BPoint(130, 140));
	ExpectWidgetAt(all, BRect(0, 21, 286, 235));
	window->Quit();
}
