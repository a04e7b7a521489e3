// The window's bottom strip: how its fields share the row, and that in the window none
// overlaps another or leaves the strip, at 96 and 192 dpi, whatever the line number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <FL/Fl_Widget.H>

#include <Box.h>
#include <StringView.h>
#include <TextControl.h>
#include <ToolkitGlue.h>
#include <ToolkitPrivate.h>

#include "GuiTest.h"
#include "NewTextView.h"
#include "ScrivletWindow.h"
#include "StatusStrip.h"
#include "TempHome.h"

TEST(Strip, FieldsGiveWayByRank)
{
	// Options, Line, Path (fills), form; ranks as the window gives them.
	auto fields = [](float path) {
		return std::vector<StripField>{
			{110, 70, 2, false}, {60, 60, 3, false}, {path, 40, 0, true}, {50, 50, 1, false}};
	};
	struct Case {
		float width;
		float path;
		std::vector<float> widths;  // what each field gets
	} cases[] = {
		{500, 100, {110, 60, 265, 50}},  // room to spare: the path takes it
		{335, 100, {110, 60, 100, 50}},  // just enough
		{300, 100, {110, 60, 65, 50}},   // the path gives way first
		{250, 100, {110, 60, 0, 50}},    // then it goes
		{200, 100, {110, 60, 0, 0}},     // then the form
		{140, 100, {75, 60, 0, 0}},      // then the Options field gives way
		{120, 100, {0, 60, 0, 0}},       // and goes
		{40, 100, {0, 60, 0, 0}},        // the Line label stays to the last
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.width);
		std::vector<StripSpan> spans = LayOutStrip(c.width, 5, fields(c.path));
		ASSERT_EQ(spans.size(), c.widths.size());
		float end = -5;
		for (size_t i = 0; i < spans.size(); i++) {
			EXPECT_FLOAT_EQ(spans[i].width, c.widths[i]) << i;
			if (spans[i].width > 0) {
				EXPECT_GE(spans[i].left, end + 5) << i;  // never over the one before
				end = spans[i].left + spans[i].width;
			}
		}
		if (c.width >= 60)
			EXPECT_LE(end, c.width);
	}
}

namespace {

struct Fixture {
	TempHome home;
	ScrivletWindow* window = nullptr;

	explicit Fixture(BRect frame)
	{
		window = new ScrivletWindow(frame, true, false, true, true, 'R', "");
		window->Show();
		SyncWindow(window);
	}
	~Fixture()
	{
		if (window->Lock())
			window->Quit();
	}
};

struct Placed {
	std::string name;
	int left, right;  // pixels, right exclusive
};

// The shown fields of the strip in pixels, left to right.
std::vector<Placed> StripPixels(ScrivletWindow* window)
{
	std::vector<Placed> out;
	ToolkitLock lock;
	for (BView* view : {static_cast<BView*>(window->options_field),
			 static_cast<BView*>(window->line_label), static_cast<BView*>(window->path_label),
			 static_cast<BView*>(window->form_label)}) {
		if (view->IsHidden())
			continue;
		Fl_Widget* widget = view->ToolkitWidget();
		out.push_back({view->Name(), widget->x(), widget->x() + widget->w()});
	}
	return out;
}

}  // namespace

TEST(Strip, NoFieldOverlapsAnotherAtAnyLineNumber)
{
	struct Case {
		float width;
		const char* line;
		bool path_shown;
	} cases[] = {
		{700, "Line: 2", true},
		{700, "Line: 12345678", true},
		{400, "Line: 12345678", true},
		{260, "Line: 12345678", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.width) + " " + c.line);
		Fixture f(BRect(100, 100, 100 + c.width, 400));
		ASSERT_TRUE(f.window->Lock());
		f.window->line_label->SetText(c.line);
		f.window->notice = "a notice that is long enough to need the whole strip and more";
		f.window->UpdatePathLabel();
		f.window->LayoutStrip();
		BFont font(be_plain_font);
		float line_room = f.window->line_label->Bounds().Width();
		EXPECT_GE(line_room, font.StringWidth(c.line)) << "the number is cut";
		EXPECT_EQ(!f.window->path_label->IsHidden(), c.path_shown);
		BRect strip = f.window->status_box->Frame();
		f.window->Unlock();
		SyncWindow(f.window);
		std::vector<Placed> placed = StripPixels(f.window);
		ASSERT_GE(placed.size(), 2u);
		PixelRect box = toolkit_pixels(strip);
		int end = 0;
		for (const Placed& p : placed) {
			EXPECT_GE(p.left, end) << p.name << " overlaps the field before it";
			EXPECT_GT(p.right, p.left) << p.name;
			end = p.right;
		}
		EXPECT_LE(end, box.w) << "past the strip's end";
	}
}
