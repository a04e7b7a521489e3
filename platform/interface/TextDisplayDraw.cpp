// TextDisplay: drawing the rows on screen, and working out which rows a change needs
// drawn again.
//
// A change marks the lines it touches (an edit, the caret's old and new line, the
// selection's, the brackets'); before the next drawing, Prepare turns them into the
// damage of just their rows, so the toolkit draws and copies to the screen only those.
// A change that moves what is shown (scrolling, a new width or font) redraws it all.
#include "TextDisplayPrivate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>

#include "ToolkitPrivate.h"

using namespace text_display;

namespace {

void Channels(Fl_Color colour, double rgb[3])
{
	uchar r, g, b;
	Fl::get_color(colour, r, g, b);
	rgb[0] = r;
	rgb[1] = g;
	rgb[2] = b;
}

double Luminance(const double rgb[3])
{
	double sum = 0;
	const double weights[3] = {0.2126, 0.7152, 0.0722};
	for (int i = 0; i < 3; i++) {
		double c = rgb[i] / 255;
		c = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
		sum += weights[i] * c;
	}
	return sum;
}

double Contrast(double a, double b)
{
	return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace

Fl_Color text_display::Tinted(Fl_Color colour)
{
	double rgb[3], tint[3];
	Channels(colour, rgb);
	Channels(kCurrentLine, tint);
	auto channel = [&](int i) { return static_cast<uchar>(std::lround(rgb[i] * tint[i] / 255)); };
	return fl_rgb_color(channel(0), channel(1), channel(2));
}

Fl_Color text_display::ReadableOn(Fl_Color foreground, Fl_Color background)
{
	const double kEnough = 4.5;
	double fg[3], bg[3];
	Channels(foreground, fg);
	Channels(background, bg);
	double behind = Luminance(bg);
	if (Contrast(Luminance(fg), behind) >= kEnough)
		return foreground;
	// Towards black on a light background, towards white on a dark one, in steps of a
	// twentieth, keeping the hue.
	bool light = behind > 0.18;
	double c[3] = {fg[0], fg[1], fg[2]};
	for (int step = 1; step <= 20; step++) {
		double k = step / 20.0;
		for (int i = 0; i < 3; i++)
			c[i] = light ? fg[i] * (1 - k) : fg[i] + (255 - fg[i]) * k;
		if (Contrast(Luminance(c), behind) >= kEnough)
			break;
	}
	return fl_rgb_color(static_cast<uchar>(std::lround(c[0])), static_cast<uchar>(std::lround(c[1])),
		static_cast<uchar>(std::lround(c[2])));
}

void TextDisplay::SetHighlightLine(bool on)
{
	if (on == highlight_line_)
		return;
	highlight_line_ = on;
	AskPrepare();  // the tinted line is drawn again, or drawn plain
}

int TextDisplay::CurrentLine() const
{
	if (!highlight_line_)
		return -1;
	int start = 0, end = 0;
	if (buffer_->selection_position(&start, &end) != 0 && start < end)
		return -1;
	return lines_.LineAt(caret_);
}

// --- what to draw again ---

void TextDisplay::MarkLines(int first, int last)
{
	if (first > last)
		std::swap(first, last);
	first = std::max(0, first);
	// Merged with the ranges it meets or adjoins; kept apart from the others.
	auto at = dirty_.begin();
	while (at != dirty_.end() && static_cast<int64_t>(at->second) + 1 < first)
		++at;
	auto past = at;
	while (past != dirty_.end() && past->first <= static_cast<int64_t>(last) + 1) {
		first = std::min(first, past->first);
		last = std::max(last, past->second);
		++past;
	}
	at = dirty_.erase(at, past);
	dirty_.insert(at, {first, last});
	// Many scattered lines: one range over them costs less to walk than it saves.
	if (dirty_.size() > 8) {
		std::pair<int, int> all{dirty_.front().first, dirty_.back().second};
		dirty_.assign(1, all);
	}
	AskPrepare();
}

void TextDisplay::MarkOffset(int pos)
{
	if (pos >= 0 && pos <= buffer_->length()) {
		int line = lines_.LineAt(pos);
		MarkLines(line, line);
	}
}

void TextDisplay::AskPrepare()
{
	if (!prepare_asked_ && !preparing_) {
		prepare_asked_ = true;
		toolkit_prepare_before_draw(PrepareNow, this);
	}
}

void TextDisplay::PrepareNow(void* self)
{
	static_cast<TextDisplay*>(self)->Prepare();
}

void TextDisplay::Prepare()
{
	prepare_asked_ = false;
	preparing_ = true;
	PrepareDamage();
	preparing_ = false;
}

void TextDisplay::PrepareDamage()
{
	if (full_pending_) {
		full_pending_ = false;
		redraw();
	}
	// Lines on screen shown plain for want of their states: drawn again once known.
	if (styler_ != nullptr && plain_line_ >= 0) {
		EnsureStates(ShownLast());
		ShowKnownStates();
	}
	// The tint follows the caret's line, and goes while there is a selection.
	int current = CurrentLine();
	if (current != drawn_current_) {
		if (drawn_current_ >= 0)
			MarkLines(drawn_current_, drawn_current_);
		if (current >= 0)
			MarkLines(current, current);
	}
	if (dirty_.empty() && !brackets_dirty_)
		return;
	if (!Measure() || window() == nullptr) {
		dirty_.clear();
		redraw();
		return;
	}
	Layout();
	ClampTop();
	if (brackets_dirty_) {
		int a = bracket_a_, b = bracket_b_;
		FindBrackets();
		if (a != bracket_a_ || b != bracket_b_) {
			for (int pos : {a, b, bracket_a_, bracket_b_})
				MarkOffset(pos);
		}
	}
	if (dirty_.empty())
		return;
	// An edited line that now takes more or fewer rows moves the rows below it.
	if (edited_line_ >= 0) {
		int line = edited_line_;
		edited_line_ = -1;
		if (wrap_ && line < lines_.Count()
			&& (edited_rows_ < 0 || lines_.LengthOf(line) > kLongLine || RowCount(line) != edited_rows_))
			MarkLines(line, INT_MAX);
	}
	std::vector<std::pair<int, int>> dirty;
	dirty.swap(dirty_);
	if (ShownMoved()) {
		redraw();
		return;
	}
	// The rows of those lines on screen, from the top, each run of rows one damage.
	int bottom = area_y_ + area_h_;
	int first_y = area_y_ + kTopMargin;
	Row r{top_line_, top_row_};
	size_t range = 0;
	int y0 = -1, y1 = -1;
	auto flush = [&] {
		if (y0 >= 0 && y1 > y0)
			damage(FL_DAMAGE_USER1, area_x_, y0, area_w_, std::min(y1, bottom) - y0);
		y0 = y1 = -1;
	};
	for (int y = first_y; y < bottom && range < dirty.size(); y += line_height_) {
		while (range < dirty.size() && dirty[range].second < r.line)
			range++;
		if (range < dirty.size() && r.line >= dirty[range].first) {
			if (y0 < 0)
				y0 = y == first_y ? area_y_ : y;
			y1 = y + line_height_;
		} else {
			flush();
		}
		if (!NextRow(&r))
			break;
	}
	// Lines that come or go move all below, to the blank rows past the text's end.
	if (!dirty.empty() && dirty.back().second == INT_MAX) {
		if (y0 < 0 && dirty.back().first < top_line_)
			y0 = area_y_;
		if (y0 >= 0)
			y1 = bottom;
	}
	flush();
}

bool TextDisplay::ShownMoved() const
{
	return top_line_ != drawn_top_line_ || top_row_ != drawn_top_row_ || hscroll_ != drawn_hscroll_
		|| GutterWidth() != drawn_gutter_ || area_x_ != drawn_area_[0] || area_y_ != drawn_area_[1]
		|| area_w_ != drawn_area_[2] || area_h_ != drawn_area_[3];
}

// --- drawing ---

void TextDisplay::draw()
{
	if (!Measure())
		return;
	Layout();
	if (caret_pending_)
		ShowCaret();
	ClampTop();
	if (brackets_dirty_)
		FindBrackets();
	uchar bits = damage();
	bool all = (bits & ~(FL_DAMAGE_USER1 | FL_DAMAGE_CHILD)) != 0;
	if (!all && ShownMoved()) {
		// Something moved without asking for the whole to be drawn: this drawing is
		// clipped to a few rows, so draw them, and the rest right after.
		full_pending_ = true;
		AskPrepare();
		toolkit_wake();
	}
	if (all)
		draw_box(box(), x(), y(), w(), h(), color());
	UpdateScrollbar();
	if (all)
		draw_child(*mVScrollBar);
	else
		update_child(*mVScrollBar);
	if (all || (bits & FL_DAMAGE_USER1))
		DrawRows(all);
	if (!wrap_) {
		UpdateHScrollbar();
		if (all)
			draw_child(*mHScrollBar);
		else
			update_child(*mHScrollBar);
	}
	drawn_top_line_ = top_line_;
	drawn_top_row_ = top_row_;
	drawn_hscroll_ = hscroll_;
	drawn_gutter_ = GutterWidth();
	drawn_area_[0] = area_x_;
	drawn_area_[1] = area_y_;
	drawn_area_[2] = area_w_;
	drawn_area_[3] = area_h_;
	ArmStates();
}

// The rows of the text area: all of them, or those the clip leaves (a change's rows).
void TextDisplay::DrawRows(bool all)
{
	fl_push_clip(area_x_, area_y_, area_w_, area_h_);
	int gutter = GutterWidth();
	if (all) {
		fl_color(kBackground);
		fl_rectf(area_x_, area_y_, area_w_, area_h_);
		if (gutter > 0) {
			fl_color(kGutterBackground);
			fl_rectf(area_x_, area_y_, gutter, area_h_);
		}
		row_numbers_.clear();
	}
	draws_++;
	rows_drawn_ = 0;

	int sel_start = 0, sel_end = 0;
	bool selected = buffer_->selection_position(&sel_start, &sel_end) != 0 && sel_start < sel_end;
	RowStyle row_style;
	row_style.focused = Fl::focus() == this;
	row_style.no_focus = Fl::focus() == nullptr;
	row_style.sel_start = selected ? sel_start : -1;
	row_style.sel_end = selected ? sel_end : -1;
	row_style.left = TextLeft() + gutter - hscroll_;
	row_style.clip_x = area_x_ + gutter;
	row_style.right = area_x_ + area_w_;
	int current = CurrentLine();
	drawn_current_ = current;

	Row r{top_line_, top_row_};
	int y0 = area_y_ + kTopMargin;
	int bottom = area_y_ + area_h_;
	int spans_line = -1;
	int lex_base = 0;  // where the spans of spans_line count from
	uint32_t state = 0;
	// The states of the lines shown, when they are near the lines known (a drawing of a
	// few rows draws them as the change's Prepare left them); lines whose state is still
	// being worked out show plain.
	if (styler_ != nullptr && all)
		EnsureStates(ShownLast());
	plain_line_ = -1;
	std::vector<text_style_span>& spans = spans_;
	size_t screen_row = 0;
	int y = y0;
	for (; y < bottom; y += line_height_, screen_row++) {
		int start, end;
		RowRange(r, &start, &end);
		int line_start = lines_.Start(r.line);
		int line_end = lines_.End(r.line);
		if (styler_ != nullptr && spans_line != r.line) {
			spans.clear();
			// As far as the screen can show of the line, at a glyph or more per pixel
			// column of each row left.
			int rows_left = (bottom - y) / line_height_ + 1;
			int limit = std::min(line_end, start + rows_left * 4 * std::max(64, area_w_));
			if (start - line_start > kLongLine) {
				uint32_t guess;
				LexBase(r.line, start, &lex_base, &guess);
				const char* text = buffer_->Piece(lex_base, limit, &scratch_);
				LexText(text, limit - lex_base, guess, &spans);
			} else if (StateOf(r.line, &state)) {
				lex_base = line_start;
				LexLine(r.line, state, &spans, limit < line_end ? limit : -1);
			} else {
				lex_base = line_start;
				if (plain_line_ < 0)
					plain_line_ = r.line;
			}
			spans_line = r.line;
		}
		if (row_numbers_.size() <= screen_row)
			row_numbers_.resize(screen_row + 1, 0);
		row_numbers_[screen_row] = gutter > 0 && r.row == 0 ? r.line + first_number_ : 0;
		if (all || fl_not_clipped(area_x_, y, area_w_, line_height_)) {
			if (!all) {
				fl_color(kBackground);
				fl_rectf(area_x_, y, area_w_, line_height_);
				if (gutter > 0) {
					fl_color(kGutterBackground);
					fl_rectf(area_x_, y, gutter, line_height_);
				}
			}
			if (gutter > 0 && r.row == 0) {
				char number[16];
				snprintf(number, sizeof number, "%d", r.line + first_number_);
				// The caret's line number stands out as its row does.
				fl_color(r.line == current ? textcolor() : kGutterText);
				fl_draw(number, area_x_ + GutterPad(), y, gutter - 2 * GutterPad(), line_height_,
					FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
			}
			row_style.mark = nullptr;
			if (!marks_.empty()) {
				auto found = marks_.find(r.line);
				if (found != marks_.end() && found->second < styles_.size())
					row_style.mark = &styles_[found->second];
			}
			row_style.last_line = r.line + 1 >= lines_.Count();
			row_style.current = r.line == current;
			rows_drawn_++;
			fl_push_clip(row_style.clip_x, area_y_, area_w_ - gutter, area_h_);
			DrawRow(start, end, line_end, lex_base, y, row_style);
			fl_pop_clip();
		}
		if (!NextRow(&r)) {
			y += line_height_;
			screen_row++;
			break;
		}
	}
	if (!all && y < bottom) {
		// Rows past the text's end, where a change at the end left text.
		fl_color(kBackground);
		fl_rectf(area_x_, y, area_w_, bottom - y);
		if (gutter > 0) {
			fl_color(kGutterBackground);
			fl_rectf(area_x_, y, gutter, bottom - y);
		}
	}
	row_numbers_.resize(std::min(row_numbers_.size(), screen_row));
	drawn_numbers_.clear();
	for (size_t i = 0; i < row_numbers_.size(); i++)
		if (row_numbers_[i] != 0)
			drawn_numbers_.push_back({row_numbers_[i], y0 + static_cast<int>(i) * line_height_ - area_y_});
	fl_pop_clip();
}

// One row, bytes [start, end) of a line that ends at line_end: backgrounds, then the
// text in runs of one colour (one call to the toolkit for each), decorations, the caret.
void TextDisplay::DrawRow(int start, int end, int line_end, int lex_base, int y,
	const RowStyle& rs)
{
	const Style* mark = rs.mark;
	Fl_Color plain = textcolor();
	Fl_Color mark_colour = mark != nullptr && mark->has_foreground ? mark->foreground : plain;
	// On the selection the text keeps its colours, darkened where they would not read.
	Fl_Color selected_plain = plain, selected_mark = mark_colour;
	if (rs.sel_start >= 0 && rs.sel_start < end && rs.sel_end > start) {
		selected_plain = ReadableOn(plain, kSelection);
		selected_mark = mark != nullptr && mark->has_foreground ? mark->selected : selected_plain;
	}
	// Backgrounds: the caret line's tint or the line's mark (tinted too there) across
	// the row, then the selection (to the edge where it takes the line feed), the
	// matched brackets and the styles'.
	if (mark != nullptr && mark->has_background) {
		fl_color(rs.current ? Tinted(mark->background) : mark->background);
		fl_rectf(rs.clip_x, y, rs.right - rs.clip_x, line_height_);
	} else if (rs.current) {
		fl_color(kCurrentLine);
		fl_rectf(rs.clip_x, y, rs.right - rs.clip_x, line_height_);
	}
	const char* text = buffer_->Piece(start, end, &row_scratch_);
	const std::vector<text_style_span>& spans = spans_;
	size_t span = 0;
	if (styler_ != nullptr) {
		span = static_cast<size_t>(std::upper_bound(spans.begin(), spans.end(), start - lex_base,
			[](int32_t c, const text_style_span& s) { return c < s.start; }) - spans.begin());
		span = span > 0 ? span - 1 : 0;
	}
	// The run being gathered: bytes [run_start, p) from x run_x, all drawn alike.
	struct Run {
		int start = -1;
		double x = 0;
		Fl_Color colour = 0;
		const Style* style = nullptr;
	} run;
	int left = rs.left;
	auto flush = [&](int until, double until_x) {
		if (run.start < 0)
			return;
		// Blanks at either end draw nothing.
		int from = run.start;
		double from_x = run.x;
		while (from < until && text[from - start] == ' ') {
			from_x += ascii_[static_cast<int>(' ')];
			from++;
		}
		int to = until;
		while (to > from && text[to - 1 - start] == ' ')
			to--;
		if (to > from) {
			fl_color(run.colour);
			fl_draw(text + (from - start), to - from, left + static_cast<int>(from_x), y + ascent_);
		}
		if (run.style != nullptr && run.style->decoration != 0) {
			int x0 = left + static_cast<int>(run.x);
			int x1 = static_cast<int>(std::ceil(left + until_x));
			if (x1 >= rs.clip_x)
				Decorate(run.style->decoration, x0, x1, y, run.colour);
		}
		run.start = -1;
	};

	// Where the blanks that end the line begin, for their marks.
	int trailing = line_end;
	if (show_whitespace_) {
		while (trailing > 0 && (buffer_->Byte(trailing - 1) == ' '
				|| buffer_->Byte(trailing - 1) == '\t'))
			trailing--;
	}

	double x = 0;
	int caret_x = -1;
	bool stopped = false;  // the row goes on past the right edge
	int p = start;
	for (; p <= end;) {
		if (p == caret_ && (p < end || end == line_end))
			caret_x = left + static_cast<int>(x);
		if (p == end)
			break;
		unsigned char c = static_cast<unsigned char>(text[p - start]);
		int next;
		double w;
		if (c >= 0x20 && c < 0x7f) {
			w = ascii_[c];
			next = p + 1;
		} else {
			w = Advance(p, x, &next);
		}
		int px = left + static_cast<int>(x);
		if (px > rs.right && caret_x >= 0) {
			stopped = true;
			break;
		}
		bool in_sel = rs.sel_start >= 0 && p >= rs.sel_start && p < rs.sel_end;
		bool bracket = p == bracket_a_ || p == bracket_b_;
		const Style* style = nullptr;
		if (styler_ != nullptr) {
			int column = p - lex_base;
			while (span < spans.size() && spans[span].end <= column)
				span++;
			uint8_t index = span < spans.size() && spans[span].start <= column ? spans[span].style : 0;
			if (index < styles_.size())
				style = &styles_[index];
		}
		int px_end = static_cast<int>(std::ceil(left + x + w));
		if (in_sel || bracket) {
			fl_color(in_sel ? kSelection : kBracket);
			fl_rectf(px, y, px_end - px, line_height_);
		} else if (style != nullptr && style->has_background) {
			fl_color(style->background);
			fl_rectf(px, y, px_end - px, line_height_);
		}
		Fl_Color colour;
		if (style != nullptr && style->has_foreground)
			colour = in_sel ? style->selected : style->foreground;
		else
			colour = in_sel ? selected_mark : mark_colour;
		// Printable ASCII joins a run of its colour and style; anything else (tabs,
		// control bytes, other characters) ends the run and, if it shows, is drawn alone.
		// Past the right edge nothing shows: a run of a line of megabytes would pass the
		// X server's request size.
		bool ascii = c >= 0x20 && c < 0x7f;
		bool shows = px + w >= rs.clip_x && px <= rs.right;
		if (!ascii || !shows || run.colour != colour || run.style != style)
			flush(p, x);
		if (ascii && shows) {
			if (run.start < 0) {
				run.start = p;
				run.x = x;
				run.colour = colour;
				run.style = style;
			}
		} else if (shows && IsControl(static_cast<char>(c))) {
			char picture[2];
			ControlPicture(static_cast<char>(c), picture);
			fl_color(in_sel ? colour : kControl);
			fl_draw(picture, 2, px, y + ascent_);
		} else if (shows && c != '\t') {
			fl_color(colour);
			int shift = static_cast<int>(std::lround(GlyphOffset(text + (p - start), next - p)));
			fl_draw(text + (p - start), next - p, px + shift, y + ascent_);
			if (style != nullptr && style->decoration != 0 && px_end >= rs.clip_x)
				Decorate(style->decoration, px, px_end, y, colour);
		} else if (shows && style != nullptr && style->decoration != 0 && px_end >= rs.clip_x) {
			Decorate(style->decoration, px, px_end, y, colour);
		}
		if (show_whitespace_ && shows) {
			if (c == '\t')
				DrawTabMark(px, px_end, y);
			else if (c == ' ' && p >= trailing)
				DrawBlankMark(px, px_end, y);
		}
		x += w;
		p = next;
	}
	flush(p, x);
	if (mark != nullptr && mark->decoration != 0)
		Decorate(mark->decoration, left, left + static_cast<int>(x), y, mark_colour);
	if (!wrap_)
		widest_ = std::max(widest_, static_cast<int>(x) + (stopped ? area_w_ : 0));
	if (rs.sel_start >= 0 && end == line_end && end >= rs.sel_start && end < rs.sel_end && !rs.last_line) {
		int px = left + static_cast<int>(x);
		fl_color(kSelection);
		fl_rectf(px, y, rs.right - px, line_height_);
	}
	if (caret_x >= 0 && rs.focused) {
		fl_color(plain);
		fl_rectf(caret_x, y, 2, line_height_);
	} else if (caret_x >= 0 && rs.no_focus) {
		fl_color(plain);
		fl_rectf(caret_x, y, 1, line_height_);
	}
	ArmStates();
}

// A tab's mark: a thin arrow across the room it takes, at the middle of the row.
void TextDisplay::DrawTabMark(int x0, int x1, int y)
{
	int mid = y + line_height_ / 2;
	int from = x0 + 2, to = x1 - 3;
	if (to - from < 4)
		return;
	fl_color(kFaint);
	fl_xyline(from, mid, to);
	int head = std::max(2, std::min(4, line_height_ / 5));
	fl_line(to - head, mid - head, to, mid);
	fl_line(to - head, mid + head, to, mid);
}

// A blank's mark: a dot in the middle of its room.
void TextDisplay::DrawBlankMark(int x0, int x1, int y)
{
	int size = std::max(2, line_height_ / 8);
	fl_color(kFaint);
	fl_rectf((x0 + x1 - size) / 2, y + (line_height_ - size) / 2, size, size);
}

// A line under the text from x0 to x1 of the row at y, straight or wavy.
void TextDisplay::Decorate(uint32_t decoration, int x0, int x1, int y, Fl_Color colour)
{
	if (x1 <= x0)
		return;
	int base = std::min(y + ascent_ + 1, y + line_height_ - 3);
	fl_color(colour);
	if (decoration & B_TEXT_WAVY_LINE) {
		// Up and down every two pixels, in step with x, so that pieces drawn apart join
		// up.
		for (int x = x0 & ~1; x < x1; x += 2) {
			bool up = (x & 2) != 0;
			fl_line(x, base + (up ? 2 : 0), x + 2, base + (up ? 0 : 2));
		}
	} else if (decoration & B_TEXT_UNDERLINE) {
		fl_xyline(x0, base, x1 - 1);
	}
}
