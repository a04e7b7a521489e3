// The widget behind BTextView: draws and lays out only the lines on screen.
//
// It is an Fl_Text_Display only in name and shell (the scroll view finds its scroll bar
// room and the font fields there): the toolkit's display never gets the buffer, so none
// of its whole-text layout runs. This class keeps its own line index (TextLines), wraps
// just the lines it shows, measures each glyph once per font, colours the text through a
// styler (BTextStyler) from a state kept per line, and maps points to offsets for the
// mouse.
//
// The kept states are worked out from the top of the text down (LineStates says which
// are sure): after a new text or an edit, on the main thread's idle time, in slices of a
// few milliseconds, and on the way to what is drawn when that is near. A line whose
// state is not sure yet is drawn plain, and drawn again once it is.
//
// Everything here runs under the toolkit lock: on the main thread for events, drawing
// and the states' slices, on the window's thread for the view's calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include "LineStates.h"
#include "TextBuffer.h"
#include "TextLines.h"
#include "TextStyler.h"

class TextDisplay : public Fl_Text_Display {
public:
	// Takes the buffer: it goes with the display.
	explicit TextDisplay(TextBuffer* buffer);
	~TextDisplay() override;

	void draw() override;
	int handle(int event) override;
	void resize(int X, int Y, int W, int H) override;

	// Hooks to the view (main thread, toolkit lock held).
	std::function<bool()> on_key;                       // FL_KEYBOARD; false: not ours
	std::function<void(const char*, int)> on_paste;     // FL_PASTE
	// FL_PASTE of a drop, first: true when it took the text (files, say)
	std::function<bool(const char*, int)> on_drop;
	std::function<void()> on_caret_moved;               // any thread with the lock
	std::function<bool()> editable;

	TextBuffer* Buffer() const { return buffer_; }
	const TextLines& Lines() const { return lines_; }

	int Caret() const { return caret_; }
	// Moves the caret; the selection stays as it is.
	void SetCaret(int pos);
	bool MoveUp();
	bool MoveDown();
	void PreviousWord();
	void NextWord();
	void ShowCaret();
	int VisibleRows() const;

	void SetWrap(bool wrap, int wrap_pixels, int left_inset);
	void SetFont(Fl_Font font, int size, Fl_Color color);
	// Takes the styler (nullptr: plain text) and deletes the one before.
	void SetStyler(BTextStyler* styler);
	BTextStyler* Styler() const { return styler_; }
	void SetStyles(const text_style* styles, int count);
	// A line's mark: a style of the table for the whole line; -1 for none. With
	// `until_edited` the mark goes as soon as an edit touches its line.
	void SetLineMark(int line, int style, bool until_edited = false);
	int LineMark(int line) const;
	// The first line marked with `style`, or -1.
	int FindLineMark(int style) const;
	void ClearLineMarks();
	void SetGutter(bool on, int first_number);
	bool Gutter() const { return gutter_; }

	// Widget coordinates of the caret line at `pos` (the top of the line); false when it
	// cannot be laid out (not shown yet).
	bool PointAt(int pos, int* x, int* y, int* height);
	int OffsetAt(int x, int y);
	// Shown rows of lines [first, last] at the current width (for tests; walks them all).
	int CountRows(int first, int last);
	// Where the rows of a line start, from its start; `fresh`: laid out anew, not from
	// what was kept (for tests).
	std::vector<int> RowStarts(int line, bool fresh);
	int TopLine() const { return top_line_; }
	void ScrollToLine(int line);

	// The style of the byte at pos, as drawn (0 without a styler).
	uint8_t StyleAt(int pos);
	// The styler's state at the start of `line` (0 without a styler), as drawing uses it.
	uint32_t LineState(int line);
	// Faint marks for tabs and for the blanks that end a line.
	void SetShowWhitespace(bool show);
	bool ShowsWhitespace() const { return show_whitespace_; }
	// A faint tint behind every row of the caret's line while nothing is selected.
	void SetHighlightLine(bool on);
	bool HighlightsLine() const { return highlight_line_; }
	// The line the last drawing tinted as the caret's; -1 for none.
	int TintedLine() const { return drawn_current_; }
	// The bracket at the caret and its partner, as highlighted; false when none.
	bool MatchedBrackets(int* first, int* second);
	// The gutter's numbers as last drawn, with the y of their rows.
	const std::vector<std::pair<int, int>>& DrawnNumbers() const { return drawn_numbers_; }
	int Draws() const { return draws_; }
	// Whether every line's state is known (always, without a styler).
	bool StatesKnown() const { return styler_ == nullptr || states_.AllSure(); }
	// For tests: with hold, states are worked out only on the way to what is drawn.
	void HoldStates(bool hold);
	// How many rows of text the last drawing drew (a change draws only its own).
	int RowsDrawn() const { return rows_drawn_; }

private:
	struct Row {
		int line;
		int row;
	};
	static void Modified(int pos, int inserted, int deleted, int restyled,
		const char* deleted_text, void* arg);
	void BufferModified(int pos, int inserted, int deleted, const char* deleted_text);
	void DrawTabMark(int x0, int x1, int y);
	void DrawBlankMark(int x0, int x1, int y);
	void SelectionChanged();
	static void ScrollbarMoved(Fl_Widget* bar, void* arg);
	static void HScrollbarMoved(Fl_Widget* bar, void* arg);
	void UpdateHScrollbar();

	// Layout.
	bool Measure();  // sets the font for measuring; false before the display is open
	double Advance(int pos, double x, int* next);
	double Glyph(const char* p, int n);
	// How far right of its place the character is drawn: a monospaced font's character
	// from another font is centred in its columns.
	double GlyphOffset(const char* p, int n);
	int WrapWidth() const;
	int TextLeft() const;  // x of a row's first character, before horizontal scrolling
	struct LineRows {
		std::vector<int> starts;  // from the line's start
		bool complete = false;
		// After an edit in the line: its old rows past the change, moved with the text.
		// Laying the line out again, a row that starts where one of them does is
		// followed by the rest of them, as before (a row depends only on where it
		// starts and the text after): only the rows that changed are wrapped again.
		std::vector<int> old;
		size_t old_from = 0;
		bool old_complete = false;
	};
	LineRows& Rows(int line, int until, int count);
	int RowCount(int line);
	Row Existing(Row row);
	Row RowOf(int pos);
	bool NextRow(Row* row);
	bool PreviousRow(Row* row);
	void RowRange(const Row& row, int* start, int* end);
	double XOf(const Row& row, int pos);
	int PosAtX(const Row& row, double x);
	void ClampTop();
	void UpdateScrollbar();
	void Layout();
	int GutterWidth() const;

	// Drawing, and what a change needs drawn again (TextDisplayDraw.cpp).
	struct Style;
	struct RowStyle {
		const Style* mark = nullptr;
		bool focused = false;
		bool no_focus = false;
		bool last_line = false;
		bool current = false;  // the caret's line, tinted
		int sel_start = -1, sel_end = -1;
		int left = 0;    // x of the row's first character
		int clip_x = 0;  // the text's left edge, past the gutter
		int right = 0;   // the text area's right edge
	};
	void DrawRows(bool all);
	void DrawRow(int start, int end, int line_end, int lex_base, int y, const RowStyle& style);
	// Lines [first, last] (INT_MAX: to the end) are to be drawn again.
	void MarkLines(int first, int last);
	// The line to tint as the caret's now; -1 for none.
	int CurrentLine() const;
	void MarkOffset(int pos);
	void AskPrepare();
	static void PrepareNow(void* self);
	void Prepare();
	void PrepareDamage();
	// Whether what shows has moved (scrolled, widened...) since it was drawn.
	bool ShownMoved() const;

	// Colouring.
	struct StateWork;
	// The pending slice's timeout holds this rather than the display: a display that
	// goes meanwhile clears `display`, and the timeout then only frees it.
	struct StatesTimer {
		TextDisplay* display;
	};
	static void StatesTick(void* timer);
	// Works out the states as far as `line` when they are near: true when its state is
	// known then. Far from them, only as many as `far_bytes` take (an edit far above
	// that settles at once). `changed`, if given, gets the last line whose state changed.
	bool EnsureStates(int line, int* changed = nullptr, int far_bytes = 0);
	// The last line on screen, or a little past it.
	int ShownLast() const;
	// Lines drawn plain for want of their states, and bracket matches made without
	// them, are drawn again once their states are known.
	void ShowKnownStates();
	// A slice of the work; the seconds until the next, or -1 when there is none to do.
	double WorkStates();
	void ArmStates();
	void TextEdited();
	// The state line `line` starts in, when it is known.
	bool StateOf(int line, uint32_t* state);
	// Where lexing for the text at `pos` starts, and in what state; false when the
	// line's state is not known yet (the line shows plain).
	bool LexBase(int line, int pos, int* base, uint32_t* state);
	// Styles the line (up to `limit` when that is not -1) from `state`.
	uint32_t LexLine(int line, uint32_t state, std::vector<text_style_span>* spans,
		int limit = -1);
	// Styles `length` bytes of text from `state`.
	uint32_t LexText(const char* text, int length, uint32_t state,
		std::vector<text_style_span>* spans);
	// Whether the bracket at pos pairs (it is code).
	bool Pairs(int pos);
	void FindBrackets();
	void Decorate(uint32_t decoration, int x0, int x1, int y, Fl_Color colour);
	void MoveLineMarks(int first, int feeds, int added, bool at_line_start);

	// Mouse.
	void SelectWordAt(int pos);
	void SelectLineAt(int pos);
	void DragSelect(int pos);
	void OfferSelection();

	TextBuffer* buffer_;
	TextLines lines_;
	int caret_ = 0;
	double goal_x_ = -1;  // the x that Up and Down keep to
	int top_line_ = 0;
	int top_row_ = 0;
	int hscroll_ = 0;
	int widest_ = 0;  // the widest row drawn without wrapping
	bool wrap_ = true;
	bool dropping_ = false;  // the FL_PASTE that comes next is a drop
	int wrap_pixels_ = 0;
	int left_inset_ = 0;
	BTextStyler* styler_ = nullptr;
	// The style table, as the toolkit's colours.
	struct Style {
		bool has_foreground = false;
		bool has_background = false;
		Fl_Color foreground = 0;
		Fl_Color background = 0;
		// The foreground on the selection: its own where it reads there, else darker.
		Fl_Color selected = 0;
		uint32_t decoration = 0;
	};
	std::vector<Style> styles_;
	// Line marks by line: the style, and whether an edit of the line takes it away.
	std::map<int, uint8_t> marks_;
	std::set<int> marks_until_edited_;
	bool gutter_ = false;
	bool show_whitespace_ = false;
	bool highlight_line_ = false;
	int first_number_ = 1;
	bool caret_pending_ = false;  // show the caret once the widget can lay out

	// Text area in widget coordinates.
	int area_x_ = 0, area_y_ = 0, area_w_ = 0, area_h_ = 0;
	int line_height_ = 14, ascent_ = 11;
	// Glyph widths of the current font: ASCII in a table, the rest by code point.
	Fl_Font measured_font_ = -1;
	int measured_size_ = -1;
	double ascii_[128] = {};
	struct GlyphSize {
		double advance;
		double offset;
	};
	std::unordered_map<uint32_t, GlyphSize> glyphs_;
	// In a monospaced font every character takes whole columns (char_columns).
	bool monospaced_ = false;
	double tab_width_ = 28;

	// Rows of lines laid out since the last change that moves them.
	std::unordered_map<int, LineRows> rows_;
	int rows_width_ = -1;

	// Which lines' states in the index are sure.
	LineStates states_;
	StatesTimer* states_timer_ = nullptr;  // the pending slice, if any (main thread)
	bool states_held_ = false;
	int deferred_slices_ = 0;  // slices put off in a row for a draw waiting
	double last_edit_ = 0;     // when the text last changed (Fl clock seconds)
	// The first line that the last draw showed plain, or that the last bracket match
	// took as plain, for want of its state; -1 for none.
	int plain_line_ = -1;
	int brackets_plain_line_ = -1;
	std::vector<text_style_span> spans_;
	std::string scratch_;

	bool brackets_dirty_ = true;
	int bracket_a_ = -1, bracket_b_ = -1;

	// Mouse state.
	int anchor_ = 0;
	int drag_kind_ = 0;  // 0 chars, 1 words, 2 lines
	bool press_in_selection_ = false;
	bool dragging_ = false;
	int press_x_ = 0, press_y_ = 0;

	std::vector<std::pair<int, int>> drawn_numbers_;
	std::vector<int> row_numbers_;  // by row on screen; 0 for none
	int draws_ = 0;
	int rows_drawn_ = 0;
	std::string row_scratch_;

	// Lines to draw again, as a few ranges of lines, in order and apart (the caret's old
	// and new line stay two rows, however far apart), and what was drawn last (a change
	// to it redraws all).
	std::vector<std::pair<int, int>> dirty_;
	int drawn_current_ = -1;  // the line drawn tinted
	int edited_line_ = -1;  // a line edited since, with the rows it had (-1: not known)
	int edited_rows_ = -1;
	bool prepare_asked_ = false;
	bool preparing_ = false;
	bool full_pending_ = false;
	int drawn_top_line_ = -1, drawn_top_row_ = -1, drawn_hscroll_ = -1, drawn_gutter_ = -1;
	int drawn_area_[4] = {-1, -1, -1, -1};
	int drawn_sel_start_ = -1, drawn_sel_end_ = -1;
};
