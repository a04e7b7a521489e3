#include "TerminalView.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <Message.h>
#include <TerminalText.h>
#include <Window.h>

#include "ToolkitPrivate.h"

namespace {

typedef std::chrono::steady_clock Clock;

// In pixels of the screen's scale (Be units become pixels only through the kit's scale).
int BarWidth()
{
	return toolkit_px(B_V_SCROLL_BAR_WIDTH);
}

int Margin()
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
const Fl_Color kSelection = fl_rgb_color(0xB4, 0xD5, 0xFE);
const Fl_Color kLineCursor = fl_rgb_color(0xE4, 0xEC, 0xF7);
const Fl_Color kLineCursorUnfocused = fl_rgb_color(0xEE, 0xEE, 0xEE);
const Fl_Color kCursor = fl_rgb_color(0x80, 0x80, 0x80);
const Fl_Color kLink = fl_rgb_color(0x0B, 0x57, 0xD0);

// The 16 colours for a light background (yellow and the "white"s darkened so they read
// on white), then the usual 6x6x6 cube and grey ramp.
Fl_Color Palette(uint32_t index)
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

bool IsDark(Fl_Color colour)
{
	unsigned char r, g, b;
	Fl::get_color(colour, r, g, b);
	return 299 * r + 587 * g + 114 * b < 128000;
}

// The bold face of a text face: the next of the kit's fixed faces, or the toolkit's own.
int BoldFace(int face)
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

char32_t NextChar(const std::string& text, size_t* at)
{
	unsigned char b = static_cast<unsigned char>(text[*at]);
	int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
	char32_t c = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
	(*at)++;
	for (int i = 0; i < more && *at < text.size(); i++, (*at)++)
		c = (c << 6) | (static_cast<unsigned char>(text[*at]) & 0x3F);
	return c;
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

}  // namespace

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
		color(kBackground);
		bar_ = new Fl_Scrollbar(0, 0, BarWidth(), 100);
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
	void Place() { bar_->resize(x() + w() - BarWidth(), y(), BarWidth(), h()); }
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

bool TerminalView::Shared::Measure()
{
	if (fl_display == nullptr)
		return false;
	fl_font(face, size);
	if (measured_face != face || measured_size != size) {
		measured_face = face;
		measured_size = size;
		cw = std::max(1.0, fl_width("MMMMMMMMMM", 10) / 10.0);
		lh = std::max(1, fl_height());
		ascent = lh - fl_descent();
	}
	return true;
}

int TerminalView::Shared::AreaX() const
{
	return widget != nullptr ? widget->x() + Margin() : 0;
}

int TerminalView::Shared::AreaY() const
{
	return widget != nullptr ? widget->y() + 1 : 0;
}

int TerminalView::Shared::AreaW() const
{
	return widget != nullptr ? std::max(1, widget->w() - BarWidth() - 2 * Margin()) : 80 * 7;
}

int TerminalView::Shared::AreaH() const
{
	return widget != nullptr ? std::max(1, widget->h() - 2) : 24 * 14;
}

void TerminalView::Shared::RedrawNow()
{
	if (widget != nullptr)
		widget->redraw();
}

// From any thread, under the toolkit lock: drawn now, or a little later while output
// keeps coming, so that a flood costs no more than a screenful now and then.
void TerminalView::Shared::Redraw()
{
	if (widget == nullptr || draw_scheduled)
		return;
	Clock::time_point now = Clock::now();
	Clock::duration since = now - last_output_draw;
	if (since >= kDrawInterval) {
		last_output_draw = now;
		widget->redraw();
		return;
	}
	draw_scheduled = true;
	double wait = std::chrono::duration<double>(kDrawInterval - since).count();
	std::weak_ptr<Shared> weak = self;
	toolkit_run_on_main([weak, wait] {
		Fl::add_timeout(wait, [](void* data) {
			std::weak_ptr<Shared>* held = static_cast<std::weak_ptr<Shared>*>(data);
			if (std::shared_ptr<Shared> s = held->lock()) {
				s->draw_scheduled = false;
				s->last_output_draw = Clock::now();
				if (s->widget != nullptr)
					s->widget->redraw();
			}
			delete held;
		}, new std::weak_ptr<Shared>(weak));
	});
}

// --- drawing ---

void TerminalWidget::draw()
{
	TerminalView::Shared& s = *shared_;
	if (!s.Measure())
		return;
	s.ClampTop();
	UpdateBar();
	if (damage() & FL_DAMAGE_ALL)
		draw_box(box(), x(), y(), w(), h(), color());
	draw_child(*bar_);
	int ax = x(), ay = y(), aw = w() - BarWidth(), ah = h();
	fl_push_clip(ax, ay, aw, ah);
	fl_color(kBackground);
	fl_rectf(ax, ay, aw, ah);
	int rows = s.Rows() + 1;  // a part row at the bottom too
	for (int row = 0; row < rows; row++) {
		int64_t n = s.top + row;
		if (n >= s.text.EndLine())
			break;
		DrawLine(n, s.AreaY() + row * s.lh);
	}
	fl_pop_clip();
}

void TerminalWidget::DrawLine(int64_t number, int y)
{
	TerminalView::Shared& s = *shared_;
	const TerminalText::Line& line = s.text.LineAt(number);
	const int left = s.AreaX();
	const double cw = s.cw;
	const bool focused = Fl::focus() == this;
	auto xat = [&](int32_t column) { return left + static_cast<int>(std::lround(column * cw)); };

	if (!s.takes_input && number == s.line_cursor) {
		fl_color(focused ? kLineCursor : kLineCursorUnfocused);
		fl_rectf(x(), y, w() - BarWidth(), s.lh);
	}

	// The colours of a run: its own, the mark's or the note's, inverse swapping them.
	auto colours = [&](TerminalText::Attr attr, Fl_Color* fg, Fl_Color* bg, bool* has_bg) {
		uint32_t f = TerminalText::Foreground(attr), b = TerminalText::Background(attr);
		*has_bg = b != TerminalText::kDefaultColour;
		Fl_Color back = *has_bg ? Palette(b) : kBackground;
		Fl_Color fore;
		if (f != TerminalText::kDefaultColour)
			fore = Palette(f);
		else if (*has_bg)
			fore = IsDark(back) ? kBackground : kForeground;
		else if (attr & TerminalText::kNote)
			fore = s.note;
		else if (attr & TerminalText::kMarked)
			fore = s.mark;
		else
			fore = kForeground;
		if (attr & TerminalText::kInverse) {
			std::swap(fore, back);
			*has_bg = true;
		}
		*fg = fore;
		*bg = back;
	};

	// Backgrounds, then the selection over them.
	{
		size_t at = 0;
		int32_t column = 0;
		size_t run = 0;
		while (at < line.text.size()) {
			while (run + 1 < line.runs.size() && line.runs[run + 1].byte <= at)
				run++;
			TerminalText::Attr attr = line.runs.empty() ? TerminalText::kPlain : line.runs[run].attr;
			int width = TerminalText::CharWidth(NextChar(line.text, &at));
			Fl_Color fg, bg;
			bool has_bg;
			colours(attr, &fg, &bg, &has_bg);
			if (has_bg) {
				fl_color(bg);
				fl_rectf(xat(column), y, xat(column + width) - xat(column), s.lh);
			}
			column += width;
		}
	}
	// Selected text shows in the view's own text colour on the selection's.
	int32_t sel_from = -1, sel_to = -1;
	if (s.HasSelection()) {
		Pos a = std::min(s.anchor, s.head), b = std::max(s.anchor, s.head);
		if (number >= a.line && number <= b.line) {
			sel_from = number == a.line ? a.column : 0;
			int32_t past_end = std::max(line.columns, sel_from) + 1;
			sel_to = number == b.line ? std::min(b.column, past_end) : past_end;
			if (sel_to > sel_from) {
				fl_color(kSelection);
				fl_rectf(xat(sel_from), y, xat(sel_to) - xat(sel_from), s.lh);
			}
		}
	}
	// The terminal's cursor, under its character.
	bool cursor_here = s.takes_input && number == s.text.CursorLine();
	if (cursor_here) {
		int cx = xat(s.text.CursorColumn());
		int width = std::max(2, static_cast<int>(std::lround(cw)));
		fl_color(kCursor);
		if (focused)
			fl_rectf(cx, y, width, s.lh);
		else
			fl_rect(cx, y, width, s.lh);
	}

	// The text, in pieces of one look (the face's advances are whole pixels, so a piece
	// keeps to the columns); a wide character on its own, at its column.
	int baseline = y + s.ascent;
	size_t at = 0;
	int32_t column = 0;
	size_t run = 0;
	size_t piece_start = 0;
	int32_t piece_column = 0;
	TerminalText::Attr piece_attr = TerminalText::kPlain;
	bool piece_selected = false;
	auto flush = [&](size_t end) {
		if (end <= piece_start)
			return;
		Fl_Color fg, bg;
		bool has_bg;
		colours(piece_attr, &fg, &bg, &has_bg);
		if (piece_selected)
			fg = kForeground;
		fl_font((piece_attr & TerminalText::kBold) ? BoldFace(s.face) : s.face, s.size);
		fl_color(fg);
		fl_draw(line.text.data() + piece_start, static_cast<int>(end - piece_start),
			xat(piece_column), baseline);
		if (piece_attr & TerminalText::kUnderline)
			fl_line(xat(piece_column), baseline + 1, xat(column) - 1, baseline + 1);
	};
	while (at < line.text.size()) {
		while (run + 1 < line.runs.size() && line.runs[run + 1].byte <= at)
			run++;
		TerminalText::Attr attr = line.runs.empty() ? TerminalText::kPlain : line.runs[run].attr;
		size_t here = at;
		char32_t c = NextChar(line.text, &at);
		int width = TerminalText::CharWidth(c);
		bool selected = column >= sel_from && column < sel_to;
		if (attr != piece_attr || selected != piece_selected || width != 1) {
			flush(here);
			piece_start = here;
			piece_column = column;
			piece_attr = attr;
			piece_selected = selected;
		}
		column += width;
		if (width != 1) {
			// A wide character goes at its own column, whatever its font makes of it.
			flush(at);
			piece_start = at;
			piece_column = column;
		}
	}
	flush(at);

	if (line.HasLink()) {
		fl_color(kLink);
		int from = xat(line.link_start), to = xat(line.link_end);
		fl_line(from, baseline + 2, to - 1, baseline + 2);
	}
	fl_font(s.face, s.size);
}

// --- the mouse ---

Pos TerminalWidget::PosAt(int px, int py, bool nearest) const
{
	const TerminalView::Shared& s = *shared_;
	Pos pos;
	int row = (py - s.AreaY()) / std::max(1, s.lh);
	if (py < s.AreaY())
		row = -1;
	pos.line = std::max(s.text.FirstLine(), std::min(s.text.EndLine() - 1, s.top + row));
	double column = (px - s.AreaX()) / s.cw;
	pos.column = static_cast<int32_t>(nearest ? std::lround(column) : std::floor(column));
	pos.column = std::max(0, pos.column);
	return pos;
}

bool TerminalWidget::LinkAt(int px, int py, int64_t* value) const
{
	const TerminalView::Shared& s = *shared_;
	if (py < s.AreaY() || px < s.AreaX() || px >= x() + w() - BarWidth())
		return false;
	Pos pos = PosAt(px, py, false);
	if (pos.line - s.top >= s.Rows() + 1 || pos.line != s.top + (py - s.AreaY()) / s.lh)
		return false;
	const TerminalText::Line& line = s.text.LineAt(pos.line);
	if (!line.HasLink() || pos.column < line.link_start || pos.column >= line.link_end)
		return false;
	*value = line.link_value;
	return true;
}

void TerminalWidget::SelectWord(const Pos& at)
{
	TerminalView::Shared& s = *shared_;
	const TerminalText::Line& line = s.text.LineAt(at.line);
	// The characters of the line by column, to find the word's ends.
	std::vector<char32_t> cells;
	for (size_t i = 0; i < line.text.size();) {
		char32_t c = NextChar(line.text, &i);
		cells.push_back(c);
		if (TerminalText::CharWidth(c) == 2)
			cells.push_back(c);
	}
	auto word = [](char32_t c) {
		return c > 0x7f || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')
			|| (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '/' || c == '-';
	};
	int32_t start = at.column, end = at.column;
	if (start < static_cast<int32_t>(cells.size()) && word(cells[start])) {
		while (start > 0 && word(cells[start - 1]))
			start--;
		while (end < static_cast<int32_t>(cells.size()) && word(cells[end]))
			end++;
	} else {
		end = start + 1;
	}
	word_start_ = {at.line, start};
	word_end_ = {at.line, end};
}

void TerminalWidget::Popup()
{
	std::shared_ptr<TerminalView::Shared> keep = shared_;
	TerminalView::Shared& s = *keep;
	std::vector<Fl_Menu_Item> items;
	auto add = [&items](const char* label, int flags) {
		Fl_Menu_Item item = {};
		item.text = label;
		item.flags = flags;
		items.push_back(item);
	};
	add("Copy", s.HasSelection() ? 0 : FL_MENU_INACTIVE);
	add("Select All", s.items.empty() ? 0 : FL_MENU_DIVIDER);
	std::vector<std::string> labels;
	for (const TerminalView::Shared::Item& item : s.items)
		labels.push_back(toolkit_label_text(item.label.c_str(), true));
	for (const std::string& label : labels)
		add(label.c_str(), 0);
	add(nullptr, 0);
	const Fl_Menu_Item* picked = items[0].popup(Fl::event_x(), Fl::event_y());
	// The menu ran its own loop: the view may have gone meanwhile.
	if (picked == nullptr || keep->widget != this)
		return;
	size_t index = static_cast<size_t>(picked - items.data());
	if (index == 0) {
		std::string text = s.SelectedText();
		if (!text.empty())
			Fl::copy(text.data(), static_cast<int>(text.size()), 1);
	} else if (index == 1) {
		s.anchor = {s.text.FirstLine(), 0};
		s.head = {s.text.EndLine() - 1, INT32_MAX / 2};
		redraw();
	} else if (index - 2 < s.items.size() && s.view != nullptr) {
		BWindow* window = ViewPeer::WindowOf(s.view);
		if (window != nullptr)
			toolkit_post_to_window(window, new BMessage(*s.items[index - 2].message));
	}
}

int TerminalWidget::handle(int event)
{
	TerminalView::Shared& s = *shared_;
	switch (event) {
		case FL_FOCUS:
		case FL_UNFOCUS:
			redraw();
			return 1;
		case FL_KEYBOARD: {
			// Shortcuts are the window's; every other key is the view's, on its thread.
			if (Fl::event_state() & (FL_CTRL | FL_ALT))
				return 0;
			if (s.view == nullptr)
				return 0;
			if (BMessage* key = toolkit_key_message())
				toolkit_post_to_view(s.view, key);
			return 1;
		}
		case FL_PASTE: {
			if (s.view != nullptr && Fl::event_length() > 0) {
				BMessage* pasted = new BMessage(kMsgPasted);
				pasted->AddData("text", B_RAW_TYPE, Fl::event_text(), Fl::event_length());
				toolkit_post_to_view(s.view, pasted);
			}
			return 1;
		}
		case FL_ENTER:
		case FL_MOVE: {
			if (window() != nullptr && s.Measure()) {
				int64_t value;
				bool bar = Fl::event_x() >= x() + w() - BarWidth();
				window()->cursor(bar ? FL_CURSOR_DEFAULT
					: LinkAt(Fl::event_x(), Fl::event_y(), &value) ? FL_CURSOR_HAND
					: FL_CURSOR_INSERT);
			}
			return 1;
		}
		case FL_LEAVE:
			if (window() != nullptr)
				window()->cursor(FL_CURSOR_DEFAULT);
			return 1;
		case FL_MOUSEWHEEL: {
			if (Fl::event_dy() == 0 || !s.Measure())
				return 0;
			s.top += 3 * Fl::event_dy();
			s.follow = false;
			s.ClampTop();
			s.follow = s.top >= s.LastTop();
			redraw();
			return 1;
		}
		default:
			break;
	}
	if ((event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE)
		&& (Fl::pushed() == bar_ || (event == FL_PUSH && Fl::event_inside(bar_))))
		return Fl_Group::handle(event);

	switch (event) {
		case FL_PUSH: {
			take_focus();
			if (!s.Measure())
				return 1;
			press_x_ = Fl::event_x();
			press_y_ = Fl::event_y();
			moved_ = false;
			if (Fl::event_button() == FL_RIGHT_MOUSE) {
				Popup();
				return 1;
			}
			if (Fl::event_button() == FL_MIDDLE_MOUSE) {
				if (s.takes_input)
					Fl::paste(*this, 0);
				return 1;
			}
			Pos pos = PosAt(press_x_, press_y_, true);
			if (!s.takes_input)
				s.line_cursor = PosAt(press_x_, press_y_, false).line;
			if (Fl::event_state(FL_SHIFT) && s.anchor.line >= 0) {
				s.head = pos;
				drag_kind_ = 0;
			} else if (Fl::event_clicks() == 1) {
				drag_kind_ = 1;
				SelectWord(PosAt(press_x_, press_y_, false));
				s.anchor = word_start_;
				s.head = word_end_;
			} else if (Fl::event_clicks() >= 2) {
				drag_kind_ = 2;
				s.anchor = {pos.line, 0};
				s.head = {pos.line + 1, 0};
			} else {
				drag_kind_ = 0;
				s.anchor = s.head = pos;
			}
			redraw();
			return 1;
		}
		case FL_DRAG: {
			if (!s.Measure() || Fl::event_button() != FL_LEFT_MOUSE)
				return 1;
			if (std::abs(Fl::event_x() - press_x_) + std::abs(Fl::event_y() - press_y_) >= 3)
				moved_ = true;
			// Past the top or the bottom, the lines scroll under the pointer.
			if (Fl::event_y() < s.AreaY()) {
				s.top = std::max(s.text.FirstLine(), s.top - 1);
				s.follow = false;
			} else if (Fl::event_y() >= s.AreaY() + s.AreaH()) {
				s.top++;
				s.ClampTop();
			}
			Pos pos = PosAt(Fl::event_x(), Fl::event_y(), drag_kind_ == 0);
			if (drag_kind_ == 1) {
				Pos anchor_start = word_start_, anchor_end = word_end_;
				SelectWord(pos);
				if (pos < anchor_start) {
					s.anchor = anchor_end;
					s.head = word_start_;
				} else {
					s.anchor = anchor_start;
					s.head = word_end_;
				}
				word_start_ = anchor_start;
				word_end_ = anchor_end;
			} else if (drag_kind_ == 2) {
				s.head = pos.line < s.anchor.line ? Pos{pos.line, 0} : Pos{pos.line + 1, 0};
			} else if (moved_) {
				s.head = pos;
			}
			redraw();
			return 1;
		}
		case FL_RELEASE: {
			if (Fl::event_button() != FL_LEFT_MOUSE)
				return 1;
			int64_t value;
			if (!moved_ && drag_kind_ == 0 && !Fl::event_state(FL_SHIFT)
				&& LinkAt(press_x_, press_y_, &value) && s.view != nullptr) {
				BMessage* clicked = new BMessage(kMsgLinkClicked);
				clicked->AddInt64("value", value);
				toolkit_post_to_view(s.view, clicked);
				return 1;
			}
			std::string text = s.SelectedText();
			if (!text.empty())
				Fl::copy(text.data(), static_cast<int>(text.size()), 0);
			return 1;
		}
		default:
			break;
	}
	return Fl_Group::handle(event);
}

// --- TerminalView ---

TerminalView::TerminalView(BRect frame, const char* name, uint32 resizing_mode, uint32 flags)
	:
	BView(frame, name, resizing_mode, flags),
	shared_(std::make_shared<Shared>())
{
	shared_->self = shared_;
	shared_->view = this;
	ToolkitLock lock;
	Fl_Group* building = Fl_Group::current();
	Fl_Group::current(nullptr);
	TerminalWidget* widget = new TerminalWidget(shared_);
	Fl_Group::current(building);
	shared_->widget = widget;
	if (be_fixed_font != nullptr) {
		shared_->face = be_fixed_font->ToolkitFont();
		shared_->size = toolkit_font_px(be_fixed_font->Size());
		BView::SetFont(be_fixed_font);
	}
	SetToolkitWidget(widget);
}

TerminalView::~TerminalView()
{
	ToolkitLock lock;
	// From here on no drawing, timer or event reaches the view.
	shared_->view = nullptr;
	shared_->widget = nullptr;
}

void TerminalView::Append(const char* bytes, size_t length)
{
	{
		ToolkitLock lock;
		shared_->text.Feed(bytes, length);
	}
	ScanLinks();
	ToolkitLock lock;
	Shared& s = *shared_;
	// A selection keeps what of it is still there.
	int64_t first = s.text.FirstLine();
	if (s.anchor.line >= 0 && std::max(s.anchor, s.head).line < first)
		s.anchor = s.head = Pos();
	else if (s.anchor.line >= 0 && s.anchor.line < first)
		s.anchor = {first, 0};
	else if (s.head.line >= 0 && s.head.line < first)
		s.head = {first, 0};
	s.Redraw();
}

void TerminalView::ScanLinks()
{
	std::vector<std::pair<int64_t, std::string>> ended;
	{
		ToolkitLock lock;
		int64_t first, end;
		shared_->text.TakeEndedLines(&first, &end);
		for (int64_t n = first; n < end; n++)
			ended.emplace_back(n, shared_->text.LineAt(n).text);
	}
	struct Found {
		int64_t line;
		size_t start, end;
		int64 value;
	};
	std::vector<Found> found;
	for (const auto& line : ended) {
		Found f{line.first, 0, 0, 0};
		if (FindLink(line.second, &f.start, &f.end, &f.value))
			found.push_back(f);
	}
	if (found.empty())
		return;
	ToolkitLock lock;
	for (const Found& f : found)
		shared_->text.SetLink(f.line, f.start, f.end, f.value);
}

void TerminalView::EndOutput()
{
	{
		ToolkitLock lock;
		shared_->text.Flush();
	}
	ScanLinks();
	ToolkitLock lock;
	shared_->RedrawNow();
}

void TerminalView::AppendNote(const char* text)
{
	ToolkitLock lock;
	shared_->text.AppendNote(text != nullptr ? text : "");
	shared_->RedrawNow();
}

void TerminalView::Clear()
{
	ToolkitLock lock;
	Shared& s = *shared_;
	s.text.Clear();
	s.anchor = s.head = Pos();
	s.line_cursor = -1;
	s.follow = true;
	s.top = s.text.FirstLine();
	if (s.widget != nullptr)
		s.widget->redraw();
}

void TerminalView::SetMarkCode(int code)
{
	ToolkitLock lock;
	shared_->text.SetMarkCode(code);
}

void TerminalView::SetColors(rgb_color mark, rgb_color note)
{
	ToolkitLock lock;
	shared_->mark = fl_rgb_color(mark.red, mark.green, mark.blue);
	shared_->note = fl_rgb_color(note.red, note.green, note.blue);
	if (shared_->widget != nullptr)
		shared_->widget->redraw();
}

void TerminalView::SetTakesInput(bool takes)
{
	ToolkitLock lock;
	Shared& s = *shared_;
	s.takes_input = takes;
	if (takes) {
		s.line_cursor = -1;
		s.follow = true;
	}
	if (s.widget != nullptr)
		s.widget->redraw();
}

bool TerminalView::TakesInput() const
{
	ToolkitLock lock;
	return shared_->takes_input;
}

bool TerminalView::HasSelection() const
{
	ToolkitLock lock;
	return shared_->HasSelection();
}

std::string TerminalView::Selection() const
{
	ToolkitLock lock;
	return shared_->SelectedText();
}

void TerminalView::Copy()
{
	ToolkitLock lock;
	std::string text = shared_->SelectedText();
	if (!text.empty())
		Fl::copy(text.data(), static_cast<int>(text.size()), 1);
}

void TerminalView::SelectAll()
{
	ToolkitLock lock;
	Shared& s = *shared_;
	s.anchor = {s.text.FirstLine(), 0};
	s.head = {s.text.EndLine() - 1, INT32_MAX / 2};
	if (s.widget != nullptr)
		s.widget->redraw();
}

void TerminalView::Paste()
{
	ToolkitLock lock;
	if (!shared_->takes_input || shared_->widget == nullptr)
		return;
	// The text comes as FL_PASTE on the main thread, then as a message here.
	TerminalWidget* widget = shared_->widget;
	std::weak_ptr<Shared> weak = shared_;
	toolkit_run_on_main([weak, widget] {
		std::shared_ptr<Shared> s = weak.lock();
		if (s && s->widget == widget)
			Fl::paste(*widget, 1);
	});
}

void TerminalView::AddMenuItem(const char* label, BMessage* message)
{
	ToolkitLock lock;
	shared_->items.push_back({label != nullptr ? label : "", std::shared_ptr<BMessage>(message)});
}

void TerminalView::GetTerminalSize(int32* columns, int32* rows) const
{
	ToolkitLock lock;
	Shared& s = *shared_;
	if (!s.Measure()) {
		*columns = 80;
		*rows = 24;
		return;
	}
	*columns = s.Columns();
	*rows = s.Rows();
}

int32 TerminalView::GoToLink(int32 direction)
{
	ToolkitLock lock;
	Shared& s = *shared_;
	const TerminalText& t = s.text;
	int64_t found = -1;
	if (direction == 0) {
		for (int64_t n = t.EndLine() - 1; n >= t.FirstLine() && found < 0; n--) {
			if (t.LineAt(n).HasLink())
				found = n;
		}
	} else {
		int64_t from = s.line_cursor >= t.FirstLine() ? s.line_cursor
			: direction > 0 ? t.FirstLine() - 1 : t.EndLine();
		for (int64_t n = from + direction; n >= t.FirstLine() && n < t.EndLine(); n += direction) {
			if (t.LineAt(n).HasLink()) {
				found = n;
				break;
			}
		}
	}
	if (found < 0)
		return -1;
	s.line_cursor = found;
	// Into view, with a little room around it.
	if (s.Measure()) {
		int rows = s.Rows();
		if (found < s.top || found >= s.top + rows) {
			s.top = found - rows / 2;
			s.follow = false;
			s.ClampTop();
			s.follow = s.top >= s.LastTop();
		}
	}
	if (s.widget != nullptr)
		s.widget->redraw();
	return static_cast<int32>(found - t.FirstLine());
}

int32 TerminalView::CountLines() const
{
	ToolkitLock lock;
	return static_cast<int32>(shared_->text.EndLine() - shared_->text.FirstLine());
}

std::string TerminalView::LineText(int32 index) const
{
	ToolkitLock lock;
	const TerminalText& t = shared_->text;
	int64_t n = t.FirstLine() + index;
	if (index < 0 || n >= t.EndLine())
		return std::string();
	return t.LineAt(n).text;
}

bool TerminalView::LineHasLink(int32 index) const
{
	ToolkitLock lock;
	const TerminalText& t = shared_->text;
	int64_t n = t.FirstLine() + index;
	return index >= 0 && n < t.EndLine() && t.LineAt(n).HasLink();
}

int32 TerminalView::LineCursor() const
{
	ToolkitLock lock;
	const Shared& s = *shared_;
	if (s.line_cursor < s.text.FirstLine())
		return -1;
	return static_cast<int32>(s.line_cursor - s.text.FirstLine());
}

int32 TerminalView::TopLine() const
{
	ToolkitLock lock;
	Shared& s = *shared_;
	if (s.Measure())
		s.ClampTop();
	return static_cast<int32>(s.top - s.text.FirstLine());
}

std::string TerminalView::Text() const
{
	ToolkitLock lock;
	const TerminalText& t = shared_->text;
	return t.TextOf(t.FirstLine(), 0, t.EndLine() - 1, INT32_MAX / 2);
}

void TerminalView::Send(const std::string& bytes)
{
	{
		ToolkitLock lock;
		Shared& s = *shared_;
		// Typing shows where the output goes on.
		s.follow = true;
		s.RedrawNow();
	}
	InputTyped(bytes.data(), bytes.size());
}

bool TerminalView::TakesCommandKey(char key, uint32 modifiers)
{
	if ((modifiers & (B_CONTROL_KEY | B_OPTION_KEY)) != 0)
		return false;
	char lower = static_cast<char>(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
	// Ctrl+Shift+C copies, as terminals have it.
	if (lower == 'c' && (modifiers & B_SHIFT_KEY) != 0)
		return true;
	if (!TakesInput())
		return false;
	if (lower == 'c')
		return true;
	if ((modifiers & B_SHIFT_KEY) != 0)
		return false;
	return lower == 'd' || lower == 'u' || lower == 'w' || lower == '\\';
}

void TerminalView::KeyDown(const char* bytes, int32 num_bytes)
{
	if (bytes == nullptr || num_bytes <= 0)
		return;
	uint32 modifiers = 0;
	if (BWindow* window = Window()) {
		if (BMessage* current = window->CurrentMessage())
			modifiers = static_cast<uint32>(current->GetInt32("modifiers", 0));
	}
	unsigned char key = static_cast<unsigned char>(bytes[0]);
	bool command = (modifiers & B_COMMAND_KEY) != 0;
	bool shift = (modifiers & B_SHIFT_KEY) != 0;

	if (key == B_PAGE_UP || key == B_PAGE_DOWN) {
		ToolkitLock lock;
		Shared& s = *shared_;
		if (s.Measure()) {
			s.follow = false;
			s.top += (key == B_PAGE_UP ? -1 : 1) * std::max(1, s.Rows() - 1);
			s.ClampTop();
			s.follow = s.top >= s.LastTop();
			if (s.widget != nullptr)
				s.widget->redraw();
		}
		return;
	}

	if (command && shift && (key == 'c' || key == 'C')) {
		Copy();
		return;
	}
	if (TakesInput()) {
		if (command) {
			char lower = static_cast<char>(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
			if (lower == 'c' && HasSelection()) {
				// The selection goes with the copy, so that the next Ctrl+C interrupts.
				Copy();
				ToolkitLock lock;
				shared_->anchor = shared_->head = Pos();
				shared_->RedrawNow();
				return;
			}
			static const struct {
				char key;
				char control;
			} kControls[] = {{'c', 0x03}, {'d', 0x04}, {'u', 0x15}, {'w', 0x17}, {'\\', 0x1c}};
			for (const auto& c : kControls) {
				if (c.key == lower) {
					Send(std::string(1, c.control));
					return;
				}
			}
			return;
		}
		switch (key) {
			case B_ENTER: Send("\r"); return;
			case B_BACKSPACE: Send("\x7f"); return;
			case B_TAB: Send("\t"); return;
			case B_ESCAPE: Send("\x1b"); return;
			case B_UP_ARROW: Send("\x1b[A"); return;
			case B_DOWN_ARROW: Send("\x1b[B"); return;
			case B_RIGHT_ARROW: Send("\x1b[C"); return;
			case B_LEFT_ARROW: Send("\x1b[D"); return;
			case B_HOME: Send("\x1b[H"); return;
			case B_END: Send("\x1b[F"); return;
			case B_DELETE: Send("\x1b[3~"); return;
			case B_INSERT: Send("\x1b[2~"); return;
			case B_FUNCTION_KEY: return;
			default:
				break;
		}
		if (key < 0x20)
			return;
		Send(std::string(bytes, static_cast<size_t>(num_bytes)));
		return;
	}

	// Not taking input: the line cursor.
	if (command)
		return;
	int64 value = 0;
	bool follow_link = false;
	{
		ToolkitLock lock;
		Shared& s = *shared_;
		const TerminalText& t = s.text;
		int64_t cursor = s.line_cursor >= t.FirstLine() ? s.line_cursor : -1;
		int rows = s.Measure() ? s.Rows() : 24;
		switch (key) {
			case B_UP_ARROW:
				cursor = cursor < 0 ? t.EndLine() - 1 : std::max(t.FirstLine(), cursor - 1);
				break;
			case B_DOWN_ARROW:
				cursor = cursor < 0 ? t.FirstLine() : std::min(t.EndLine() - 1, cursor + 1);
				break;
			case B_HOME:
				cursor = t.FirstLine();
				break;
			case B_END:
				cursor = t.EndLine() - 1;
				break;
			case B_ENTER:
				if (cursor >= 0 && t.LineAt(cursor).HasLink()) {
					value = t.LineAt(cursor).link_value;
					follow_link = true;
				}
				break;
			case B_TAB:
				break;
			default:
				return;
		}
		if (key != B_TAB && key != B_ENTER) {
			s.line_cursor = cursor;
			if (cursor >= 0 && (cursor < s.top || cursor >= s.top + rows)) {
				s.top = cursor < s.top ? cursor : cursor - rows + 1;
				s.follow = false;
				s.ClampTop();
				s.follow = s.top >= s.LastTop();
			}
			if (s.widget != nullptr)
				s.widget->redraw();
		}
	}
	if (key == B_TAB)
		GoToLink(shift ? -1 : 1);
	if (follow_link)
		LinkInvoked(value);
}

void TerminalView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_COPY:
		case B_CUT:
			Copy();
			return;
		case B_SELECT_ALL:
			SelectAll();
			return;
		case B_PASTE:
			Paste();
			return;
		case kMsgLinkClicked: {
			int64 value = 0;
			if (message->FindInt64("value", &value) == B_OK)
				LinkInvoked(value);
			return;
		}
		case kMsgPasted: {
			const void* data = nullptr;
			ssize_t size = 0;
			if (TakesInput() && message->FindData("text", B_RAW_TYPE, &data, &size) == B_OK
				&& size > 0)
				Send(std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
			return;
		}
		default:
			BView::MessageReceived(message);
			return;
	}
}

void TerminalView::TellSize()
{
	int32 columns, rows;
	GetTerminalSize(&columns, &rows);
	if (columns == told_columns_ && rows == told_rows_)
		return;
	told_columns_ = columns;
	told_rows_ = rows;
	TerminalResized(columns, rows);
}

void TerminalView::FrameResized(float width, float height)
{
	BView::FrameResized(width, height);
	{
		ToolkitLock lock;
		if (shared_->widget != nullptr)
			shared_->widget->redraw();
	}
	TellSize();
}

void TerminalView::SetFont(const BFont* font, uint32 mask)
{
	BView::SetFont(font, mask);
	BFont own;
	GetFont(&own);
	{
		ToolkitLock lock;
		shared_->face = own.ToolkitFont();
		shared_->size = toolkit_font_px(own.Size());
		if (shared_->widget != nullptr)
			shared_->widget->redraw();
	}
	TellSize();
}

bool TerminalView::FindLink(const std::string&, size_t*, size_t*, int64*)
{
	return false;
}

void TerminalView::LinkInvoked(int64)
{
}

void TerminalView::InputTyped(const char*, size_t)
{
}

void TerminalView::TerminalResized(int32, int32)
{
}
