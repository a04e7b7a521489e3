// TextDisplay: laying out the lines it shows, scrolling, and the caret.
#include "TextDisplayPrivate.h"

#include <algorithm>
#include <cmath>

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/x.H>

#include "CharColumns.h"

using namespace text_display;

// --- layout ---

bool TextDisplay::Measure()
{
	if (fl_display == nullptr)
		return false;
	fl_font(textfont(), textsize());
	if (measured_font_ != textfont() || measured_size_ != textsize()) {
		measured_font_ = textfont();
		measured_size_ = textsize();
		glyphs_.clear();
		for (int c = 0; c < 128; c++) {
			char s = static_cast<char>(c);
			ascii_[c] = c >= 0x20 && c < 0x7f ? fl_width(&s, 1) : 0;
		}
		// A tab reaches the next multiple of eight columns, as Python and terminals
		// count it.
		tab_width_ = std::max(1.0, 8 * ascii_[static_cast<int>(' ')]);
		monospaced_ = ascii_[static_cast<int>('i')] == ascii_[static_cast<int>('M')]
			&& ascii_[static_cast<int>('M')] > 0;
		line_height_ = std::max(1, fl_height());
		ascent_ = line_height_ - fl_descent();
		rows_.clear();
	}
	return true;
}

double TextDisplay::Glyph(const char* p, int n)
{
	unsigned char lead = static_cast<unsigned char>(p[0]);
	if (n == 1 && lead < 0x80)
		return ascii_[lead];
	uint32_t key = 0;
	for (int i = 0; i < n; i++)
		key = (key << 8) | static_cast<unsigned char>(p[i]);
	auto found = glyphs_.find(key);
	if (found != glyphs_.end())
		return found->second.advance;
	GlyphSize size = {fl_width(p, n), 0};
	if (monospaced_ && lead >= 0x80) {
		// Wide characters (CJK, emoji) take two columns, combining marks none; one
		// drawn from another font keeps to its columns, centred in them.
		double columns = char_columns(utf8_code_point(p, n)) * ascii_[static_cast<int>('M')];
		if (columns > 0)
			size.offset = (columns - size.advance) / 2;
		size.advance = columns;
	}
	glyphs_.emplace(key, size);
	return size.advance;
}

double TextDisplay::GlyphOffset(const char* p, int n)
{
	if (!monospaced_ || static_cast<unsigned char>(p[0]) < 0x80)
		return 0;
	Glyph(p, n);
	uint32_t key = 0;
	for (int i = 0; i < n; i++)
		key = (key << 8) | static_cast<unsigned char>(p[i]);
	auto found = glyphs_.find(key);
	return found != glyphs_.end() ? found->second.offset : 0;
}

// The width of the character at pos when it starts at x (tabs go to the next stop);
// *next is where the character after it starts.
double TextDisplay::Advance(int pos, double x, int* next)
{
	char bytes[4];
	bytes[0] = buffer_->Byte(pos);
	if (bytes[0] == '\t') {
		*next = pos + 1;
		return (std::floor(x / tab_width_ + 1e-9) + 1) * tab_width_ - x;
	}
	// A control character shows in caret notation, NUL included.
	if (IsControl(bytes[0])) {
		*next = pos + 1;
		char picture[2];
		ControlPicture(bytes[0], picture);
		return Glyph(picture, 1) + Glyph(picture + 1, 1);
	}
	int n = SequenceLength(static_cast<unsigned char>(bytes[0]));
	n = std::min(n, buffer_->length() - pos);
	for (int i = 1; i < n; i++) {
		bytes[i] = buffer_->Byte(pos + i);
		if ((static_cast<unsigned char>(bytes[i]) & 0xc0) != 0x80) {
			n = 1;
			break;
		}
	}
	*next = pos + std::max(1, n);
	return Glyph(bytes, std::max(1, n));
}

int TextDisplay::GutterWidth() const
{
	if (!gutter_)
		return 0;
	int digits = 1;
	for (long last = static_cast<long>(lines_.Count()) - 1 + first_number_; last >= 10; last /= 10)
		digits++;
	digits = std::max(digits, 2);
	return static_cast<int>(std::ceil(digits * ascii_[static_cast<int>('0')])) + 2 * GutterPad();
}

int TextDisplay::TextLeft() const
{
	return area_x_ + kLeftMargin + left_inset_;
}

int TextDisplay::WrapWidth() const
{
	if (!wrap_)
		return 1 << 30;
	int room = area_w_ - kLeftMargin - left_inset_ - GutterWidth();
	int width = wrap_pixels_ > 0 ? std::min(wrap_pixels_, room) : room;
	return std::max(width, 1);
}

// Where the rows of a line start (from the line's start): at 0, then wherever the next
// character would pass the wrap width, after the last blank that follows text on the
// row if there is one. Laid out only as far as asked: until a row starts after
// `until` (a text offset) and there are `count` rows, or to the line's end. A long
// line is laid out as far as it is shown, and the rows stay until an edit in it.
TextDisplay::LineRows& TextDisplay::Rows(int line, int until, int count)
{
	int width = WrapWidth();
	if (width != rows_width_) {
		rows_.clear();
		rows_width_ = width;
	}
	if (rows_.size() > 4096 && rows_.find(line) == rows_.end())
		rows_.clear();
	LineRows& rows = rows_[line];
	if (rows.complete)
		return rows;
	int start = lines_.Start(line);
	int end = lines_.End(line);
	if (rows.starts.empty())
		rows.starts.push_back(0);
	if (!wrap_ || end - start < 2) {
		rows.complete = true;
		return rows;
	}
	while (!rows.complete
		&& (start + rows.starts.back() <= until || static_cast<int>(rows.starts.size()) < count)) {
		int row_start = start + rows.starts.back();
		double x = 0;
		int last_break = -1;
		bool text_seen = false;
		bool broken = false;
		for (int pos = row_start; pos < end;) {
			int next;
			double w = Advance(pos, x, &next);
			char c = buffer_->Byte(pos);
			bool blank = c == ' ' || c == '\t';
			if (!blank && x + w > width && pos > row_start) {
				rows.starts.push_back((last_break > row_start ? last_break : pos) - start);
				broken = true;
				break;
			}
			x += w;
			pos = next;
			if (blank && text_seen)
				last_break = pos;
			text_seen |= !blank;
		}
		if (!broken)
			rows.complete = true;
	}
	return rows;
}

int TextDisplay::RowCount(int line)
{
	return static_cast<int>(Rows(line, INT32_MAX, INT32_MAX).starts.size());
}

void TextDisplay::RowRange(const Row& row, int* start, int* end)
{
	const LineRows& rows = Rows(row.line, -1, row.row + 2);
	int line_start = lines_.Start(row.line);
	size_t i = std::min(static_cast<size_t>(row.row), rows.starts.size() - 1);
	*start = line_start + rows.starts[i];
	*end = i + 1 < rows.starts.size() ? line_start + rows.starts[i + 1] : lines_.End(row.line);
}

TextDisplay::Row TextDisplay::RowOf(int pos)
{
	int line = lines_.LineAt(pos);
	const std::vector<int>& starts = Rows(line, pos, 0).starts;
	int column = pos - lines_.Start(line);
	int row = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), column) - starts.begin()) - 1;
	return {line, std::max(0, row)};
}

// The row itself if the line has it, else the line's last row.
TextDisplay::Row TextDisplay::Existing(Row row)
{
	const LineRows& rows = Rows(row.line, -1, row.row + 1);
	row.row = std::max(0, std::min(row.row, static_cast<int>(rows.starts.size()) - 1));
	return row;
}

bool TextDisplay::NextRow(Row* row)
{
	const LineRows& rows = Rows(row->line, -1, row->row + 2);
	if (static_cast<size_t>(row->row) + 1 < rows.starts.size()) {
		row->row++;
		return true;
	}
	if (row->line + 1 >= lines_.Count())
		return false;
	row->line++;
	row->row = 0;
	return true;
}

bool TextDisplay::PreviousRow(Row* row)
{
	if (row->row > 0) {
		row->row--;
		return true;
	}
	if (row->line == 0)
		return false;
	row->line--;
	row->row = RowCount(row->line) - 1;
	return true;
}

double TextDisplay::XOf(const Row& row, int pos)
{
	int start, end;
	RowRange(row, &start, &end);
	double x = 0;
	for (int p = start; p < pos && p < end;)
		x += Advance(p, x, &p);
	return x;
}

int TextDisplay::PosAtX(const Row& row, double x)
{
	int start, end;
	RowRange(row, &start, &end);
	double at = 0;
	for (int p = start; p < end;) {
		int next;
		double w = Advance(p, at, &next);
		if (x < at + w / 2)
			return p;
		at += w;
		p = next;
	}
	// Past the end: the end of a wrapped row is the next row's start, so stop before
	// its last character unless that is the line's end.
	if (end < lines_.End(row.line) && end > start) {
		int last = end - 1;
		while (last > start && (static_cast<unsigned char>(buffer_->Byte(last)) & 0xc0) == 0x80)
			last--;
		char c = buffer_->Byte(last);
		return c == ' ' || c == '\t' ? last : end;
	}
	return end;
}

int TextDisplay::VisibleRows() const
{
	return std::max(1, (area_h_ - kTopMargin) / std::max(1, line_height_));
}

// Keeps the last row at the bottom at the furthest. Looks no further than a screen
// down from the top, so a long last line is not laid out for it.
void TextDisplay::ClampTop()
{
	top_line_ = std::max(0, std::min(top_line_, lines_.Count() - 1));
	Row top = Existing(Row{top_line_, top_row_});
	Row r = top;
	int shown = VisibleRows();
	int steps = 0;
	while (steps < shown - 1 && NextRow(&r))
		steps++;
	for (int missing = shown - 1 - steps; missing > 0; missing--)
		if (!PreviousRow(&top))
			break;
	top_line_ = top.line;
	top_row_ = top.row;
}

// The scroll bar counts lines of text, whatever wrapping shows: a cheap estimate that
// needs no layout of what is off screen.
void TextDisplay::UpdateScrollbar()
{
	int count = lines_.Count();
	int shown = VisibleRows();
	int total = std::max(count, 1);
	mVScrollBar->value(top_line_, std::min(shown, total), 0, total);
	mVScrollBar->linesize(1);
	if (total <= shown && top_line_ == 0 && top_row_ == 0)
		mVScrollBar->deactivate();
	else
		mVScrollBar->activate();
}

void TextDisplay::ScrollbarMoved(Fl_Widget* bar, void* arg)
{
	TextDisplay* self = static_cast<TextDisplay*>(arg);
	int value = static_cast<int>(static_cast<Fl_Scrollbar*>(bar)->value());
	if (value == self->top_line_)
		return;
	self->ScrollToLine(value);
}

void TextDisplay::ScrollToLine(int line)
{
	top_line_ = line;
	top_row_ = 0;
	if (Measure())
		ClampTop();
	UpdateScrollbar();
	redraw();
}

void TextDisplay::Layout()
{
	int bar = scrollbar_width();
	area_x_ = x() + Fl::box_dx(box());
	area_y_ = y() + Fl::box_dy(box());
	area_w_ = w() - Fl::box_dw(box()) - bar;
	area_h_ = h() - Fl::box_dh(box());
	// Without wrapping, a bar along the bottom scrolls sideways.
	if (!wrap_) {
		area_h_ -= bar;
		mHScrollBar->resize(area_x_, area_y_ + area_h_, area_w_, bar);
		mHScrollBar->show();
	} else {
		mHScrollBar->hide();
	}
	mVScrollBar->resize(area_x_ + area_w_, area_y_, bar, area_h_ + (wrap_ ? 0 : bar));
}

// The sideways bar spans the widest row drawn so far: an estimate that grows as rows
// are shown, with no layout of what is not.
void TextDisplay::UpdateHScrollbar()
{
	if (wrap_)
		return;
	int room = std::max(1, area_w_ - kLeftMargin - left_inset_ - GutterWidth());
	int total = std::max(widest_ + kLeftMargin, hscroll_ + room);
	mHScrollBar->value(hscroll_, room, 0, total);
	mHScrollBar->linesize(std::max(1, static_cast<int>(ascii_[static_cast<int>(' ')] * 4)));
}

void TextDisplay::HScrollbarMoved(Fl_Widget* bar, void* arg)
{
	TextDisplay* self = static_cast<TextDisplay*>(arg);
	self->hscroll_ = std::max(0, static_cast<int>(static_cast<Fl_Scrollbar*>(bar)->value()));
	self->redraw();
}

void TextDisplay::resize(int X, int Y, int W, int H)
{
	Fl_Widget::resize(X, Y, W, H);
	Layout();
	if (Measure()) {
		ClampTop();
		UpdateScrollbar();
	}
	redraw();
}

void TextDisplay::SetWrap(bool wrap, int wrap_pixels, int left_inset)
{
	wrap_ = wrap;
	wrap_pixels_ = wrap_pixels;
	left_inset_ = left_inset;
	rows_.clear();
	hscroll_ = 0;
	widest_ = 0;
	Layout();
	if (Measure())
		ClampTop();
	redraw();
}

void TextDisplay::SetFont(Fl_Font font, int size, Fl_Color colour)
{
	textfont(font);
	textsize(size);
	textcolor(colour);
	rows_.clear();
	if (Measure())
		ClampTop();
	redraw();
}

void TextDisplay::SetGutter(bool on, int first_number)
{
	gutter_ = on;
	first_number_ = first_number;
	rows_.clear();
	redraw();
}

// --- the caret ---

void TextDisplay::SetCaret(int pos)
{
	pos = std::max(0, std::min(pos, buffer_->length()));
	goal_x_ = -1;
	if (pos == caret_)
		return;
	int old_line = lines_.LineAt(caret_);
	int new_line = lines_.LineAt(pos);
	caret_ = pos;
	brackets_dirty_ = true;
	MarkLines(old_line, old_line);
	MarkLines(new_line, new_line);
	if (on_caret_moved)
		on_caret_moved();
}

bool TextDisplay::MoveUp()
{
	if (!Measure())
		return false;
	Row row = RowOf(caret_);
	double x = goal_x_ >= 0 ? goal_x_ : XOf(row, caret_);
	if (!PreviousRow(&row))
		return false;
	int pos = PosAtX(row, x);
	SetCaret(pos);
	goal_x_ = x;
	return true;
}

bool TextDisplay::MoveDown()
{
	if (!Measure())
		return false;
	if (caret_ == buffer_->length())
		return false;
	Row row = RowOf(caret_);
	double x = goal_x_ >= 0 ? goal_x_ : XOf(row, caret_);
	int pos = buffer_->length();
	if (NextRow(&row))
		pos = PosAtX(row, x);
	SetCaret(pos);
	goal_x_ = x;
	return true;
}

void TextDisplay::NextWord()
{
	int pos = caret_;
	int length = buffer_->length();
	while (pos < length && !IsSeparator(static_cast<unsigned char>(buffer_->Byte(pos))))
		pos++;
	while (pos < length && IsSeparator(static_cast<unsigned char>(buffer_->Byte(pos))))
		pos++;
	SetCaret(pos);
}

void TextDisplay::PreviousWord()
{
	int pos = caret_;
	if (pos == 0)
		return;
	pos--;
	while (pos > 0 && IsSeparator(static_cast<unsigned char>(buffer_->Byte(pos))))
		pos--;
	while (pos > 0 && !IsSeparator(static_cast<unsigned char>(buffer_->Byte(pos))))
		pos--;
	if (IsSeparator(static_cast<unsigned char>(buffer_->Byte(pos))))
		pos++;
	SetCaret(pos);
}

// Scrolls as little as it takes to show the caret's row.
void TextDisplay::ShowCaret()
{
	if (!Measure() || area_h_ <= 0) {
		caret_pending_ = true;
		return;
	}
	caret_pending_ = false;
	int top_line = top_line_, top_row = top_row_, hscroll = hscroll_;
	Row caret = RowOf(caret_);
	Row top = Existing(Row{top_line_, top_row_});
	bool above = caret.line < top.line || (caret.line == top.line && caret.row < top.row);
	if (above) {
		top_line_ = caret.line;
		top_row_ = caret.row;
	} else {
		int shown = VisibleRows();
		bool visible = false;
		if (caret.line - top.line <= shown) {
			Row r = top;
			for (int i = 0; i < shown; i++) {
				if (r.line == caret.line && r.row == caret.row) {
					visible = true;
					break;
				}
				if (!NextRow(&r))
					break;
			}
		}
		if (!visible) {
			Row r = caret;
			for (int i = 1; i < shown; i++) {
				if (!PreviousRow(&r))
					break;
			}
			top_line_ = r.line;
			top_row_ = r.row;
		}
	}
	if (!wrap_) {
		int x = static_cast<int>(XOf(caret, caret_));
		int room = area_w_ - kLeftMargin - left_inset_ - GutterWidth() - 4;
		if (x < hscroll_)
			hscroll_ = std::max(0, x - room / 3);
		else if (x > hscroll_ + room)
			hscroll_ = x - room + room / 3;
	}
	UpdateScrollbar();
	if (top_line != top_line_ || top_row != top_row_ || hscroll != hscroll_)
		redraw();
}

bool TextDisplay::PointAt(int pos, int* x, int* y, int* height)
{
	if (!Measure())
		return false;
	pos = std::max(0, std::min(pos, buffer_->length()));
	Row target = RowOf(pos);
	Row r{top_line_, top_row_};
	int offset = 0;
	bool before = target.line < r.line || (target.line == r.line && target.row < r.row);
	while (r.line != target.line || r.row != target.row) {
		if (before ? !PreviousRow(&r) : !NextRow(&r))
			break;
		offset += before ? -1 : 1;
	}
	*x = TextLeft() + GutterWidth() - hscroll_ + static_cast<int>(XOf(target, pos));
	*y = area_y_ + kTopMargin + offset * line_height_;
	*height = line_height_;
	return true;
}

int TextDisplay::OffsetAt(int px, int py)
{
	if (!Measure())
		return caret_;
	Row r = Existing(Row{top_line_, top_row_});
	int dy = py - area_y_ - kTopMargin;
	int rows = dy < 0 ? -1 - (-dy - 1) / line_height_ : dy / line_height_;
	for (int i = 0; i < rows; i++)
		if (!NextRow(&r))
			return buffer_->length();
	for (int i = 0; i > rows; i--)
		if (!PreviousRow(&r))
			return 0;
	return PosAtX(r, px - TextLeft() - GutterWidth() + hscroll_);
}

int TextDisplay::CountRows(int first, int last)
{
	if (!Measure())
		return -1;
	int total = 0;
	for (int line = first; line <= last && line < lines_.Count(); line++)
		total += RowCount(line);
	return total;
}
