// What a terminal shows of a program's output, as lines of text with colours: the
// bytes a program writes go in as they come (cut anywhere), and lines come out.
//
// - UTF-8 is decoded; a byte that is not part of a valid sequence shows as one
//   replacement mark (U+FFFD) for each maximal invalid part, as Python's "replace"
//   decoding does. A sequence cut between two Feed calls is put together again.
// - A line feed ends the line; a carriage return goes back to the start of the line, so
//   what follows overwrites it (progress bars); a backspace goes back one column; a tab
//   goes on to the next multiple of 8 columns. Other control characters show nothing.
// - The SGR escape sequence sets colours (30-37, 90-97, 39; 40-47, 100-107, 49; 38/48 with
//   5;n or 2;r;g;b), bold, underline and inverse. Erase in line (K) and the moves along
//   the line (C, D, G) act on the cursor's line. Every other escape sequence (CSI, OSC,
//   DCS and the rest) is read to its end and dropped, even when cut between Feed calls.
// - A private OSC sequence, its code set by SetMarkCode, marks the text between its
//   "code;1" and "code;0" forms: a way for a program's own start-up to set apart what it
//   writes to one stream from another on the same terminal, keeping their order.
// - Only the last lines are kept: at most `max_lines` lines and about `max_bytes` bytes of
//   text, so memory stays bounded whatever comes in. A line longer than `max_columns`
//   goes on in the next line, marked as continued.
//
// Not thread-safe: its owner serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class TerminalText {
public:
	// A character's look, packed: foreground and background (0-255 the usual 256
	// colours, kDefaultColour the view's own) and flags.
	typedef uint32_t Attr;
	static constexpr uint32_t kDefaultColour = 256;
	static constexpr Attr kBold = 1u << 18;
	static constexpr Attr kUnderline = 1u << 19;
	static constexpr Attr kInverse = 1u << 20;
	static constexpr Attr kMarked = 1u << 21;  // between the mark sequences
	static constexpr Attr kNote = 1u << 22;    // a line the owner added (AppendNote)
	static constexpr Attr kFlags = kBold | kUnderline | kInverse | kMarked | kNote;
	static constexpr Attr MakeAttr(uint32_t fg, uint32_t bg, Attr flags = 0)
	{
		return fg | (bg << 9) | flags;
	}
	static constexpr uint32_t Foreground(Attr a) { return a & 0x1ff; }
	static constexpr uint32_t Background(Attr a) { return (a >> 9) & 0x1ff; }
	static constexpr Attr kPlain = kDefaultColour | (kDefaultColour << 9);

	// From `byte` of the line's text on (up to the next run), characters look `attr`.
	struct Run {
		uint32_t byte;
		Attr attr;
	};

	struct Line {
		std::string text;       // UTF-8; blanks the program never wrote are spaces
		std::vector<Run> runs;  // the first at byte 0 when there is text
		int32_t columns = 0;    // cells the text takes (wide characters take two)
		bool continued = false; // goes on from the line before, with no line feed between
		// A link on this line: columns [link_start, link_end) and the owner's value.
		int32_t link_start = -1;
		int32_t link_end = -1;
		int64_t link_value = 0;
		bool HasLink() const { return link_end > link_start; }
	};

	explicit TerminalText(size_t max_lines = 10000, size_t max_bytes = 8u << 20,
		int32_t max_columns = 4096);

	void Feed(const char* bytes, size_t length);
	// The end of the output: a UTF-8 sequence cut short becomes a replacement mark, an
	// escape sequence being read is dropped, and colours and marks start again plain.
	void Flush();
	// A line of the owner's (how a run ended, say), on a line of its own after the output.
	void AppendNote(const std::string& utf8);
	// Drops every line. Line numbers go on from where they were.
	void Clear();

	void SetMarkCode(int code) { mark_code_ = code; }

	// Lines are numbered from 0 for the first line ever; FirstLine() is the oldest kept.
	// The last line, EndLine() - 1, is the cursor's: the line output goes on in.
	int64_t FirstLine() const { return first_; }
	int64_t EndLine() const { return first_ + static_cast<int64_t>(lines_.size()) + 1; }
	int64_t CursorLine() const { return EndLine() - 1; }
	int32_t CursorColumn() const { return column_; }
	// Line `number`, FirstLine() <= number < EndLine(). Valid until the next change.
	const Line& LineAt(int64_t number) const;

	// Lines ended since the last call, oldest first (at most the lines still kept): the
	// owner looks for links in them.
	void TakeEndedLines(int64_t* first, int64_t* end);
	// Makes bytes [start, end) of a kept line's text its link, with `value`.
	void SetLink(int64_t number, size_t start, size_t end, int64_t value);

	// The text of lines [from_line, to_line] from column from_column of the first up to
	// column to_column of the last (not included), lines parted by line feeds except
	// where a line is continued.
	std::string TextOf(int64_t from_line, int32_t from_column, int64_t to_line,
		int32_t to_column) const;
	// The byte of `line`'s text that column `column` starts at (its length past the end).
	static size_t ByteAtColumn(const Line& line, int32_t column);
	// The column the character at `byte` of `line`'s text starts at.
	static int32_t ColumnAtByte(const Line& line, size_t byte);

	// Bytes of text and runs kept, for checking the bound.
	size_t KeptBytes() const { return kept_bytes_; }
	// Grows with every change to what is shown.
	uint64_t Changes() const { return changes_; }

	// The cells a character takes: 2 for East Asian wide ones, else 1 (combining marks
	// too: they are drawn with the character before them, one cell late).
	static int CharWidth(char32_t c);
	// The code point at `*at` of a line's text (always valid UTF-8); moves past it.
	static char32_t NextChar(const std::string& text, size_t* at);

private:
	struct Cell {
		char32_t ch;  // 0: a blank never written; kWideTail: the right half of a wide one
		Attr attr;
	};
	static constexpr char32_t kWideTail = 0xFFFFFFFF;

	enum State : uint8_t {
		kGround,
		kEscape,
		kEscapeIntermediate,
		kCsi,
		kOsc,
		kOscEscape,
		kString,
		kStringEscape,
	};

	void Byte(unsigned char b);
	void GroundByte(unsigned char b);
	void Decoded(char32_t c);
	void Control(unsigned char b);
	void SequenceInterrupted(unsigned char b);
	void Put(char32_t c);
	void EndLine(bool continued);
	void Csi(unsigned char final);
	void Sgr();
	void Osc();
	void Trim();
	void Touch() { changes_++; cursor_dirty_ = true; }
	static size_t Cost(const Line& line);

	size_t max_lines_;
	size_t max_bytes_;
	int32_t max_columns_;

	std::deque<Line> lines_;  // ended lines, oldest first
	int64_t first_ = 0;
	int64_t scanned_ = 0;  // lines before this one have been handed to TakeEndedLines
	size_t kept_bytes_ = 0;

	std::vector<Cell> cells_;  // the cursor's line
	int32_t column_ = 0;
	bool cursor_continued_ = false;
	mutable Line cursor_line_;
	mutable bool cursor_dirty_ = true;

	Attr attr_ = kPlain;
	int mark_code_ = -1;

	// UTF-8 being put together.
	uint32_t code_ = 0;
	int need_ = 0;
	unsigned char lower_ = 0x80, upper_ = 0xBF;

	// The escape sequence being read.
	State state_ = kGround;
	std::string sequence_;
	bool sequence_overflow_ = false;

	uint64_t changes_ = 0;
};
