// The output pane's view, inside: what the view and its toolkit widget share, the widget
// that draws the lines and takes the mouse (TerminalWidget.cpp), and their constants.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>

#include <Message.h>
#include <TerminalText.h>

#include "TerminalView.h"
#include "ToolkitPrivate.h"

namespace terminal_view {

typedef std::chrono::steady_clock Clock;

// In pixels of the screen's scale (Be units become pixels only through the kit's scale).
inline int BarWidth()
{
	return toolkit_px(B_V_SCROLL_BAR_WIDTH);
}

inline int Margin()
{
	return toolkit_px(3);
}

// While output keeps coming the view is drawn at most this often: 40 times a second is
// smooth to the eye, and leaves the X server time for the rest of the screen.
const auto kDrawInterval = std::chrono::milliseconds(25);

enum {
	kMsgLinkClicked = '_tvl',  // "value" int64
	kMsgPasted = '_tvp',       // "text" string
};

const Fl_Color kBackground = fl_rgb_color(255, 255, 255);
const Fl_Color kForeground = fl_rgb_color(0x1e, 0x1e, 0x1e);
const Fl_Color kSelection = kTextSelectionColour;
const Fl_Color kLineCursor = fl_rgb_color(0xE4, 0xEC, 0xF7);
const Fl_Color kLineCursorUnfocused = fl_rgb_color(0xEE, 0xEE, 0xEE);
const Fl_Color kCursor = fl_rgb_color(0x80, 0x80, 0x80);
const Fl_Color kLink = fl_rgb_color(0x0B, 0x57, 0xD0);

// The 16 colours for a light background (yellow and the "white"s darkened so they read
// on white), then the usual 6x6x6 cube and grey ramp.
inline Fl_Color Palette(uint32_t index)
{
	static const unsigned char kBasic[16][3] = {
		{0x00, 0x00, 0x00}, {0xC0, 0x1C, 0x28}, {0x1A, 0x7F, 0x37}, {0x9A, 0x67, 0x00},
		{0x1F, 0x4F, 0xC0}, {0x8A, 0x3F, 0xB0}, {0x16, 0x7A, 0x84}, {0x8C, 0x95, 0x9F},
		{0x57, 0x60, 0x6A}, {0xE0, 0x1B, 0x24}, {0x2E, 0x9A, 0x40}, {0xB8, 0x86, 0x00},
		{0x21, 0x7B, 0xF0}, {0xB0, 0x4F, 0xC8}, {0x1F, 0x96, 0xAA}, {0xA8, 0xB0, 0xB8},
	};
	if (index < 16)
		return fl_rgb_color(kBasic[index][0], kBasic[index][1], kBasic[index][2]);
	if (index < 232) {
		static const unsigned char kLevels[6] = {0, 95, 135, 175, 215, 255};
		uint32_t i = index - 16;
		return fl_rgb_color(kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]);
	}
	if (index < 256) {
		unsigned char v = static_cast<unsigned char>(8 + (index - 232) * 10);
		return fl_rgb_color(v, v, v);
	}
	return kForeground;
}

inline bool IsDark(Fl_Color colour)
{
	unsigned char r, g, b;
	Fl::get_color(colour, r, g, b);
	return 299 * r + 587 * g + 114 * b < 128000;
}

// The bold face of a text face: the next of the kit's fixed faces, or the toolkit's own.
inline int BoldFace(int face)
{
	if (face == FL_FREE_FONT) {
		static bool named = false;
		if (!named) {
			Fl::set_font(static_cast<Fl_Font>(FL_FREE_FONT + 1), "BDejaVu Sans Mono");
			named = true;
		}
		return FL_FREE_FONT + 1;
	}
	if (face < FL_FREE_FONT)
		return face | FL_BOLD;
	return face;
}

struct Pos {
	int64_t line = -1;
	int32_t column = 0;
	bool operator<(const Pos& o) const
	{
		return line < o.line || (line == o.line && column < o.column);
	}
	bool operator==(const Pos& o) const { return line == o.line && column == o.column; }
};

}  // namespace terminal_view

using terminal_view::Clock;
using terminal_view::Pos;

class TerminalWidget;

// What the view and its widget share; touched only under the toolkit lock.
struct TerminalView::Shared {
	TerminalText text;
	TerminalView* view = nullptr;
	TerminalWidget* widget = nullptr;

	int64_t top = 0;
	bool follow = true;
	Pos anchor, head;  // the selection, when they differ
	int64_t line_cursor = -1;
	bool takes_input = false;

	int face = FL_COURIER;
	int size = 12;
	Fl_Color mark = fl_rgb_color(0xC0, 0x1C, 0x28);
	Fl_Color note = fl_rgb_color(0x5A, 0x64, 0x78);

	struct Item {
		std::string label;
		std::shared_ptr<BMessage> message;
	};
	std::vector<Item> items;

	// Measured for the face and size.
	double cw = 7;
	int lh = 14;
	int ascent = 11;
	int measured_face = -1;
	int measured_size = -1;

	Clock::time_point last_output_draw;  // when output last asked for a drawing
	bool draw_scheduled = false;
	std::weak_ptr<Shared> self;

	bool Measure();
	int AreaX() const;
	int AreaY() const;
	int AreaW() const;
	int AreaH() const;
	int Rows() const { return std::max(1, AreaH() / std::max(1, lh)); }
	int Columns() const
	{
		return std::max(1, static_cast<int>(AreaW() / std::max(1.0, cw)));
	}
	int64_t LastTop() const { return std::max(text.FirstLine(), text.EndLine() - Rows()); }
	void ClampTop()
	{
		if (follow)
			top = LastTop();
		top = std::max(text.FirstLine(), std::min(top, LastTop()));
	}
	bool HasSelection() const { return anchor.line >= 0 && !(anchor == head); }
	std::string SelectedText() const
	{
		if (!HasSelection())
			return std::string();
		Pos a = std::min(anchor, head), b = std::max(anchor, head);
		return text.TextOf(a.line, a.column, b.line, b.column);
	}
	// Output's drawing, at most every kDrawInterval while it keeps coming.
	void Redraw();
	// Everything else's (a note, the selection, typing): at once, and no output's.
	void RedrawNow();
};

// The toolkit side: draws the lines shown and takes the mouse, on the main thread.
class TerminalWidget : public Fl_Group {
public:
	TerminalWidget(std::shared_ptr<TerminalView::Shared> shared)
		: Fl_Group(0, 0, 100, 100), shared_(shared)
	{
		box(FL_FLAT_BOX);
		color(terminal_view::kBackground);
		bar_ = new Fl_Scrollbar(0, 0, terminal_view::BarWidth(), 100);
		bar_->type(FL_VERTICAL);
		bar_->linesize(1);
		bar_->callback(Scrolled, this);
		end();
		resizable(nullptr);
		Place();
	}

	void resize(int x, int y, int w, int h) override
	{
		Fl_Widget::resize(x, y, w, h);
		Place();
	}

	void draw() override;
	int handle(int event) override;

	void UpdateBar()
	{
		TerminalView::Shared& s = *shared_;
		int64_t total = s.text.EndLine() - s.text.FirstLine();
		int rows = s.Rows();
		bar_->value(static_cast<int>(s.top - s.text.FirstLine()), rows, 0,
			static_cast<int>(std::max<int64_t>(total, rows)));
	}

private:
	void Place()
	{
		int bar = terminal_view::BarWidth();
		bar_->resize(x() + w() - bar, y(), bar, h());
	}
	static void Scrolled(Fl_Widget*, void* data)
	{
		TerminalWidget* self = static_cast<TerminalWidget*>(data);
		TerminalView::Shared& s = *self->shared_;
		s.top = s.text.FirstLine() + self->bar_->value();
		s.follow = s.top >= s.LastTop();
		self->redraw();
	}
	Pos PosAt(int px, int py, bool nearest) const;
	bool LinkAt(int px, int py, int64_t* value) const;
	void DrawLine(int64_t number, int y);
	void Popup();
	void SelectWord(const Pos& at);

	std::shared_ptr<TerminalView::Shared> shared_;
	Fl_Scrollbar* bar_;
	int press_x_ = 0, press_y_ = 0;
	bool moved_ = false;
	int drag_kind_ = 0;  // 0 characters, 1 words, 2 lines
	Pos word_start_, word_end_;
};
