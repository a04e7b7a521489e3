// The output pane's toolkit side: the lines shown, the scroll bar, the selection and
// links by mouse, the pop-up menu; and the drawing that output asks for.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <Message.h>
#include <Window.h>

#include "TerminalViewPrivate.h"

using namespace terminal_view;

// Draws the lines of text in view, turns mouse events into a selection, scrolling and link clicks,
// and spaces out the redraws that output asks for. Cell size comes first: Measure fills in cw, lh
// and ascent for the current face, and the drawing and mouse code calls it before turning pixels
// into lines and columns or back. The view and the widget share one Shared, where top, follow,
// anchor and head say what shows and what is selected, so handle changes those and asks for a
// redraw, and draw reads them. Keys, pasted text and link clicks are not acted on here but posted
// as messages to the view.
bool TerminalView::Shared::Measure()
{
	if (fl_display == nullptr)
		return false;
	fl_font(face, size);
	if (measured_face != face || measured_size != size) {
		measured_face = face;
		measured_size = size;
		// Averaging ten characters keeps a fractional advance that one rounded width could lose.
		// The floor of 1 here and for lh matters because both are divided by later.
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
	// With no widget yet the area is 80 by 24 cells of the default 7 by 14 pixels, so Columns
	// gives 80 and Rows gives 24 until a face is measured.
	return widget != nullptr ? std::max(1, widget->w() - BarWidth() - 2 * Margin()) : 80 * 7;
}

int TerminalView::Shared::AreaH() const
{
	return widget != nullptr ? std::max(1, widget->h() - 2) : 24 * 14;
}

void TerminalView::Shared::RedrawNow()
{
	// This leaves last_output_draw alone, so a redraw for typing or selection does not push back
	// the next one for output.
	if (widget != nullptr)
		widget->redraw();
}

// From any thread, under the toolkit lock: drawn now, or a little later while output
// keeps coming, so that a flood costs no more than a screenful now and then.
void TerminalView::Shared::Redraw()
{
	// A pending timer will draw whatever the text holds when it fires, so further output needs no
	// request of its own.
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
	// If the last output drawing was 10 ms ago, 15 ms of the 25 remain to wait.
	double wait = std::chrono::duration<double>(kDrawInterval - since).count();
	// The timer holds only a weak pointer, so it neither keeps a closed view's Shared alive nor
	// touches one that is gone.
	std::weak_ptr<Shared> weak = self;
	toolkit_run_on_main([weak, wait] {
		Fl::add_timeout(wait, [](void* data) {
			std::weak_ptr<Shared>* held = static_cast<std::weak_ptr<Shared>*>(data);
			if (std::shared_ptr<Shared> s = held->lock()) {
				// Cleared before the redraw, or Redraw would return early from then on and output
				// would stop showing.
				s->draw_scheduled = false;
				s->last_output_draw = Clock::now();
				if (s->widget != nullptr)
					s->widget->redraw();
			}
			// The heap copy belongs to the timeout, which runs once, so it is freed here whether
			// or not the Shared still exists.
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
	// Lines may have come or gone since the last drawing. ClampTop brings top back among the kept
	// lines, and must run before UpdateBar, which takes the bar's position from top.
	s.ClampTop();
	UpdateBar();
	if (damage() & FL_DAMAGE_ALL)
		draw_box(box(), x(), y(), w(), h(), color());
	draw_child(*bar_);
	int ax = x(), ay = y(), aw = w() - BarWidth(), ah = h();
	// Long lines and the part row at the bottom run past the text area; the clip keeps them off
	// the scroll bar, which is already drawn.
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
	// Later layers cover earlier ones: the line cursor, the runs' backgrounds, the selection, the
	// terminal's cursor, then the text and the link's underline. The line number must be one the
	// text still holds.
	TerminalView::Shared& s = *shared_;
	const TerminalText::Line& line = s.text.LineAt(number);
	const int left = s.AreaX();
	const double cw = s.cw;
	const bool focused = Fl::focus() == this;
	// Rounds from the left edge every time, so a fractional width never adds up to drift. At 7.2
	// pixels a cell, columns 1, 2 and 3 start at 7, 14 and 22; rectangles take their width from
	// two such edges and so leave no gaps.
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
		// A colour set by the program wins. Without one, a coloured background picks dark or light
		// text for contrast, and only on the plain background do the note and mark colours apply,
		// note first.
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
		// Plain inverse text becomes white on the dark text colour; has_bg must be set, or that
		// dark background would not be painted.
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
			// A run lasts until the byte where the next begins: with runs at bytes 0 and 5, byte 4
			// is still in the first and byte 5 in the second.
			while (run + 1 < line.runs.size() && line.runs[run + 1].byte <= at)
				run++;
			TerminalText::Attr attr = line.runs.empty() ? TerminalText::kPlain : line.runs[run].attr;
			int width = TerminalText::CharWidth(TerminalText::NextChar(line.text, &at));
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
			// One cell past the text stands for the line's end. On a 10-column line selected from
			// column 4 into the next line, columns 4 to 10 are painted. A selection that starts
			// beyond the text still gets one cell.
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
	// Draws the bytes from piece_start up to end. The underline runs to the current column, so
	// column must stand exactly at the piece's end when this is called.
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
		char32_t c = TerminalText::NextChar(line.text, &at);
		int width = TerminalText::CharWidth(c);
		bool selected = column >= sel_from && column < sel_to;
		// With "ab", a wide character and "c", "ab" is drawn at column 0, the wide one alone at
		// column 2, and "c" starts a new piece at column 4.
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
	// The last piece may have left the bold face set, so the plain one is put back.
	fl_font(s.face, s.size);
}

// --- the mouse ---

Pos TerminalWidget::PosAt(int px, int py, bool nearest) const
{
	const TerminalView::Shared& s = *shared_;
	Pos pos;
	int row = (py - s.AreaY()) / std::max(1, s.lh);
	// Integer division rounds toward zero, so a point 5 pixels above the area would otherwise
	// count as row 0.
	if (py < s.AreaY())
		row = -1;
	pos.line = std::max(s.text.FirstLine(), std::min(s.text.EndLine() - 1, s.top + row));
	double column = (px - s.AreaX()) / s.cw;
	// Selecting wants the nearest gap between characters, hit-testing the cell under the pointer:
	// 12 pixels in, with 7-pixel cells, is column 2 for the first and 1 for the second. Columns
	// past the end of the text are not cut back.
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
	// PosAt clamps to the last line, so a click in the empty space below it would seem to hit that
	// line. Comparing with the unclamped row rules this out.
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
		char32_t c = TerminalText::NextChar(line.text, &i);
		cells.push_back(c);
		// A wide character takes two entries, so that either of its columns finds it.
		if (TerminalText::CharWidth(c) == 2)
			cells.push_back(c);
	}
	auto word = [](char32_t c) {
		return c > 0x7f || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')
			|| (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '/' || c == '-';
	};
	// The end is exclusive. In "main.cpp:12" the colon splits two words, while dots, slashes and
	// hyphens keep a path whole. A spot that is not in a word selects just one column.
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
	// Keeps the Shared alive through the menu's loop even if this widget is deleted there; the
	// check afterwards uses it before touching any member.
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
	// Menu items hold only a pointer to their label, so the strings must outlive the popup. All
	// are stored before any c_str is taken, since growing the vector could move them.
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
	// Copy is 0 and Select All is 1, so the owner's first item is 2 and maps to s.items[0].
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
			// Focus changes the line cursor's shade and whether the terminal's cursor is filled or
			// outlined.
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
			// With follow still set, ClampTop would jump back to the end and undo the scroll. From
			// a last top of 100, one notch up gives 97 and stops following; one notch down returns
			// to 100 and follows again.
			s.follow = false;
			s.ClampTop();
			s.follow = s.top >= s.LastTop();
			redraw();
			return 1;
		}
		default:
			break;
	}
	// Once the bar is pressed, its drags and release go to it even when the pointer strays over
	// the text.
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
				// Asks for the X primary selection, which comes back to this widget as FL_PASTE.
				if (s.takes_input)
					Fl::paste(*this, 0);
				return 1;
			}
			Pos pos = PosAt(press_x_, press_y_, true);
			if (!s.takes_input)
				s.line_cursor = PosAt(press_x_, press_y_, false).line;
			// Shift keeps the old anchor and moves only the head, by characters even if the
			// selection was made by words.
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
				// Ending at the start of the next line takes in this line's end as well.
				s.head = {pos.line + 1, 0};
			} else {
				drag_kind_ = 0;
				// Equal ends mean no selection, so a plain click clears it, yet leaves an anchor
				// for a later Shift+click.
				s.anchor = s.head = pos;
			}
			redraw();
			return 1;
		}
		case FL_DRAG: {
			if (!s.Measure() || Fl::event_button() != FL_LEFT_MOUSE)
				return 1;
			// A wobble under 3 pixels, such as 1 across and 1 down, still counts as a click. Once
			// set, moved_ stays set until the next press.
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
				// SelectWord overwrites the word members, so the pressed word is saved and put
				// back as the pivot. If it spans columns 10 to 14, dragging left to a word at 2 to
				// 5 selects 2 to 14, and right to one at 20 to 25 selects 10 to 25.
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
			// Only an unmoved single click without Shift follows a link; the second release of a
			// double click has drag_kind_ 1 and does not follow it again.
			if (!moved_ && drag_kind_ == 0 && !Fl::event_state(FL_SHIFT)
				&& LinkAt(press_x_, press_y_, &value) && s.view != nullptr) {
				BMessage* clicked = new BMessage(kMsgLinkClicked);
				clicked->AddInt64("value", value);
				toolkit_post_to_view(s.view, clicked);
				return 1;
			}
			// A finished selection becomes the primary selection, not the clipboard. A plain click
			// selects nothing and leaves the primary selection as it was.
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
