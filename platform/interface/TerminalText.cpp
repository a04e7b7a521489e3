/*
 * Turns a byte stream into stored lines with a state machine. Feed hands each byte to Byte, which
 * collects escape sequences or passes the byte to GroundByte, where UTF-8 is decoded and Put
 * writes characters into cells_. The cursor's line stays as cells so that it can be overwritten;
 * EndLine turns it into a Line of text and attribute runs in lines_. Trim then drops the oldest
 * lines and moves first_ on, so a line keeps its number for life. A change to the cursor's line
 * must call Touch, or LineAt returns the cached text.
 */
#include "TerminalText.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Characters two cells wide: East Asian Wide and Fullwidth ones (Unicode 14), with the
// unassigned code points between them.
const struct WideRange {
	// Both ends belong to the range. The ranges must stay in rising order without overlap, because
	// CharWidth searches them by halving.
	char32_t first, last;
} kWide[] = {
	{0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
	{0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
	{0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
	{0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
	{0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
	{0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
	{0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
	{0x2E80, 0x303E}, {0x3041, 0x3247}, {0x3250, 0x4DBF}, {0x4E00, 0xA4C6}, {0xA960, 0xA97C},
	{0xAC00, 0xD7A3}, {0xF900, 0xFAD9}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6B}, {0xFF01, 0xFF60},
	{0xFFE0, 0xFFE6}, {0x16FE0, 0x1B2FB}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
	{0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F320}, {0x1F32D, 0x1F335},
	{0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
	{0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440},
	{0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567},
	{0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F},
	{0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6DF},
	{0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7F0}, {0x1F90C, 0x1F93A},
	{0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAF6}, {0x20000, 0x3134A}
};

// Does not check its input: GroundByte's bounds keep out surrogates and codes past U+10FFFF, and
// LineAt skips kWideTail. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string* out, char32_t c)
{
	if (c < 0x80) {
		*out += static_cast<char>(c);
	} else if (c < 0x800) {
		*out += static_cast<char>(0xC0 | (c >> 6));
		*out += static_cast<char>(0x80 | (c & 0x3F));
	} else if (c < 0x10000) {
		*out += static_cast<char>(0xE0 | (c >> 12));
		*out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		*out += static_cast<char>(0x80 | (c & 0x3F));
	} else {
		*out += static_cast<char>(0xF0 | (c >> 18));
		*out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
		*out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		*out += static_cast<char>(0x80 | (c & 0x3F));
	}
}

// The nearest of the 256 colours to an RGB one: the 6x6x6 cube or the grey ramp.
uint32_t NearestColour(int r, int g, int b)
{
	static const int kLevels[6] = {0, 95, 135, 175, 215, 255};
	// On a tie the lower level wins, as the comparison is strict: 115 is 20 away from both 95 and
	// 135 and gives 95.
	auto level = [](int v) {
		int best = 0;
		for (int i = 1; i < 6; i++) {
			if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v))
				best = i;
		}
		return best;
	};
	int ri = level(r), gi = level(g), bi = level(b);
	auto distance = [&](int cr, int cg, int cb) {
		return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
	};
	int cube = distance(kLevels[ri], kLevels[gi], kLevels[bi]);
	int average = (r + g + b) / 3;
	// The ramp has 24 greys, 8 to 238 in steps of 10, and this rounds to the nearest. For 100,
	// 100, 100 the step is 9 and the grey 98, at distance 12; the cube offers 95, at distance 75,
	// so the result is 241.
	int step = std::min(23, std::max(0, (average - 8 + 5) / 10));
	int grey_value = 8 + step * 10;
	int grey = distance(grey_value, grey_value, grey_value);
	if (grey < cube)
		return static_cast<uint32_t>(232 + step);
	// Pure red has ri = 5 and gi = bi = 0, which gives 196. The cube also wins when both distances
	// are equal.
	return static_cast<uint32_t>(16 + 36 * ri + 6 * gi + bi);
}

const size_t kLongestSequence = 256;        // CSI parameters
const size_t kLongestString = 64 * 1024;    // OSC, DCS and the like

}  // namespace

// The first byte alone decides the length. *at must be below text.size() on entry; the loop stops
// at the end of the text, so a sequence cut short is not read past it.
char32_t TerminalText::NextChar(const std::string& text, size_t* at)
{
	unsigned char b = static_cast<unsigned char>(text[*at]);
	int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
	char32_t c = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
	(*at)++;
	for (int i = 0; i < more && *at < text.size(); i++, (*at)++)
		c = (c << 6) | (static_cast<unsigned char>(text[*at]) & 0x3F);
	return c;
}

int TerminalText::CharWidth(char32_t c)
{
	// The table starts at 0x1100, so text below it skips the search.
	if (c < 0x1100)
		return 1;
	size_t low = 0, high = sizeof kWide / sizeof kWide[0];
	while (low < high) {
		size_t mid = (low + high) / 2;
		if (c < kWide[mid].first)
			high = mid;
		else if (c > kWide[mid].last)
			low = mid + 1;
		else
			return 2;
	}
	return 1;
}

// At least one line, since the cursor's line counts as one, and at least 8 columns, so that a wide
// character fits on a fresh line after Put has wrapped.
TerminalText::TerminalText(size_t max_lines, size_t max_bytes, int32_t max_columns)
	:
	max_lines_(std::max<size_t>(max_lines, 1)),
	max_bytes_(max_bytes),
	max_columns_(std::max<int32_t>(max_columns, 8))
{
}

void TerminalText::Feed(const char* bytes, size_t length)
{
	for (size_t i = 0; i < length; i++)
		Byte(static_cast<unsigned char>(bytes[i]));
}

void TerminalText::Flush()
{
	if (need_ > 0) {
		need_ = 0;
		Decoded(0xFFFD);
	}
	// The cursor's line is not ended here: anything fed later goes on in it.
	state_ = kGround;
	sequence_.clear();
	attr_ = kPlain;
}

void TerminalText::Byte(unsigned char b)
{
	// CAN and SUB end any sequence; ESC starts a new one (ending a string with ST).
	switch (state_) {
		case kGround:
			GroundByte(b);
			return;
		case kEscape:
			if (b == '[') {
				state_ = kCsi;
				sequence_.clear();
				sequence_overflow_ = false;
			} else if (b == ']') {
				state_ = kOsc;
				sequence_.clear();
				sequence_overflow_ = false;
			} else if (b == 'P' || b == 'X' || b == '^' || b == '_') {
				// DCS, SOS, PM and APC strings: their content is thrown away up to the terminator.
				state_ = kString;
				sequence_.clear();
			} else if (b >= 0x20 && b <= 0x2F) {
				state_ = kEscapeIntermediate;
			} else if (b >= 0x30 && b <= 0x7E) {
				state_ = kGround;  // a two-byte sequence (ESC 7, ESC =, ESC c...): dropped
			} else if (b == 0x1B) {
				// another escape: starts again
			} else if (b == 0x18 || b == 0x1A) {
				state_ = kGround;
			} else if (b < 0x20) {
				// state_ stays as it is, so the sequence goes on afterwards: ESC, line feed, [
				// ends the line and still opens a CSI.
				Control(b);
			} else {
				state_ = kGround;
				GroundByte(b);
			}
			return;
		case kEscapeIntermediate:
			if (b >= 0x20 && b <= 0x2F)
				return;
			// The final byte of a longer escape, as the B in ESC ( B; the whole is dropped.
			if (b >= 0x30 && b <= 0x7E) {
				state_ = kGround;
			} else {
				SequenceInterrupted(b);
			}
			return;
		case kCsi:
			if (b >= 0x20 && b <= 0x3F) {
				// Past the limit the bytes are still read up to the final one, so that they don't
				// show as text, but the sequence is then dropped whole rather than acted on with
				// half its parameters.
				if (sequence_.size() < kLongestSequence)
					sequence_ += static_cast<char>(b);
				else
					sequence_overflow_ = true;
			} else if (b >= 0x40 && b <= 0x7E) {
				state_ = kGround;
				if (!sequence_overflow_)
					Csi(b);
			} else {
				SequenceInterrupted(b);
			}
			return;
		case kOsc:
			if (b == 0x07) {
				state_ = kGround;
				Osc();
			} else if (b == 0x1B) {
				state_ = kOscEscape;
			} else if (b == 0x18 || b == 0x1A) {
				// Cancelled: Osc is not called, so a mark sequence cut off here has no effect.
				state_ = kGround;
			} else if (sequence_.size() < kLongestString) {
				sequence_ += static_cast<char>(b);
			} else {
				// Never ended: give up on it rather than swallow all that follows.
				state_ = kGround;
			}
			return;
		case kOscEscape:
			if (b == '\\') {
				state_ = kGround;
				Osc();
			} else {
				// The ESC did not end the string but starts a new sequence, so b is read again as
				// the byte after it. This recurses one level only, as the kEscape case doesn't
				// call Byte.
				state_ = kEscape;
				Byte(b);
			}
			return;
		case kString:
			if (b == 0x1B)
				state_ = kStringEscape;
			else if (b == 0x18 || b == 0x1A)
				state_ = kGround;
			else if (sequence_.size() < kLongestString)
				sequence_ += '.';  // only counted
			else
				state_ = kGround;
			return;
		case kStringEscape:
			if (b == '\\') {
				state_ = kGround;
			} else {
				state_ = kEscape;
				Byte(b);
			}
			return;
	}
}

void TerminalText::GroundByte(unsigned char b)
{
	if (need_ > 0) {
		if (b >= lower_ && b <= upper_) {
			code_ = (code_ << 6) | (b & 0x3F);
			// Narrowed bounds hold for the second byte only; the later ones may be anything from
			// 80 to BF.
			lower_ = 0x80;
			upper_ = 0xBF;
			if (--need_ == 0)
				Decoded(code_);
			return;
		}
		// The sequence ends here, incomplete: one mark for it, then this byte afresh.
		need_ = 0;
		lower_ = 0x80;
		upper_ = 0xBF;
		// E2 82 41 comes out as one mark and then "A": 41 is out of bounds while one byte is still
		// needed.
		Decoded(0xFFFD);
	}
	if (b < 0x80) {
		if (b == 0x1B)
			state_ = kEscape;
		else if (b < 0x20 || b == 0x7F)
			Control(b);
		else
			Put(b);
		return;
	}
	// C0 and C1 could only begin overlong forms, so they go to the last branch, along with stray
	// continuation bytes and F5 and above, and give one mark each.
	if (b >= 0xC2 && b <= 0xDF) {
		need_ = 1;
		code_ = b & 0x1F;
	} else if (b >= 0xE0 && b <= 0xEF) {
		need_ = 2;
		code_ = b & 0x0F;
		if (b == 0xE0)
			lower_ = 0xA0;  // no overlong forms
		else if (b == 0xED)
			upper_ = 0x9F;  // no surrogates
	} else if (b >= 0xF0 && b <= 0xF4) {
		need_ = 3;
		code_ = b & 0x07;
		// After F0, a second byte below 90 would spell a code under U+10000, which has a shorter
		// form.
		if (b == 0xF0)
			lower_ = 0x90;
		else if (b == 0xF4)
			upper_ = 0x8F;  // nothing past U+10FFFF
	} else {
		Decoded(0xFFFD);
	}
}

void TerminalText::Decoded(char32_t c)
{
	// C1 controls show nothing, as the other controls.
	if (c >= 0x80 && c < 0xA0)
		return;
	Put(c);
}

// A byte that is no part of the escape or control sequence under way: an escape starts
// another, CAN and SUB cancel it, other control characters act within it, and text ends
// it and shows. DEL is ignored.
void TerminalText::SequenceInterrupted(unsigned char b)
{
	if (b == 0x1B) {
		state_ = kEscape;
	} else if (b == 0x18 || b == 0x1A) {
		state_ = kGround;
	} else if (b < 0x20) {
		Control(b);
	} else if (b >= 0x80) {
		state_ = kGround;
		GroundByte(b);
	}
}

void TerminalText::Control(unsigned char b)
{
	switch (b) {
		case '\n':
		case 0x0B:
		case 0x0C:
			// Ending a line also sets the column to 0, so a line feed needs no carriage return
			// with it.
			EndLine(false);
			break;
		case '\r':
			// Only the column moves; the cells stay until they are overwritten. "100%", a carriage
			// return and "5" show "500%".
			column_ = 0;
			Touch();
			break;
		case '\b':
			if (column_ > 0)
				column_--;
			Touch();
			break;
		case '\t':
			// From column 3 to 8, from 8 to 16. No cells are written: Put fills the gap with
			// blanks if a character follows.
			column_ = std::min(max_columns_ - 1, (column_ / 8 + 1) * 8);
			Touch();
			break;
		default:
			break;
	}
}

void TerminalText::Put(char32_t c)
{
	int width = CharWidth(c);
	// Wraps when the next character comes, not when the line fills up, so a line feed right after
	// a full line makes no empty one. With 80 columns, a wide character at column 79 moves to the
	// next line whole.
	if (column_ + width > max_columns_)
		EndLine(true);
	// Must be read after the wrap above, which sets column_ to 0.
	size_t at = static_cast<size_t>(column_);
	if (cells_.size() < at + width)
		cells_.resize(at + width, Cell{0, kPlain});
	// Half of a wide character left behind by an overwrite becomes a blank.
	if (cells_[at].ch == kWideTail && at > 0)
		cells_[at - 1] = Cell{0, kPlain};
	// Writing over the left half of a wide character leaves its right half at after. LineAt skips
	// such tails, so if it stayed, the text behind it would move one column to the left.
	size_t after = at + width;
	if (after < cells_.size() && cells_[after].ch == kWideTail)
		cells_[after] = Cell{0, kPlain};
	cells_[at] = Cell{c, attr_};
	if (width == 2)
		cells_[at + 1] = Cell{kWideTail, attr_};
	column_ += width;
	Touch();
}

// The Line itself is counted too, so that empty lines also use up the byte limit.
size_t TerminalText::Cost(const Line& line)
{
	return sizeof(Line) + line.text.size() + line.runs.size() * sizeof(Run);
}

// Ends the cursor's line and opens the next; continued describes the new line, not the one ended.
// EndLine() without an argument is another method, which gives the number after the last line.
void TerminalText::EndLine(bool continued)
{
	LineAt(CursorLine());  // brings cursor_line_ up to date
	lines_.push_back(std::move(cursor_line_));
	kept_bytes_ += Cost(lines_.back());
	// The old value was moved from, so a fresh Line takes its place.
	cursor_line_ = Line();
	cells_.clear();
	column_ = 0;
	cursor_continued_ = continued;
	Touch();
	Trim();
}

void TerminalText::AppendNote(const std::string& utf8)
{
	// An untouched cursor line is not ended: the note takes its number and the cursor's line moves
	// one further. After a tab there may be a column but no cells, hence both tests.
	if (!cells_.empty() || column_ > 0)
		EndLine(false);
	Line note;
	note.text = utf8;
	note.runs.push_back(Run{0, kPlain | kNote});
	note.columns = ColumnAtByte(note, note.text.size());
	lines_.push_back(std::move(note));
	kept_bytes_ += Cost(lines_.back());
	cursor_continued_ = false;
	Touch();
	Trim();
}

void TerminalText::Trim()
{
	// The 1 is the cursor's line, which is never dropped; its bytes are not in kept_bytes_. With
	// max_lines_ 1 no ended line is kept.
	while (!lines_.empty() && (lines_.size() + 1 > max_lines_ || kept_bytes_ > max_bytes_)) {
		// Taken off before pop_front, while the line still exists; the cost must equal what was
		// added for it.
		kept_bytes_ -= Cost(lines_.front());
		lines_.pop_front();
		first_++;
	}
	scanned_ = std::max(scanned_, first_);
}

void TerminalText::Clear()
{
	// Must come before lines_ is emptied, as EndLine() counts them. With first_ 0 and five ended
	// lines it gives 6, so the numbers 0 to 5 are never used again and anything still holding one
	// can tell that its line is gone.
	first_ = EndLine();
	lines_.clear();
	kept_bytes_ = 0;
	cells_.clear();
	column_ = 0;
	cursor_continued_ = false;
	scanned_ = first_;
	Touch();
}

const TerminalText::Line& TerminalText::LineAt(int64_t number) const
{
	// A number below first_ is not caught here; the caller has to check it.
	if (number < CursorLine())
		return lines_[static_cast<size_t>(number - first_)];
	// The cursor's line is rebuilt from its cells only after a change, so repeated calls while
	// drawing cost little.
	if (cursor_dirty_) {
		Line& line = cursor_line_;
		line.text.clear();
		line.runs.clear();
		line.link_start = line.link_end = -1;
		line.continued = cursor_continued_;
		// Blanks at the end that show nothing are not kept.
		size_t end = cells_.size();
		while (end > 0 && (cells_[end - 1].ch == 0 || cells_[end - 1].ch == U' ')
			&& Background(cells_[end - 1].attr) == kDefaultColour
			&& (cells_[end - 1].attr & (kInverse | kUnderline)) == 0)
			end--;
		for (size_t i = 0; i < end; i++) {
			const Cell& cell = cells_[i];
			// The left half has already given the whole character.
			if (cell.ch == kWideTail)
				continue;
			if (line.runs.empty() || line.runs.back().attr != cell.attr)
				line.runs.push_back(Run{static_cast<uint32_t>(line.text.size()), cell.attr});
			AppendUtf8(&line.text, cell.ch == 0 ? U' ' : cell.ch);
		}
		// Counts cells, tails included: "a" and a wide character make 3 columns.
		line.columns = static_cast<int32_t>(end);
		cursor_dirty_ = false;
	}
	return cursor_line_;
}

void TerminalText::TakeEndedLines(int64_t* first, int64_t* end)
{
	*first = std::max(scanned_, first_);
	*end = CursorLine();
	// Each line is handed out once; a second call with nothing new gives an empty range.
	scanned_ = *end;
}

void TerminalText::SetLink(int64_t number, size_t start, size_t end, int64_t value)
{
	// The line may have been trimmed since the caller took it. The cursor's line is refused as
	// well, as its text can still change.
	if (number < first_ || number >= CursorLine())
		return;
	Line& line = lines_[static_cast<size_t>(number - first_)];
	end = std::min(end, line.text.size());
	if (start >= end)
		return;
	// Kept as columns, not bytes. A line holds one link, so a second call replaces the first.
	line.link_start = ColumnAtByte(line, start);
	line.link_end = ColumnAtByte(line, end);
	line.link_value = value;
	Touch();
}

size_t TerminalText::ByteAtColumn(const Line& line, int32_t column)
{
	size_t at = 0;
	int32_t col = 0;
	while (at < line.text.size()) {
		size_t here = at;
		int width = CharWidth(TerminalText::NextChar(line.text, &at));
		// A column in the right half of a wide character gives the start of that character: with
		// "a" and a wide one, columns 1 and 2 both give byte 1.
		if (col + width > column)
			return here;
		col += width;
	}
	return line.text.size();
}

// A byte inside a character counts that character whole, so a link's end rounds up.
int32_t TerminalText::ColumnAtByte(const Line& line, size_t byte)
{
	size_t at = 0;
	int32_t col = 0;
	while (at < line.text.size() && at < byte)
		col += CharWidth(TerminalText::NextChar(line.text, &at));
	return col;
}

std::string TerminalText::TextOf(int64_t from_line, int32_t from_column, int64_t to_line,
	int32_t to_column) const
{
	std::string out;
	// When the start has been trimmed away, the text begins with the oldest line kept.
	if (from_line < first_) {
		from_line = first_;
		from_column = 0;
	}
	if (to_line >= EndLine()) {
		to_line = EndLine() - 1;
		to_column = INT32_MAX;
	}
	for (int64_t n = from_line; n <= to_line; n++) {
		const Line& line = LineAt(n);
		if (n > from_line && !line.continued)
			out += '\n';
		// On a single line both columns apply; if they are equal or reversed, nothing is added.
		size_t start = n == from_line ? ByteAtColumn(line, from_column) : 0;
		size_t end = n == to_line ? ByteAtColumn(line, to_column) : line.text.size();
		if (end > start)
			out.append(line.text, start, end - start);
	}
	return out;
}

void TerminalText::Csi(unsigned char final)
{
	if (!sequence_.empty() && (sequence_[0] < '0' || sequence_[0] > ';'))
		return;  // a private form (CSI ? 25 l and the like)
	for (char c : sequence_) {
		if (c >= 0x20 && c <= 0x2F)
			return;  // with intermediates: none of the ones acted on
	}
	// Reads up to the first separator; a missing number gives 0, which the moves below treat as 1.
	int first = atoi(sequence_.c_str());
	switch (final) {
		case 'm':
			Sgr();
			break;
		case 'K': {
			size_t at = static_cast<size_t>(column_);
			if (first == 0) {
				if (at < cells_.size()) {
					// The cut falls inside a wide character, so its left half becomes a blank.
					if (at > 0 && cells_[at].ch == kWideTail)
						cells_[at - 1] = Cell{0, kPlain};
					cells_.resize(at);
				}
			} else if (first == 1) {
				for (size_t i = 0; i <= at && i < cells_.size(); i++)
					cells_[i] = Cell{0, kPlain};
				if (at + 1 < cells_.size() && cells_[at + 1].ch == kWideTail)
					cells_[at + 1] = Cell{0, kPlain};
			} else if (first == 2) {
				// column_ stays where it was: text written next at column 5 gets five blanks
				// before it.
				cells_.clear();
			}
			Touch();
			break;
		}
		case 'G':
			// Columns count from 1 in the sequence and from 0 here: CSI 5 G goes to column 4.
			column_ = std::min(max_columns_ - 1, std::max(1, first) - 1);
			Touch();
			break;
		case 'C':
			column_ = std::min(max_columns_ - 1, column_ + std::max(1, first));
			Touch();
			break;
		case 'D':
			column_ = std::max(0, column_ - std::max(1, first));
			Touch();
			break;
		default:
			break;
	}
}

void TerminalText::Sgr()
{
	std::vector<int> params;
	// Starts with one 0, so that a bare CSI m resets; an empty parameter, as in "1;;4", is also 0.
	params.push_back(0);
	for (char c : sequence_) {
		if (c == ';' || c == ':') {
			params.push_back(0);
		} else if (c >= '0' && c <= '9') {
			int& p = params.back();
			// Stops at six digits, so a long run of them can't overflow.
			if (p < 100000)
				p = p * 10 + (c - '0');
		}
	}
	Attr flags = attr_ & kFlags;
	uint32_t fg = Foreground(attr_), bg = Background(attr_);
	for (size_t i = 0; i < params.size(); i++) {
		int p = params[i];
		if (p == 0) {
			fg = bg = kDefaultColour;
			// The mark belongs to the OSC sequence, so a colour reset inside marked text must
			// leave it on.
			flags &= kMarked;
		} else if (p == 1) {
			flags |= kBold;
		} else if (p == 22) {
			flags &= ~kBold;
		} else if (p == 4 || p == 21) {
			flags |= kUnderline;
		} else if (p == 24) {
			flags &= ~kUnderline;
		} else if (p == 7) {
			flags |= kInverse;
		} else if (p == 27) {
			flags &= ~kInverse;
		} else if (p >= 30 && p <= 37) {
			fg = static_cast<uint32_t>(p - 30);
		} else if (p == 39) {
			fg = kDefaultColour;
		} else if (p >= 40 && p <= 47) {
			bg = static_cast<uint32_t>(p - 40);
		} else if (p == 49) {
			bg = kDefaultColour;
		} else if (p >= 90 && p <= 97) {
			fg = static_cast<uint32_t>(p - 90 + 8);
		} else if (p >= 100 && p <= 107) {
			bg = static_cast<uint32_t>(p - 100 + 8);
		} else if (p == 38 || p == 48) {
			uint32_t colour = kDefaultColour;
			if (i + 2 < params.size() && params[i + 1] == 5) {
				// 38;5;208 sets colour 208. The skip below keeps 5 and 208 from being read as
				// codes of their own.
				colour = static_cast<uint32_t>(std::min(params[i + 2], 255));
				i += 2;
			} else if (i + 4 < params.size() && params[i + 1] == 2) {
				colour = NearestColour(std::min(params[i + 2], 255), std::min(params[i + 3], 255),
					std::min(params[i + 4], 255));
				i += 4;
			} else {
				// Leaves the loop only: what the earlier parameters set is still stored below.
				break;  // a form not understood: the rest means nothing
			}
			(p == 38 ? fg : bg) = colour;
		}
	}
	attr_ = MakeAttr(fg, bg, flags);
}

void TerminalText::Osc()
{
	if (mark_code_ < 0)
		return;
	size_t semicolon = sequence_.find(';');
	// The text before the semicolon must equal the code exactly: with code 7, "7;1" marks and
	// "07;1" does nothing. Values other than 1 and 0 change nothing.
	if (semicolon == std::string::npos || sequence_.compare(0, semicolon,
			std::to_string(mark_code_)) != 0)
		return;
	std::string value = sequence_.substr(semicolon + 1);
	if (value == "1")
		attr_ |= kMarked;
	else if (value == "0")
		attr_ &= ~kMarked;
}
