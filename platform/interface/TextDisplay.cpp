#include "TextDisplay.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace {

// The gap between the text area's left edge and the text, as FLTK's display keeps it.
const int kLeftMargin = 3;
const int kTopMargin = 1;
const int kGutterPad = 4;
// Lines above a wanted one whose colouring state is worked out on the way to it; a
// line further down than this from the known states starts from a guess this far above.
const int kLexAhead = 4000;
const int kGuessLines = 400;
// How far an edit's colouring change is followed at once; past this the states are
// worked out again when those lines are shown.
const int kSettleLines = 2000;
// Lines longer than this are not lexed through after each edit, nor from their start
// for what is shown of them: lexing starts kGuessBytes before.
const int kLongLine = 1 << 20;
const int kGuessBytes = 1 << 16;
// How far the bracket matching looks.
const int kBracketBytes = 200000;

const Fl_Color kBackground = fl_rgb_color(255, 255, 255);
const Fl_Color kSelection = fl_rgb_color(0xB4, 0xD5, 0xFE);
const Fl_Color kBracket = fl_rgb_color(0xFF, 0xE8, 0x9C);
const Fl_Color kGutterBackground = fl_rgb_color(0xF0, 0xF0, 0xF0);
const Fl_Color kGutterText = fl_rgb_color(0x60, 0x60, 0x60);

// The style of the byte at `column` of a line whose spans a styler gave.
uint8_t SpanStyle(const std::vector<text_style_span>& spans, int32_t column)
{
	auto it = std::upper_bound(spans.begin(), spans.end(), column,
		[](int32_t c, const text_style_span& span) { return c < span.start; });
	if (it == spans.begin())
		return 0;
	--it;
	return column < it->end ? it->style : 0;
}

int SequenceLength(unsigned char lead)
{
	if (lead < 0x80)
		return 1;
	if ((lead & 0xe0) == 0xc0)
		return 2;
	if ((lead & 0xf0) == 0xe0)
		return 3;
	if ((lead & 0xf8) == 0xf0)
		return 4;
	return 1;
}

bool IsSeparator(unsigned char c)
{
	return c != '$' && c != '_' && c < 0x80 && (isspace(c) || ispunct(c));
}

}  // namespace

// --- TextBuffer ---

const char* TextBuffer::Contiguous()
{
	if (mGapStart != mLength)
		move_gap(mLength);
	if (mGapEnd == mGapStart)
		reallocate_with_gap(mLength, mPreferredGapSize);
	mBuf[mLength] = '\0';  // the first byte of the gap
	return mBuf;
}

const char* TextBuffer::Piece(int start, int end, std::string* scratch) const
{
	if (end <= mGapStart)
		return mBuf + start;
	if (start >= mGapStart)
		return mBuf + start + (mGapEnd - mGapStart);
	scratch->assign(mBuf + start, static_cast<size_t>(mGapStart - start));
	scratch->append(mBuf + mGapEnd, static_cast<size_t>(end - mGapStart));
	return scratch->data();
}

void TextBuffer::Assign(const char* text, int length, std::string* old_text)
{
	if (old_text != nullptr) {
		old_text->clear();
		old_text->reserve(static_cast<size_t>(mLength));
		ForEachChunk([&](int, const char* p, int n) { old_text->append(p, static_cast<size_t>(n)); });
	}
	int deleted = mLength;
	call_predelete_callbacks(0, deleted);
	free(mBuf);
	mBuf = static_cast<char*>(malloc(static_cast<size_t>(length) + mPreferredGapSize));
	if (length > 0)
		memcpy(mBuf, text, static_cast<size_t>(length));
	mLength = length;
	mGapStart = length;
	mGapEnd = length + mPreferredGapSize;
	update_selections(0, deleted, 0);
	mCursorPosHint = 0;
	call_modify_callbacks(0, deleted, length, 0, nullptr);
}

// --- TextDisplay ---

TextDisplay::TextDisplay(TextBuffer* buffer)
	: Fl_Text_Display(0, 0, 100, 100), buffer_(buffer)
{
	end();
	mVScrollBar->callback(ScrollbarMoved, this);
	mHScrollBar->callback(HScrollbarMoved, this);
	mHScrollBar->hide();
	mVScrollBar->linesize(1);
	color(kBackground);
	buffer_->add_modify_callback(Modified, this);
	lines_.Build(buffer_->length(), [&](auto f) { buffer_->ForEachChunk(f); });
}

TextDisplay::~TextDisplay()
{
	buffer_->remove_modify_callback(Modified, this);
	delete buffer_;
	delete styler_;
}

void TextDisplay::Modified(int pos, int inserted, int deleted, int, const char* deleted_text,
	void* arg)
{
	TextDisplay* self = static_cast<TextDisplay*>(arg);
	if (inserted == 0 && deleted == 0) {
		// The selection changed.
		self->redraw();
		return;
	}
	self->BufferModified(pos, inserted, deleted, deleted_text);
}

void TextDisplay::BufferModified(int pos, int inserted, int deleted, const char* deleted_text)
{
	brackets_dirty_ = true;
	if (pos == 0 && deleted == lines_.Length()) {
		// The whole text: index it afresh.
		rows_.clear();
		lines_.Build(buffer_->length(), [&](auto f) { buffer_->ForEachChunk(f); });
		valid_until_ = 0;
		marks_.clear();
		top_line_ = top_row_ = hscroll_ = widest_ = 0;
		caret_ = std::min(caret_, buffer_->length());
		UpdateScrollbar();
		redraw();
		return;
	}

	// The old lines the change touched: from the one holding pos, one more for every
	// line feed it took away.
	int first = lines_.LineAt(pos);
	int column = pos - lines_.Start(first);
	int feeds = 0;
	if (deleted_text != nullptr)
		for (int i = 0; i < deleted; i++)
			feeds += deleted_text[i] == '\n';
	int old_bytes = 0;
	for (int k = 0; k <= feeds; k++)
		old_bytes += lines_.LengthOf(first + k);
	int rest = old_bytes - column - deleted;

	std::vector<TextLines::Line> lines;
	int line_start = pos - column;
	const char* text = buffer_->Piece(pos, pos + inserted, &scratch_);
	for (int i = 0; i < inserted; i++) {
		if (text[i] == '\n') {
			int end = pos + i + 1;
			lines.push_back({end - line_start, 0});
			line_start = end;
		}
	}
	lines.push_back({pos + inserted - line_start + rest, 0});
	lines[0].state = lines_.State(first);
	lines_.Replace(first, feeds + 1, lines);
	// Rows are kept from the line's start: within one line, the rows before the one
	// before the change stay (a shorter word may move up a row); lines that move go.
	if (feeds == 0 && lines.size() == 1) {
		auto found = rows_.find(first);
		if (found != rows_.end()) {
			std::vector<int>& starts = found->second.starts;
			size_t row = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), column) - starts.begin());
			starts.resize(std::max<size_t>(1, row >= 2 ? row - 2 + 1 : 1));
			found->second.complete = false;
		}
	} else {
		rows_.clear();
	}
	int added = static_cast<int>(lines.size()) - (feeds + 1);

	// The caret and the top line follow the text around them.
	if (caret_ >= pos + deleted)
		caret_ += inserted - deleted;
	else if (caret_ > pos)
		caret_ = pos;
	if (top_line_ > first + feeds)
		top_line_ += added;
	else if (top_line_ > first) {
		top_line_ = first;
		top_row_ = 0;
	}
	if (top_line_ == first)
		top_row_ = 0;
	if (!marks_.empty())
		MoveLineMarks(first, feeds, added, column == 0);

	if (valid_until_ >= first + feeds)
		valid_until_ += added;
	else if (valid_until_ > first)
		valid_until_ = first;
	if (styler_ != nullptr)
		Settle(first, static_cast<int>(lines.size()));
	UpdateScrollbar();
	redraw();
}

// --- colouring ---

uint32_t TextDisplay::LexText(const char* text, int length, uint32_t state,
	std::vector<text_style_span>* spans)
{
	return styler_->StyleLine(text, length, state, spans);
}

// Where lexing for the text at pos starts: the line's start, or for a very long line
// a way before pos, from a guess (state 0) there, so that a key in a line of millions of
// bytes does not lex all of it.
int TextDisplay::LexBase(int line, int pos, uint32_t* state)
{
	int start = lines_.Start(line);
	if (pos - start <= kLongLine) {
		*state = StateOf(line);
		return start;
	}
	*state = 0;
	int base = pos - kGuessBytes;
	while (base > start && (static_cast<unsigned char>(buffer_->Byte(base)) & 0xc0) == 0x80)
		base--;
	return base;
}

uint32_t TextDisplay::LexLine(int line, uint32_t state, std::vector<text_style_span>* spans,
	int limit)
{
	int start = lines_.Start(line);
	int end = lines_.End(line);
	// Drawing needs the spans only as far as it draws; the state at the line's end is
	// then not known, but nothing below is drawn either.
	if (limit >= 0 && limit < end)
		end = limit;
	const char* text = buffer_->Piece(start, end, &scratch_);
	return LexText(text, end - start, state, spans);
}

// The state line `line` starts in. Known lines answer at once; a line a little past
// them is reached by lexing on from them (and they become known); one far beyond is
// started from a guess some lines above it, as other editors do after a jump.
uint32_t TextDisplay::StateOf(int line)
{
	if (line <= valid_until_)
		return lines_.State(line);
	std::vector<text_style_span> ignored;
	if (line - valid_until_ <= kLexAhead) {
		uint32_t state = StateOf(valid_until_);
		for (int k = valid_until_; k < line; k++) {
			ignored.clear();
			state = LexLine(k, state, &ignored);
			lines_.SetState(k + 1, state);
		}
		valid_until_ = line;
		return state;
	}
	uint32_t state = 0;
	for (int k = std::max(0, line - kGuessLines); k < line; k++) {
		ignored.clear();
		state = LexLine(k, state, &ignored);
	}
	return state;
}

// After an edit from line `first` (now `count` lines): the states below follow it
// until one comes out as it was.
void TextDisplay::Settle(int first, int count)
{
	if (first > valid_until_)
		return;
	// A very long line is not lexed again on every key: the states below it are worked
	// out when they are shown.
	if (lines_.LengthOf(first) > kLongLine) {
		valid_until_ = first;
		return;
	}
	uint32_t state = StateOf(first);
	std::vector<text_style_span> ignored;
	int total = lines_.Count();
	for (int k = first; k + 1 < total; k++) {
		ignored.clear();
		state = LexLine(k, state, &ignored);
		int next = k + 1;
		bool old_line = next >= first + count;
		if (old_line && next <= valid_until_ && lines_.State(next) == state)
			return;  // settled: everything below is as it was
		lines_.SetState(next, state);
		if (next > valid_until_ || next - first >= kSettleLines) {
			valid_until_ = next;
			return;
		}
	}
	valid_until_ = total - 1;
}

uint8_t TextDisplay::StyleAt(int pos)
{
	if (styler_ == nullptr)
		return 0;
	int line = lines_.LineAt(pos);
	std::vector<text_style_span> spans;
	uint32_t state;
	int base = LexBase(line, pos, &state);
	// Lexed as far as pos (a number or a name is lexed whole a little beyond it).
	int end = std::min(lines_.End(line), pos + 256);
	const char* text = buffer_->Piece(base, end, &scratch_);
	LexText(text, end - base, state, &spans);
	return SpanStyle(spans, pos - base);
}

void TextDisplay::SetStyler(BTextStyler* styler)
{
	if (styler == styler_)
		return;
	delete styler_;
	styler_ = styler;
	valid_until_ = 0;
	brackets_dirty_ = true;
	redraw();
}

void TextDisplay::SetStyles(const text_style* styles, int count)
{
	styles_.clear();
	for (int i = 0; i < count; i++) {
		Style style;
		const rgb_color& f = styles[i].foreground;
		const rgb_color& b = styles[i].background;
		style.has_foreground = f.alpha != 0;
		style.foreground = fl_rgb_color(f.red, f.green, f.blue);
		style.has_background = b.alpha != 0;
		style.background = fl_rgb_color(b.red, b.green, b.blue);
		style.decoration = styles[i].decoration;
		styles_.push_back(style);
	}
	redraw();
}

void TextDisplay::SetLineMark(int line, int style)
{
	if (line < 0 || line >= lines_.Count())
		return;
	if (style < 0 || style > 255)
		marks_.erase(line);
	else
		marks_[line] = static_cast<uint8_t>(style);
	redraw();
}

int TextDisplay::LineMark(int line) const
{
	auto found = marks_.find(line);
	return found != marks_.end() ? found->second : -1;
}

void TextDisplay::ClearLineMarks()
{
	if (marks_.empty())
		return;
	marks_.clear();
	redraw();
}

// An edit from line `first` took away `feeds` line feeds and made `added` lines more:
// the marks of the lines it joined go, those below move with their lines. The edit's
// own line keeps its mark, which moves down with the line's text when lines were put in
// at its start.
void TextDisplay::MoveLineMarks(int first, int feeds, int added, bool at_line_start)
{
	std::map<int, uint8_t> moved;
	for (const auto& mark : marks_) {
		int line = mark.first;
		if (line < first)
			moved.insert(mark);
		else if (line == first)
			moved[at_line_start && feeds == 0 ? first + added : first] = mark.second;
		else if (line > first + feeds)
			moved[line + added] = mark.second;
	}
	marks_.swap(moved);
}

bool TextDisplay::Pairs(int pos)
{
	return styler_ == nullptr || styler_->PairsBrackets(StyleAt(pos));
}

// Brackets in code only: where the styler says brackets pair.
void TextDisplay::FindBrackets()
{
	brackets_dirty_ = false;
	bracket_a_ = bracket_b_ = -1;
	int length = buffer_->length();
	static const char kOpen[] = "([{";
	static const char kClose[] = ")]}";
	// The bracket after the caret, else the one before it.
	int at = -1;
	for (int candidate : {caret_, caret_ - 1}) {
		if (candidate < 0 || candidate >= length)
			continue;
		char c = buffer_->Byte(candidate);
		if (c != '\0' && (strchr(kOpen, c) || strchr(kClose, c))) {
			if (Pairs(candidate)) {
				at = candidate;
				break;
			}
		}
	}
	if (at < 0)
		return;
	char c = buffer_->Byte(at);
	const char* open_pos = strchr(kOpen, c);
	bool forward = open_pos != nullptr;
	char mine = c;
	char partner = forward ? kClose[open_pos - kOpen] : kOpen[strchr(kClose, c) - kClose];

	// Walks line by line so that strings and comments can be told from code.
	int line = lines_.LineAt(at);
	int depth = 0;
	int scanned = 0;
	std::vector<text_style_span> spans;
	int caret_line = line;
	while (line >= 0 && line < lines_.Count() && scanned < kBracketBytes) {
		int start = lines_.Start(line);
		int end = lines_.End(line);
		int budget = kBracketBytes - scanned;
		// The part of the line the scan covers: from the bracket on its own line, and
		// never more than the budget left.
		int lo, hi;
		if (forward) {
			lo = line == caret_line ? at : start;
			hi = std::min(end, lo + budget);
		} else {
			hi = line == caret_line ? at + 1 : end;
			lo = std::max(start, hi - budget);
		}
		spans.clear();
		int base = start;
		uint32_t state = 0;
		if (styler_ != nullptr)
			base = LexBase(line, lo, &state);
		else
			base = lo;
		const char* text = buffer_->Piece(base, hi, &scratch_);
		if (styler_ != nullptr)
			LexText(text, hi - base, state, &spans);
		for (int p = forward ? lo : hi - 1; forward ? p < hi : p >= lo; p += forward ? 1 : -1) {
			char b = text[p - base];
			if (b != mine && b != partner)
				continue;
			if (styler_ != nullptr && !styler_->PairsBrackets(SpanStyle(spans, p - base)))
				continue;
			depth += b == mine ? 1 : -1;
			if (depth == 0) {
				bracket_a_ = std::min(at, p);
				bracket_b_ = std::max(at, p);
				return;
			}
		}
		scanned += hi - lo + 1;
		line += forward ? 1 : -1;
	}
}

bool TextDisplay::MatchedBrackets(int* first, int* second)
{
	if (brackets_dirty_)
		FindBrackets();
	*first = bracket_a_;
	*second = bracket_b_;
	return bracket_a_ >= 0;
}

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
		tab_width_ = std::max(1.0, 4 * ascii_[static_cast<int>(' ')]);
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
		return found->second;
	double width = fl_width(p, n);
	glyphs_.emplace(key, width);
	return width;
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
	return static_cast<int>(std::ceil(digits * ascii_[static_cast<int>('0')])) + 2 * kGutterPad;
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
	caret_ = pos;
	brackets_dirty_ = true;
	redraw();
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

// --- drawing ---

void TextDisplay::draw()
{
	if (!Measure())
		return;
	Layout();
	if (caret_pending_)
		ShowCaret();
	ClampTop();
	if (damage() & FL_DAMAGE_ALL) {
		draw_box(box(), x(), y(), w(), h(), color());
	}
	UpdateScrollbar();
	draw_child(*mVScrollBar);
	if (brackets_dirty_)
		FindBrackets();

	fl_push_clip(area_x_, area_y_, area_w_, area_h_);
	fl_color(kBackground);
	fl_rectf(area_x_, area_y_, area_w_, area_h_);
	int gutter = GutterWidth();
	if (gutter > 0) {
		fl_color(kGutterBackground);
		fl_rectf(area_x_, area_y_, gutter, area_h_);
	}
	drawn_numbers_.clear();
	draws_++;

	int sel_start = 0, sel_end = 0;
	bool selected = buffer_->selection_position(&sel_start, &sel_end) != 0 && sel_start < sel_end;
	bool focused = Fl::focus() == this;
	int left = TextLeft() + gutter - hscroll_;
	int text_clip_x = area_x_ + gutter;
	Fl_Color plain = textcolor();

	Row r{top_line_, top_row_};
	int y0 = area_y_ + kTopMargin;
	int bottom = area_y_ + area_h_;
	int spans_line = -1;
	int lex_base = 0;  // where the spans of spans_line count from
	uint32_t state = styler_ != nullptr ? StateOf(r.line) : 0;
	std::vector<text_style_span>& spans = spans_;
	char glyph[4];
	for (int y = y0; y < bottom; y += line_height_) {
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
				lex_base = LexBase(r.line, start, &guess);
				const char* text = buffer_->Piece(lex_base, limit, &scratch_);
				state = LexText(text, limit - lex_base, guess, &spans);
			} else {
				lex_base = line_start;
				state = LexLine(r.line, state, &spans, limit < line_end ? limit : -1);
			}
			spans_line = r.line;
		}
		if (gutter > 0 && r.row == 0) {
			char number[16];
			snprintf(number, sizeof number, "%d", r.line + first_number_);
			fl_color(kGutterText);
			fl_draw(number, area_x_ + kGutterPad, y, gutter - 2 * kGutterPad, line_height_,
				FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
			drawn_numbers_.push_back({r.line + first_number_, y - area_y_});
		}
		const Style* mark = nullptr;
		if (!marks_.empty()) {
			auto found = marks_.find(r.line);
			if (found != marks_.end() && found->second < styles_.size())
				mark = &styles_[found->second];
		}
		Fl_Color mark_colour = mark != nullptr && mark->has_foreground ? mark->foreground : plain;
		fl_push_clip(text_clip_x, area_y_, area_w_ - gutter, area_h_);
		// Backgrounds: the line's mark across the row, then the selection (to the edge
		// where it takes the line feed), the matched brackets and the styles'.
		if (mark != nullptr && mark->has_background) {
			fl_color(mark->background);
			fl_rectf(text_clip_x, y, area_w_ - gutter, line_height_);
		}
		double x = 0;
		int caret_x = -1;
		bool p_stopped = false;  // the row goes on past the right edge
		for (int p = start; p <= end;) {
			if (p == caret_ && (p < end || end == line_end))
				caret_x = left + static_cast<int>(x);
			if (p == end)
				break;
			int next;
			double w = Advance(p, x, &next);
			int px = left + static_cast<int>(x);
			if (px > area_x_ + area_w_ && caret_x >= 0) {
				p_stopped = true;
				break;
			}
			bool in_sel = selected && p >= sel_start && p < sel_end;
			bool bracket = p == bracket_a_ || p == bracket_b_;
			const Style* style = nullptr;
			if (styler_ != nullptr) {
				uint8_t index = SpanStyle(spans, p - lex_base);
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
			Fl_Color colour = plain;
			if (!in_sel)
				colour = style != nullptr && style->has_foreground ? style->foreground : mark_colour;
			char c = buffer_->Byte(p);
			if (c != '\t' && c != '\r' && px + w >= text_clip_x) {
				int n = next - p;
				for (int i = 0; i < n; i++)
					glyph[i] = buffer_->Byte(p + i);
				fl_color(colour);
				fl_draw(glyph, n, px, y + ascent_);
			}
			if (style != nullptr && style->decoration != 0 && px_end >= text_clip_x)
				Decorate(style->decoration, px, px_end, y, colour);
			x += w;
			p = next;
		}
		if (mark != nullptr && mark->decoration != 0)
			Decorate(mark->decoration, left, left + static_cast<int>(x), y, mark_colour);
		if (!wrap_)
			widest_ = std::max(widest_, static_cast<int>(x) + (p_stopped ? area_w_ : 0));
		if (selected && end == line_end && end >= sel_start && end < sel_end && r.line + 1 < lines_.Count()) {
			int px = left + static_cast<int>(x);
			fl_color(kSelection);
			fl_rectf(px, y, area_x_ + area_w_ - px, line_height_);
		}
		if (caret_x >= 0 && focused) {
			fl_color(plain);
			fl_rectf(caret_x, y, 2, line_height_);
		} else if (caret_x >= 0 && Fl::focus() == nullptr) {
			fl_color(plain);
			fl_rectf(caret_x, y, 1, line_height_);
		}
		fl_pop_clip();
		if (!NextRow(&r))
			break;
	}
	fl_pop_clip();
	if (!wrap_) {
		UpdateHScrollbar();
		draw_child(*mHScrollBar);
	}
}

// A line under the text from x0 to x1 of the row at y, straight or wavy.
void TextDisplay::Decorate(uint32_t decoration, int x0, int x1, int y, Fl_Color colour)
{
	if (x1 <= x0)
		return;
	int base = std::min(y + ascent_ + 1, y + line_height_ - 3);
	fl_color(colour);
	if (decoration & B_TEXT_WAVY_LINE) {
		// Up and down every two pixels, in step with x, so that pieces drawn one glyph
		// at a time join up.
		for (int x = x0 & ~1; x < x1; x += 2) {
			bool up = (x & 2) != 0;
			fl_line(x, base + (up ? 2 : 0), x + 2, base + (up ? 0 : 2));
		}
	} else if (decoration & B_TEXT_UNDERLINE) {
		fl_xyline(x0, base, x1 - 1);
	}
}

// --- events ---

void TextDisplay::OfferSelection()
{
	int start, end;
	if (buffer_->selection_position(&start, &end) == 0 || start >= end)
		return;
	std::string text;
	const char* p = buffer_->Piece(start, end, &text);
	Fl::copy(p, end - start, 0);
}

void TextDisplay::SelectWordAt(int pos)
{
	int length = buffer_->length();
	int start = pos, end = pos;
	while (start > 0 && !IsSeparator(static_cast<unsigned char>(buffer_->Byte(start - 1))))
		start--;
	while (end < length && !IsSeparator(static_cast<unsigned char>(buffer_->Byte(end))))
		end++;
	if (start == end && end < length)
		end++;
	buffer_->select(start, end);
	SetCaret(end);
}

void TextDisplay::SelectLineAt(int pos)
{
	int line = lines_.LineAt(pos);
	int start = lines_.Start(line);
	int end = start + lines_.LengthOf(line);
	buffer_->select(start, end);
	SetCaret(end);
}

void TextDisplay::DragSelect(int pos)
{
	int start = std::min(anchor_, pos), end = std::max(anchor_, pos);
	if (drag_kind_ == 1) {
		int length = buffer_->length();
		while (start > 0 && !IsSeparator(static_cast<unsigned char>(buffer_->Byte(start - 1))))
			start--;
		while (end < length && !IsSeparator(static_cast<unsigned char>(buffer_->Byte(end))))
			end++;
	} else if (drag_kind_ == 2) {
		start = lines_.Start(lines_.LineAt(start));
		int line = lines_.LineAt(end);
		end = lines_.Start(line) + lines_.LengthOf(line);
	}
	if (start < end)
		buffer_->select(start, end);
	else
		buffer_->unselect();
	SetCaret(pos >= anchor_ ? end : start);
}

int TextDisplay::handle(int event)
{
	switch (event) {
		case FL_KEYBOARD:
			return on_key && on_key() ? 1 : 0;
		case FL_PASTE: {
			// Clipboard, middle-click and drag-and-drop text all arrive here.
			bool dropped = dropping_;
			dropping_ = false;
			if (dropped && on_drop && on_drop(Fl::event_text(), Fl::event_length()))
				return 1;
			if (on_paste)
				on_paste(Fl::event_text(), Fl::event_length());
			return 1;
		}
		case FL_FOCUS:
		case FL_UNFOCUS:
			redraw();
			return 1;
		case FL_ENTER:
		case FL_MOVE:
			if (window() != nullptr) {
				bool bar = mVScrollBar->visible() && Fl::event_inside(mVScrollBar);
				window()->cursor(bar ? FL_CURSOR_DEFAULT : FL_CURSOR_INSERT);
			}
			return 1;
		case FL_LEAVE:
			if (window() != nullptr)
				window()->cursor(FL_CURSOR_DEFAULT);
			return 1;
		case FL_MOUSEWHEEL: {
			if (!Measure())
				return 0;
			if (Fl::event_dx() != 0 && !wrap_) {
				hscroll_ = std::max(0, hscroll_ + Fl::event_dx() * 3 * static_cast<int>(ascii_[static_cast<int>(' ')] * 4));
				redraw();
				return 1;
			}
			if (Fl::event_dy() == 0)
				return 0;
			Row r{top_line_, top_row_};
			int steps = 3 * Fl::event_dy();
			for (int i = 0; i < std::abs(steps); i++)
				if (steps > 0 ? !NextRow(&r) : !PreviousRow(&r))
					break;
			top_line_ = r.line;
			top_row_ = r.row;
			ClampTop();
			UpdateScrollbar();
			redraw();
			return 1;
		}
		case FL_DND_ENTER:
		case FL_DND_DRAG:
			dropping_ = false;  // a drop that never delivered leaves nothing behind
			if (editable && !editable())
				return 0;
			SetCaret(OffsetAt(Fl::event_x(), Fl::event_y()));
			return 1;
		case FL_DND_LEAVE:
			return 1;
		case FL_DND_RELEASE:
			if (editable && !editable())
				return 0;
			dropping_ = true;  // the FL_PASTE that comes next is the drop
			return 1;
		default:
			break;
	}

	for (Fl_Scrollbar* bar : {mVScrollBar, mHScrollBar}) {
		if ((event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) && !dragging_
			&& bar->visible() && (Fl::pushed() == bar || Fl::event_inside(bar)))
			return Fl_Group::handle(event);
	}

	switch (event) {
		case FL_PUSH: {
			take_focus();
			int pos = OffsetAt(Fl::event_x(), Fl::event_y());
			press_x_ = Fl::event_x();
			press_y_ = Fl::event_y();
			press_in_selection_ = false;
			dragging_ = false;
			if (Fl::event_button() == FL_MIDDLE_MOUSE) {
				if (editable && !editable())
					return 1;
				buffer_->unselect();
				SetCaret(pos);
				Fl::paste(*this, 0);
				return 1;
			}
			if (Fl::event_button() != FL_LEFT_MOUSE)
				return 1;
			int start, end;
			bool selected = buffer_->selection_position(&start, &end) != 0 && start < end;
			if (Fl::event_state(FL_SHIFT)) {
				anchor_ = selected ? (pos < start ? end : start) : caret_;
				drag_kind_ = 0;
				DragSelect(pos);
				return 1;
			}
			if (Fl::event_clicks() == 1) {
				drag_kind_ = 1;
				anchor_ = pos;
				SelectWordAt(pos);
				return 1;
			}
			if (Fl::event_clicks() >= 2) {
				drag_kind_ = 2;
				anchor_ = pos;
				SelectLineAt(pos);
				return 1;
			}
			drag_kind_ = 0;
			if (selected && pos >= start && pos < end) {
				// Maybe the start of dragging the selection away.
				press_in_selection_ = true;
				return 1;
			}
			anchor_ = pos;
			buffer_->unselect();
			SetCaret(pos);
			return 1;
		}
		case FL_DRAG: {
			if (press_in_selection_) {
				if (std::abs(Fl::event_x() - press_x_) + std::abs(Fl::event_y() - press_y_) < 3)
					return 1;
				press_in_selection_ = false;
				OfferSelection();
				dragging_ = true;
				Fl::dnd();
				dragging_ = false;
				return 1;
			}
			if (Fl::event_button() == FL_MIDDLE_MOUSE)
				return 1;
			// Past the top or bottom, the text scrolls under the pointer.
			if (Measure()) {
				Row r{top_line_, top_row_};
				if (Fl::event_y() < area_y_ && PreviousRow(&r)) {
					top_line_ = r.line;
					top_row_ = r.row;
				} else if (Fl::event_y() > area_y_ + area_h_ && NextRow(&r)) {
					top_line_ = r.line;
					top_row_ = r.row;
					ClampTop();
				}
				UpdateScrollbar();
			}
			DragSelect(OffsetAt(Fl::event_x(), Fl::event_y()));
			return 1;
		}
		case FL_RELEASE:
			if (press_in_selection_) {
				// A click in the selection, not a drag: the caret goes there.
				press_in_selection_ = false;
				buffer_->unselect();
				SetCaret(OffsetAt(Fl::event_x(), Fl::event_y()));
				return 1;
			}
			if (Fl::event_button() == FL_LEFT_MOUSE)
				OfferSelection();
			return 1;
	}
	return Fl_Group::handle(event);
}
