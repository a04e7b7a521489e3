// The terminal-output model without a display: what lines come of a program's bytes,
// whatever the cuts between reads, with Python as the oracle for UTF-8 and widths.
#include "TerminalText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Attr = TerminalText::Attr;

// Line numbers count from the start of the output and are not reused when old lines are dropped,
// so the walk runs from FirstLine() to EndLine() and not from zero. The cursor's line is included
// even when it is empty.
Lines Texts(const TerminalText& t)
{
	Lines out;
	for (int64_t n = t.FirstLine(); n < t.EndLine(); n++)
		out.push_back(t.LineAt(n).text);
	return out;
}

// Every line with its runs, for comparing two models.
std::string Dump(const TerminalText& t)
{
	std::string out;
	for (int64_t n = t.FirstLine(); n < t.EndLine(); n++) {
		const TerminalText::Line& line = t.LineAt(n);
		// The number is part of the dump, and "+" marks a line that continues the one above, so
		// two models with equal text but different wrapping or numbering still compare unequal.
		out += std::to_string(n) + (line.continued ? "+" : ":") + line.text + "|";
		for (const TerminalText::Run& run : line.runs)
			out += std::to_string(run.byte) + "=" + std::to_string(run.attr) + ",";
		out += "\n";
	}
	// The cursor's column is compared too: blanks or moves at the end of a line may leave no trace
	// in its text.
	return out + "cursor " + std::to_string(t.CursorColumn());
}

// The look of the character that starts at `byte` of line `n`.
Attr AttrAt(const TerminalText& t, int64_t n, size_t byte)
{
	const TerminalText::Line& line = t.LineAt(n);
	// Runs are taken in order of their first byte, and a run holds until the next one starts, so
	// the last run at or before `byte` wins. Text ahead of the first run is plain.
	Attr attr = TerminalText::kPlain;
	for (const TerminalText::Run& run : line.runs) {
		if (run.byte <= byte)
			attr = run.attr;
	}
	return attr;
}

struct ShowCase {
	const char* name;
	std::string bytes;
	Lines lines;  // the cursor's line last
};

// Shared by the test of what is shown and the test of cuts between reads, so a case added here is
// checked by both.
const std::vector<ShowCase>& ShowCases()
{
	// Some literals are split, as in "\x07" "b", because a hex escape would otherwise take the
	// following hex digit as its own. An erase leaves the cursor where it was: after "abcdef" and
	// the 2K sequence, "xy" lands at column 6 behind six blanks. "column moves" counts columns
	// from 1 in the sequence: z goes to column 0, the cursor steps from 1 to 3 for q, and 10G puts
	// w at index 9. Plain blanks at the end of a line go, but blanks with a background stay.
	static const std::vector<ShowCase> cases = {
		{"lines", "hello\r\nworld", {"hello", "world"}},
		{"bare line feed", "a\nb\n", {"a", "b", ""}},
		{"progress bar", "10%\r20%\r100%\n", {"100%", ""}},
		{"overwrite part", "abcdef\rXY\n", {"XYcdef", ""}},
		{"backspace", "abc\b\bX", {"aXc"}},
		{"backspace at start", "\b\bab", {"ab"}},
		{"echoed erase", "ab\b \b", {"a"}},
		{"blanks at the end", "ab   \ncd\x1b[41m  \x1b[0m", {"ab", "cd  "}},
		{"tab", "a\tb\tc", {"a       b       c"}},
		{"colour dropped from text", "\x1b[1;31mred\x1b[0m plain", {"red plain"}},
		{"screen control dropped", "\x1b[2J\x1b[H\x1b[?25l\x1b[3;4Hx\x1b[?1049h", {"x"}},
		{"title dropped", "\x1b]0;a title\x07x\x1b]2;t\x1b\\y", {"xy"}},
		{"hyperlink dropped", "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", {"link"}},
		{"device string dropped", "\x1bPq#0;2;0;0;0\x1b\\z\x1b_apc\x1b\\", {"z"}},
		{"charset dropped", "\x1b(Bok\x1b" "7\x1b" "8", {"ok"}},
		{"cancelled sequence", "\x1b[31\x18x\x1b]0;t\x1ay", {"xy"}},
		{"escape restarts", "\x1b[1\x1b[32mgo", {"go"}},
		{"bell and others", "a\x07" "b\x01\x7f" "c", {"abc"}},
		{"erase to end", "abcdef\r\x1b[Kxy", {"xy"}},
		{"erase to start", "abcdef\x1b[3D\x1b[1K", {"    ef"}},
		{"erase line", "abcdef\x1b[2Kxy", {"      xy"}},
		{"column moves", "abc\x1b[1Gz\x1b[2Cq\x1b[10Gw", {"zbcq     w"}},
		{"wide characters", "\xe4\xbd\xa0\xe5\xa5\xbd!", {"\xe4\xbd\xa0\xe5\xa5\xbd!"}},
		{"half a wide one overwritten", "\xe4\xbd\xa0" "b\rx", {"x b"}},
		{"C1 control shows nothing", "a\xc2\x9b" "31mb", {"a31mb"}},
		{"form feed", "a\fb", {"a", "b"}},
	};
	return cases;
}

TEST(TerminalTextTest, ShowsWhatATerminalShows)
{
	for (const ShowCase& c : ShowCases()) {
		TerminalText t;
		// No Flush() here: the cursor's line has to be readable while output may still come.
		t.Feed(c.bytes.data(), c.bytes.size());
		EXPECT_EQ(Texts(t), c.lines) << c.name;
	}
}

TEST(TerminalTextTest, CutsBetweenReadsChangeNothing)
{
	std::mt19937 random(5);
	std::vector<std::string> inputs;
	for (const ShowCase& c : ShowCases())
		inputs.push_back(c.bytes);
	// This input ends in the first two bytes of a three-byte character, so both models still hold
	// an unfinished sequence that Flush() has to settle the same way.
	inputs.push_back("\x1b]5379;1\x07" "err \xe2\x9c\x93\n\x1b]5379;0\x07out \xf0\x9f\x98\x80 \xff\xe2\x82");
	inputs.push_back("\x1b[38;5;196mX\x1b[48;2;10;200;30mY\x1b[0m\xe2\x82\xac\r\n");
	for (const std::string& bytes : inputs) {
		TerminalText whole;
		whole.SetMarkCode(5379);
		whole.Feed(bytes.data(), bytes.size());
		whole.Flush();
		for (int round = 0; round < 20; round++) {
			TerminalText pieces;
			pieces.SetMarkCode(5379);
			size_t at = 0;
			while (at < bytes.size()) {
				// Round 0 feeds single bytes, which cuts every escape sequence and every
				// multi-byte character at each possible place; later rounds take 1 to 4 bytes at a
				// time.
				size_t n = round == 0 ? 1 : 1 + random() % 4;
				n = std::min(n, bytes.size() - at);
				pieces.Feed(bytes.data() + at, n);
				at += n;
			}
			pieces.Flush();
			ASSERT_EQ(Dump(pieces), Dump(whole)) << "round " << round << " of [" << bytes << "]";
		}
	}
}

// What Python makes of each input with bytes.decode("utf-8", "replace").
std::vector<std::string> PythonDecodes(const std::vector<std::string>& inputs)
{
	char path[] = "/tmp/scrivlet-utf8-XXXXXX";
	int fd = mkstemp(path);
	FILE* file = fdopen(fd, "wb");
	for (const std::string& input : inputs) {
		// Each input goes out as a 32-bit length in the machine's own byte order, which is what
		// struct's "I" reads back, followed by its bytes. The inputs need no separator and may
		// hold any byte.
		uint32_t n = static_cast<uint32_t>(input.size());
		fwrite(&n, sizeof n, 1, file);
		fwrite(input.data(), 1, input.size(), file);
	}
	fclose(file);
	// The script stands in single quotes for the shell, so the Python inside may use only double
	// quotes.
	std::string command = std::string("python3 -c '\n"
		"import sys, struct\n"
		"data = open(sys.argv[1], \"rb\").read()\n"
		"at = 0\n"
		"out = sys.stdout.buffer\n"
		"while at < len(data):\n"
		"    n = struct.unpack(\"I\", data[at:at + 4])[0]\n"
		"    text = data[at + 4:at + 4 + n].decode(\"utf-8\", \"replace\")\n"
		"    at += 4 + n\n"
		"    out.write(text.encode(\"utf-8\") + bytes([0]))\n"
		"' ") + path;
	FILE* pipe = popen(command.c_str(), "r");
	std::string all;
	char buffer[65536];
	size_t got;
	while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
		all.append(buffer, got);
	pclose(pipe);
	unlink(path);
	std::vector<std::string> out;
	size_t start = 0;
	// Python ends each text with a zero byte, so this split works only for inputs that hold no
	// zero byte themselves. Anything after the last zero is dropped.
	for (size_t i = 0; i < all.size(); i++) {
		if (all[i] == '\0') {
			out.push_back(all.substr(start, i - start));
			start = i + 1;
		}
	}
	return out;
}

TEST(TerminalTextTest, DecodesUtf8AsPythonReplacesIt)
{
	// Bytes that make up and break UTF-8 sequences of every length; no controls, so
	// each input is one line. C1 controls (U+0080 to U+009F) show nothing and are
	// taken out of Python's text before comparing.
	const unsigned char pool[] = {'a', 'Z', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
		0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
	std::mt19937 random(11);
	std::vector<std::string> inputs;
	for (int i = 0; i < 2000; i++) {
		std::string s;
		size_t length = 1 + random() % 10;
		for (size_t j = 0; j < length; j++)
			s += static_cast<char>(pool[random() % sizeof pool]);
		inputs.push_back(s);
	}
	std::vector<std::string> expected = PythonDecodes(inputs);
	// Also fails when python3 could not be run, since the output is then empty.
	ASSERT_EQ(expected.size(), inputs.size());
	for (size_t i = 0; i < inputs.size(); i++) {
		std::string want;
		for (size_t j = 0; j < expected[i].size(); j++) {
			// U+0080 to U+009F are encoded as C2 80 to C2 9F, so both bytes are skipped. C2 A0,
			// the no-break space, is text and stays.
			if (static_cast<unsigned char>(expected[i][j]) == 0xC2 && j + 1 < expected[i].size()
				&& static_cast<unsigned char>(expected[i][j + 1]) < 0xA0) {
				j++;
				continue;
			}
			want += expected[i][j];
		}
		TerminalText t;
		// The cut may fall at 0 or at the full size, which makes one of the two feeds empty.
		size_t cut = random() % (inputs[i].size() + 1);
		t.Feed(inputs[i].data(), cut);
		t.Feed(inputs[i].data() + cut, inputs[i].size() - cut);
		// Without this, an input ending inside a sequence would lack the replacement character
		// that Python puts there.
		t.Flush();
		ASSERT_EQ(t.LineAt(t.CursorLine()).text, want) << "input " << i;
	}
}

TEST(TerminalTextTest, WidthsAreThoseOfUnicodesEastAsianWidth)
{
	// Per code point from U+0000: "2" for what Python's unicodedata calls Wide or
	// Fullwidth, "1" for other assigned characters, "-" for unassigned ones.
	FILE* pipe = popen("python3 -c '\n"
		"import sys, unicodedata\n"
		"out = []\n"
		"for cp in range(0x110000):\n"
		"    c = chr(cp)\n"
		"    if unicodedata.category(c) == \"Cn\": out.append(\"-\")\n"
		"    elif unicodedata.east_asian_width(c) in \"WF\": out.append(\"2\")\n"
		"    else: out.append(\"1\")\n"
		"sys.stdout.write(\"\".join(out))\n"
		"'", "r");
	std::string widths;
	char buffer[65536];
	size_t got;
	while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
		widths.append(buffer, got);
	pclose(pipe);
	// One character per code point is what lets `widths` be indexed by code point below.
	ASSERT_EQ(widths.size(), 0x110000u);
	for (char32_t c = 0x20; c < 0x110000; c++) {
		// Combining marks are not skipped: they count as "1" here, so CharWidth has to give 1 for
		// U+0301.
		if (widths[c] == '-' || (c >= 0x7F && c < 0xA0))
			continue;
		ASSERT_EQ(TerminalText::CharWidth(c), widths[c] - '0') << std::hex << "U+" << c;
	}
}

struct LookCase {
	const char* sgr;  // the parameters of one SGR sequence, after plain text
	uint32_t fg;
	uint32_t bg;
	Attr flags;
};

TEST(TerminalTextTest, SgrSetsColoursAndStyles)
{
	const uint32_t D = TerminalText::kDefaultColour;
	// Bright colours follow the first eight: 94 is 8 + 4 = 12. Direct colours become palette
	// entries: 255,0,0 is 16 + 36 * 5 = 196 in the colour cube, and 128,128,128 is 232 + 12 = 244
	// in the grey ramp, whose steps are 8 + 10 * 12 = 128. An index of 300 is held to 255. A
	// direct colour takes exactly three values, so the 1 after 48;2;0;0;0 is bold, while an
	// unknown mode, as in 38;9, drops the rest of the sequence.
	const LookCase cases[] = {
		{"31", 1, D, 0},
		{"1;32", 2, D, TerminalText::kBold},
		{"1;22;33", 3, D, 0},
		{"94", 12, D, 0},
		{"41;37", 7, 1, 0},
		{"103", D, 11, 0},
		{"4;7", D, D, TerminalText::kUnderline | TerminalText::kInverse},
		{"4;24;7;27", D, D, 0},
		{"31;39", D, D, 0},
		{"42;49", D, D, 0},
		{"38;5;196", 196, D, 0},
		{"38:5:21", 21, D, 0},
		{"48;5;300", D, 255, 0},
		{"38;2;255;0;0", 196, D, 0},
		{"38;2;128;128;128", 244, D, 0},
		{"48;2;0;0;0;1", D, 16, TerminalText::kBold},
		{"", D, D, 0},
		{"31;0", D, D, 0},
		{"38;9;1;34", D, D, 0},
	};
	for (const LookCase& c : cases) {
		TerminalText t;
		std::string bytes = std::string("a\x1b[") + c.sgr + "mb";
		t.Feed(bytes.data(), bytes.size());
		// The "a" came before the sequence and must keep its plain look.
		Attr plain = AttrAt(t, 0, 0);
		Attr look = AttrAt(t, 0, 1);
		EXPECT_EQ(plain, TerminalText::kPlain) << c.sgr;
		EXPECT_EQ(TerminalText::Foreground(look), c.fg) << c.sgr;
		EXPECT_EQ(TerminalText::Background(look), c.bg) << c.sgr;
		EXPECT_EQ(look & TerminalText::kFlags, c.flags) << c.sgr;
	}
}

TEST(TerminalTextTest, MarkSequencesSetTextApartInOrder)
{
	TerminalText t;
	t.SetMarkCode(5379);
	std::string bytes = "out 1\n\x1b]5379;1\x07Trace\x1b[31mback\n\x1b]5379;0\x07out 2\n"
		"\x1b]5380;1\x07not ours\n";
	t.Feed(bytes.data(), bytes.size());
	// The sequence with code 5380 is not the one set, so it is dropped from the text like a title
	// and marks nothing.
	ASSERT_EQ(Texts(t), (Lines{"out 1", "Traceback", "out 2", "not ours", ""}));
	EXPECT_EQ(AttrAt(t, 0, 0) & TerminalText::kMarked, 0u);
	EXPECT_NE(AttrAt(t, 1, 0) & TerminalText::kMarked, 0u);
	// A colour of its own keeps the mark.
	EXPECT_NE(AttrAt(t, 1, 5) & TerminalText::kMarked, 0u);
	EXPECT_EQ(TerminalText::Foreground(AttrAt(t, 1, 5)), 1u);
	// Only the mark bit is tested, as the input never resets the red set inside the marked text.
	EXPECT_EQ(AttrAt(t, 2, 0) & TerminalText::kMarked, 0u);
	EXPECT_EQ(AttrAt(t, 3, 0) & TerminalText::kMarked, 0u);
	// The end of the output starts the next one plain.
	t.Feed("\x1b]5379;1\x07\x1b[1m", 13);
	// The mark and the bold are both still on at this point, and Flush() has to end both for "x"
	// to equal kPlain.
	t.Flush();
	t.Feed("x", 1);
	EXPECT_EQ(AttrAt(t, t.CursorLine(), 0), TerminalText::kPlain);
}

TEST(TerminalTextTest, KeepsTheLastLinesWithinItsBounds)
{
	struct BoundCase {
		size_t max_lines;
		size_t max_bytes;
		int32_t max_columns;
		std::string line;  // fed again and again
		int count;
	};
	// Each case runs into a different limit. The first feeds 5000 lines against 100; the second
	// feeds about 500,000 bytes against 65,536, long before its line limit; the third makes
	// 1,000,000 / 50 = 20,000 continued lines against 100.
	const BoundCase cases[] = {
		{100, 1 << 20, 80, "short line\n", 5000},
		{10000, 1 << 16, 4096, std::string(1000, 'x') + "\n", 500},
		// One endless line: it goes on in continued lines, as many as the bounds allow.
		{100, 1 << 20, 50, std::string(1000, 'y'), 1000},
	};
	for (const BoundCase& c : cases) {
		TerminalText t(c.max_lines, c.max_bytes, c.max_columns);
		for (int i = 0; i < c.count; i++)
			t.Feed(c.line.data(), c.line.size());
		EXPECT_LE(t.EndLine() - t.FirstLine(), static_cast<int64_t>(c.max_lines));
		EXPECT_LE(t.KeptBytes(), c.max_bytes);
		// Shows that lines really were dropped, without which the limits above would prove little.
		EXPECT_GT(t.FirstLine(), 0);
		for (int64_t n = t.FirstLine(); n < t.EndLine(); n++)
			ASSERT_LE(t.LineAt(n).columns, c.max_columns);
	}
	// The newest lines are the ones kept.
	TerminalText t(3);
	t.Feed("1\n2\n3\n4\n5", 9);
	EXPECT_EQ(Texts(t), (Lines{"3", "4", "5"}));
	// Five lines numbered 0 to 4 were made and three are kept, so the first kept one is still
	// number 2.
	EXPECT_EQ(t.FirstLine(), 2);
}

TEST(TerminalTextTest, TextOfColumnsJoinsContinuedLines)
{
	TerminalText t(100, 1 << 20, 8);
	// "abcdefghij" goes on in a continued line after 8 columns; the wide characters
	// take two columns each.
	std::string bytes = "abcdefghij\n\xe4\xbd\xa0\xe5\xa5\xbd" "xy\nlast";
	t.Feed(bytes.data(), bytes.size());
	ASSERT_EQ(Texts(t), (Lines{"abcdefgh", "ij", "\xe4\xbd\xa0\xe5\xa5\xbd" "xy", "last"}));
	EXPECT_TRUE(t.LineAt(1).continued);
	EXPECT_EQ(t.TextOf(0, 2, 1, 1), "cdefghi");
	EXPECT_EQ(t.TextOf(0, 0, 3, 2), "abcdefghij\n\xe4\xbd\xa0\xe5\xa5\xbd" "xy\nla");
	// A column inside a wide character starts at that character.
	EXPECT_EQ(t.TextOf(2, 1, 2, 5), "\xe4\xbd\xa0\xe5\xa5\xbd" "x");
	EXPECT_EQ(t.TextOf(2, 2, 2, 4), "\xe5\xa5\xbd");
	EXPECT_EQ(TerminalText::ColumnAtByte(t.LineAt(2), 6), 4);
	EXPECT_EQ(TerminalText::ByteAtColumn(t.LineAt(2), 4), 6u);
	// Column 3 is the second half of the second wide character, which starts at byte 3.
	EXPECT_EQ(TerminalText::ByteAtColumn(t.LineAt(2), 3), 3u);
	EXPECT_EQ(t.TextOf(-5, 0, 99, 0), "abcdefghij\n\xe4\xbd\xa0\xe5\xa5\xbd" "xy\nlast");
}

TEST(TerminalTextTest, EndedLinesAreHandedOverOnceAndTakeLinks)
{
	TerminalText t;
	t.Feed("one\ntwo\nthr", 11);
	int64_t first, end;
	t.TakeEndedLines(&first, &end);
	EXPECT_EQ(first, 0);
	// `end` is one past the last ended line; "thr" is still being written and is not handed over.
	EXPECT_EQ(end, 2);
	t.TakeEndedLines(&first, &end);
	EXPECT_EQ(first, end);
	t.Feed("ee\n", 3);
	t.TakeEndedLines(&first, &end);
	EXPECT_EQ(first, 2);
	EXPECT_EQ(end, 3);
	t.SetLink(2, 1, 4, 42);
	EXPECT_TRUE(t.LineAt(2).HasLink());
	EXPECT_EQ(t.LineAt(2).link_start, 1);
	EXPECT_EQ(t.LineAt(2).link_end, 4);
	EXPECT_EQ(t.LineAt(2).link_value, 42);
	// The cursor's line takes none yet.
	t.SetLink(t.CursorLine(), 0, 1, 7);
	EXPECT_FALSE(t.LineAt(t.CursorLine()).HasLink());
}

TEST(TerminalTextTest, NotesAndClearing)
{
	TerminalText t;
	t.Feed("half", 4);
	t.AppendNote("Exit status 1");
	t.AppendNote("again");
	// The first note ends the unfinished "half" and starts on a line of its own; the second finds
	// the cursor on an empty line and adds no blank one.
	ASSERT_EQ(Texts(t), (Lines{"half", "Exit status 1", "again", ""}));
	EXPECT_NE(AttrAt(t, 1, 0) & TerminalText::kNote, 0u);
	int64_t end = t.EndLine();
	t.Clear();
	EXPECT_EQ(Texts(t), Lines{""});
	// Numbering goes on after Clear(), so a line number held from before cannot come to mean a new
	// line.
	EXPECT_EQ(t.FirstLine(), end);
	EXPECT_EQ(t.KeptBytes(), 0u);
	t.Feed("after\n", 6);
	EXPECT_EQ(Texts(t), (Lines{"after", ""}));
}

}  // namespace
