// TextDisplay: the widget's making, how it follows changes to the text, and its
// colouring through the styler.
#include "TextDisplayPrivate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <FL/Fl_Scrollbar.H>

using namespace text_display;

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
