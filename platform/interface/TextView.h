#pragma once

#include <string>

#include <TextStyler.h>
#include <View.h>

// A multi-line text view with the Be editing model: the window's thread delivers each
// key to KeyDown as Be bytes, and KeyDown edits the text. Mouse selection, the system
// clipboard (B_CUT, B_COPY, B_PASTE), B_SELECT_ALL, and B_UNDO/B_REDO are supported.
// Files dropped on it (file:// addresses) are not inserted: they go to the window as
// B_SIMPLE_DATA with "refs".
class BTextView : public BView {
public:
	BTextView(BRect frame, const char* name, BRect text_rect, uint32 resizing_mode, uint32 flags);
	virtual ~BTextView();

	void KeyDown(const char* bytes, int32 num_bytes) override;
	void Pulse() override;
	void MessageReceived(BMessage* message) override;
	void MakeFocus(bool focus = true) override;
	void FrameResized(float width, float height) override;

	// A text, or an Insert, that would pass B_MAX_TEXT_LENGTH bytes is refused whole:
	// the view keeps the text it had.
	void SetText(const char* text);
	void SetText(const char* text, int32 length);
	// With fresh_history, the text starts a new document: the undo history starts again
	// from it, and no copy of the old text is kept (File > Open). Without, setting the
	// text is one undo step.
	void SetText(const char* text, int32 length, bool fresh_history);
	// The whole text, NUL-terminated, TextLength() bytes long: the view's own bytes,
	// valid until the next change. Not a copy.
	const char* Text() const;
	int32 TextLength() const;
	// Copies `length` bytes from `offset` (clipped to the text) and a NUL into buffer,
	// which must hold length + 1 bytes.
	void GetText(int32 offset, int32 length, char* buffer) const;
	char ByteAt(int32 offset) const;

	void Insert(const char* text);
	void Insert(const char* text, int32 length);
	void Delete();  // the selection
	void Delete(int32 start, int32 end);
	// Puts `length` bytes of `text` in place of the bytes from start to end, as one
	// undo step; the caret goes after them. For edits made of many changes (Replace All,
	// indenting lines) that the user undoes at once.
	void Replace(int32 start, int32 end, const char* text, int32 length);
	void Select(int32 start, int32 end);
	void SelectAll();
	void GetSelection(int32* start, int32* end) const;

	// Logical lines: 0-based index of the line that holds the caret, counted in line
	// feeds, whatever word wrap shows.
	int32 CurrentLine() const;
	int32 CountLines() const;
	void GoToLine(int32 index);
	void ScrollToSelection();
	// Where the text at offset is drawn (the top left of its line, in the view's
	// coordinates), and the offset nearest to a point.
	BPoint PointAt(int32 offset, float* height = nullptr) const;
	int32 OffsetAt(BPoint point) const;

	void SetFontAndColor(const BFont* font, uint32 mode = B_FONT_ALL, const rgb_color* color = nullptr);
	void GetFontAndColor(BFont* font, uint32* mode, rgb_color* color = nullptr) const;
	void SetWordWrap(bool wrap);
	bool DoesWordWrap() const;
	void SetTextRect(BRect rect);
	BRect TextRect() const;
	// Enter copies the leading blanks and tabs of the line it breaks.
	void SetAutoindent(bool state);
	bool DoesAutoindent() const;
	void MakeEditable(bool editable = true);
	bool IsEditable() const;

	// Colouring: the view asks the styler for the lines it shows (see TextStyler.h). The
	// view takes the styler and deletes it when another takes its place, or with the
	// view. nullptr (the default) shows plain text.
	void SetStyler(BTextStyler* styler);
	BTextStyler* Styler() const;
	// The styles that the styler's spans and the line marks name, by index (copied).
	// An index past the table's end shows plain.
	void SetStyleTable(const text_style* styles, int32 count);
	// Marks a whole line (counted as CurrentLine counts) with a style of the table: its
	// background fills the line's rows, its foreground colours the text the styler
	// leaves in the view's colour, its decoration runs under the line's text. A mark
	// moves with its line as lines above come and go, and goes with the line; a new
	// text clears them all.
	// With `until_edited` the mark goes as soon as an edit touches its line (typing in
	// it, joining it to another), but not when lines come and go above it.
	void SetLineMark(int32 line, uint8 style, bool until_edited = false);
	void ClearLineMark(int32 line);
	void ClearLineMarks();
	// The style of the line's mark, or -1 when it has none.
	int32 LineMark(int32 line) const;
	// The first line marked with `style`, wherever edits have moved it; -1 for none.
	int32 FindLineMark(uint8 style) const;
	// The styler's state at the start of a line (see TextStyler.h), as the view uses it
	// to style that line; 0 without a styler.
	uint32 LineStyleState(int32 line) const;
	// Faint marks for each tab and for the blanks that end a line (off by default).
	void SetShowWhitespace(bool show);
	bool ShowsWhitespace() const;
	// A faint tint behind the caret's line, all its rows, while nothing is selected (off
	// by default).
	void SetHighlightCurrentLine(bool on);
	bool HighlightsCurrentLine() const;
	// A gutter beside the text with each line's number, the first line numbered
	// first_number (off by default).
	void SetLineNumbers(bool show, int32 first_number = 1);
	bool ShowsLineNumbers() const;

	// Counts every change to the text (typing, paste, drop, cut, undo, SetText...).
	uint32 ChangeCount() const;

	// Told of every change to the text, right after it, on the thread that made it (the
	// window's), with the toolkit lock held: it must be quick and take no looper lock.
	// `removed` bytes from `offset` gave way to `inserted_length` bytes, which `inserted`
	// points at during the call only.
	class EditWatcher {
	public:
		virtual ~EditWatcher() = default;
		virtual void TextEdited(int32 offset, int32 removed, const char* inserted,
			int32 inserted_length) = 0;
	};
	// One watcher at a time, not owned; NULL for none.
	void SetEditWatcher(EditWatcher* watcher);
	// A copy of the whole text, made without rearranging the view's own bytes (Text()
	// may move them), for another thread to write.
	void CopyText(std::string* out) const;
	// The text as the view holds it, in two pieces one after the other, neither moved
	// nor copied: valid until the next change, for the thread that makes the changes.
	void TextPieces(const char** first, int32* first_length, const char** second,
		int32* second_length) const;

	void Cut();
	void Copy();
	void Paste();
	void Undo();
	void Redo();
	bool CanUndo() const;
	bool CanRedo() const;

protected:
	// Called on the window's thread, from its message loop, soon after the text has
	// changed (once for a burst of changes); ChangeCount() tells how far it got.
	virtual void TextChanged();

private:
	// The edit or move of one key (toolkit lock held).
	void EditKey(unsigned char key, const char* bytes, int32 num_bytes, bool extend, bool command);

	struct Impl;
	Impl* impl_;
	BRect text_rect_;
	bool wrap_ = true;
	bool autoindent_ = false;
	bool editable_ = true;
};
