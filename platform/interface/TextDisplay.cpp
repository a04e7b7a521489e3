// TextDisplay: the widget's making, how it follows changes to the text, and its
// colouring through the styler (the lines' states: TextDisplayStates.cpp).
#include "TextDisplayPrivate.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include <FL/Fl_Scrollbar.H>

#include "ToolkitPrivate.h"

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
	toolkit_cancel_prepare(this);
	buffer_->remove_modify_callback(Modified, this);
	if (states_timer_ != nullptr)
		states_timer_->display = nullptr;
	delete buffer_;
	delete styler_;
}

void TextDisplay::Modified(int pos, int inserted, int deleted, int, const char* deleted_text,
	void* arg)
{
	TextDisplay* self = static_cast<TextDisplay*>(arg);
	if (inserted == 0 && deleted == 0) {
		self->SelectionChanged();
		return;
	}
	self->BufferModified(pos, inserted, deleted, deleted_text);
}

// The lines between the selection drawn last and the one now are drawn again.
void TextDisplay::SelectionChanged()
{
	int start = 0, end = 0;
	if (buffer_->selection_position(&start, &end) == 0 || start >= end)
		start = end = -1;
	if (start == drawn_sel_start_ && end == drawn_sel_end_)
		return;
	int length = buffer_->length();
	int lo = length, hi = -1;
	for (int pos : {start, end, drawn_sel_start_, drawn_sel_end_}) {
		if (pos >= 0) {
			lo = std::min(lo, std::min(pos, length));
			hi = std::max(hi, std::min(pos, length));
		}
	}
	drawn_sel_start_ = start;
	drawn_sel_end_ = end;
	if (hi >= 0)
		MarkLines(lines_.LineAt(lo), lines_.LineAt(hi));
}

void TextDisplay::BufferModified(int pos, int inserted, int deleted, const char* deleted_text)
{
	brackets_dirty_ = true;
	AskPrepare();
	// The drawn selection and brackets follow the text, so that their old rows are
	// known when they are drawn again.
	for (int* at : {&drawn_sel_start_, &drawn_sel_end_, &bracket_a_, &bracket_b_}) {
		if (*at >= pos + deleted)
			*at += inserted - deleted;
		else if (*at > pos)
			*at = pos;
	}
	if (pos == 0 && deleted == lines_.Length()) {
		// The whole text: index it afresh.
		rows_.clear();
		lines_.Build(buffer_->length(), [&](auto f) { buffer_->ForEachChunk(f); });
		if (styler_ != nullptr)
			states_.Reset(lines_.Count());
		else
			states_.Clear();
		plain_line_ = brackets_plain_line_ = -1;
		TextEdited();
		marks_.clear();
		marks_until_edited_.clear();
		top_line_ = top_row_ = hscroll_ = widest_ = 0;
		caret_ = std::min(caret_, buffer_->length());
		drawn_sel_start_ = drawn_sel_end_ = -1;
		bracket_a_ = bracket_b_ = -1;
		edited_line_ = -1;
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
	bool same_lines = feeds == 0 && lines.size() == 1;
	if (same_lines) {
		// Drawn again below: this line, and all below if its rows change.
		auto found = rows_.find(first);
		int rows = found != rows_.end() && found->second.complete
			? static_cast<int>(found->second.starts.size()) : -1;
		if (edited_line_ >= 0 && edited_line_ != first)
			MarkLines(std::min(edited_line_, first), INT_MAX);  // two lines since: all below
		if (edited_line_ != first)
			edited_rows_ = rows;
		edited_line_ = first;
		if (found != rows_.end()) {
			LineRows& rows = found->second;
			std::vector<int>& starts = rows.starts;
			// The rows that may follow again: those known past the change, else the ones
			// kept from an edit before (one chain of rows or the other, never both).
			int delta = inserted - deleted;
			int after = column + deleted;
			std::vector<int> old;
			for (int start : starts)
				if (start >= after)
					old.push_back(start + delta);
			bool old_complete = rows.complete;
			if (old.empty()) {
				for (size_t i = rows.old_from; i < rows.old.size(); i++)
					if (rows.old[i] >= after)
						old.push_back(rows.old[i] + delta);
				old_complete = rows.old_complete;
			}
			rows.old.swap(old);
			rows.old_from = 0;
			rows.old_complete = old_complete;
			size_t row = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), column) - starts.begin());
			starts.resize(std::max<size_t>(1, row >= 2 ? row - 2 + 1 : 1));
			rows.complete = false;
		}
	} else {
		rows_.clear();
		edited_line_ = -1;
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

	// The lines put in, and the one after them, wait for their states; those on screen
	// are worked out now when that takes little, so that only the lines whose colouring
	// changes are drawn again (lines left unknown are drawn plain, all below the edit).
	int last = same_lines ? first : INT_MAX;
	if (styler_ != nullptr) {
		states_.Replace(first, feeds + 1, static_cast<int>(lines.size()), lines_.Count());
		int changed = -1;
		if (EnsureStates(ShownLast(), &changed, kSettleBytes))
			last = std::max(last, changed);
		else
			last = INT_MAX;
	}
	TextEdited();
	MarkLines(first, last);
	UpdateScrollbar();
}

// --- colouring ---

uint32_t TextDisplay::LexText(const char* text, int length, uint32_t state,
	std::vector<text_style_span>* spans)
{
	return styler_->StyleLine(text, length, state, spans);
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

uint32_t TextDisplay::LineState(int line)
{
	if (styler_ == nullptr || line < 0 || line >= lines_.Count())
		return 0;
	// As StyleAt does: worked out from the lines known when near them; a state not known
	// yet reads as the text's start.
	EnsureStates(line);
	uint32_t state = 0;
	return StateOf(line, &state) ? state : 0;
}

void TextDisplay::SetShowWhitespace(bool show)
{
	if (show == show_whitespace_)
		return;
	show_whitespace_ = show;
	redraw();
}

uint8_t TextDisplay::StyleAt(int pos)
{
	if (styler_ == nullptr)
		return 0;
	int line = lines_.LineAt(pos);
	std::vector<text_style_span> spans;
	EnsureStates(line);
	int base;
	uint32_t state;
	if (!LexBase(line, pos, &base, &state))
		return 0;  // plain, as drawn, until the line's state is known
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
	if (styler_ != nullptr)
		states_.Reset(lines_.Count());
	else
		states_.Clear();
	plain_line_ = brackets_plain_line_ = -1;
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
		style.selected = ReadableOn(style.foreground, kSelection);
		style.decoration = styles[i].decoration;
		styles_.push_back(style);
	}
	redraw();
}

void TextDisplay::SetLineMark(int line, int style, bool until_edited)
{
	if (line < 0 || line >= lines_.Count())
		return;
	marks_until_edited_.erase(line);
	if (style < 0 || style > 255) {
		marks_.erase(line);
	} else {
		marks_[line] = static_cast<uint8_t>(style);
		if (until_edited)
			marks_until_edited_.insert(line);
	}
	MarkLines(line, line);
}

int TextDisplay::FindLineMark(int style) const
{
	for (const auto& mark : marks_) {
		if (mark.second == style)
			return mark.first;
	}
	return -1;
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
	marks_until_edited_.clear();
	redraw();
}

// An edit from line `first` took away `feeds` line feeds and made `added` lines more:
// the marks of the lines it joined go, those below move with their lines. The edit's
// own line keeps its mark, which moves down with the line's text when lines were put in
// at its start.
void TextDisplay::MoveLineMarks(int first, int feeds, int added, bool at_line_start)
{
	std::map<int, uint8_t> moved;
	std::set<int> moved_until_edited;
	// Lines put in at the start of a line leave its own text as it was.
	bool edited = !(at_line_start && feeds == 0);
	for (const auto& mark : marks_) {
		int line = mark.first;
		bool until_edited = marks_until_edited_.count(line) != 0;
		int to;
		if (line < first)
			to = line;
		else if (line == first && (edited && until_edited))
			continue;
		else if (line == first)
			to = edited ? first : first + added;
		else if (line > first + feeds)
			to = line + added;
		else
			continue;
		moved[to] = mark.second;
		if (until_edited)
			moved_until_edited.insert(to);
	}
	marks_.swap(moved);
	marks_until_edited_.swap(moved_until_edited);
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
	brackets_plain_line_ = -1;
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

	// Walks line by line so that strings and comments can be told from code; a line
	// whose state is not known yet counts as plain, as it is drawn.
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
		int base = lo;
		uint32_t state = 0;
		bool styled = false;
		if (styler_ != nullptr) {
			EnsureStates(line);
			styled = LexBase(line, lo, &base, &state);
			if (!styled) {
				base = lo;
				if (brackets_plain_line_ < 0)
					brackets_plain_line_ = line;
			}
		}
		const char* text = buffer_->Piece(base, hi, &scratch_);
		if (styled)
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
