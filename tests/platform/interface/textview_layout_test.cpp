// BTextView's layout in a shown window: the line index through every kind of edit, the
// caret's line, word wrap and its rows, the gutter, sideways scrolling, and what an edit
// watcher is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include <AppDefs.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <TextView.h>
#include <ToolkitGlue.h>
#include <Window.h>

#include "GuiTest.h"
#include "TextDisplay.h"
#include "TextViewFixture.h"

TEST(TextView, CurrentLineCountsLineFeedsWhateverWrapShows)
{
	Fixture<> f;
	std::string text;
	for (int i = 0; i < 30; i++)
		text += "word ";
	text += "\nsecond\n\nfourth";
	f.Locked([&](BTextView* v) {
		v->SetWordWrap(true);
		v->SetTextRect(BRect(5, 0, 120, 200));
		v->SetText(text.c_str());
		return 0;
	});
	// The first line shows as several.
	ASSERT_GT(f.DisplayLines(), 4 + 2);
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->CountLines(); }), 4);
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->CurrentLine(); }), 0);
	f.Key("\x1f");  // down one shown line, still in the first line of text
	EXPECT_GT(f.Selection().first, 0);
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->CurrentLine(); }), 0);
	struct Case {
		int32 caret;
		int32 line;
	} cases[] = {
		{149, 0},
		{150, 0},
		{151, 1},
		{157, 1},
		{158, 2},
		{159, 3},
		{static_cast<int32>(text.size()), 3},
	};
	for (const Case& c : cases) {
		f.Locked([&](BTextView* v) { v->Select(c.caret, c.caret); return 0; });
		EXPECT_EQ(f.Locked([](BTextView* v) { return v->CurrentLine(); }), c.line)
			<< "caret " << c.caret;
	}
	f.Locked([](BTextView* v) { v->GoToLine(2); return 0; });
	EXPECT_EQ(f.Selection(), Range(158, 158));
	f.Locked([](BTextView* v) { v->GoToLine(99); return 0; });
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->CurrentLine(); }), 3);
}

TEST(TextView, WordWrapFollowsTheTextRectWidth)
{
	Fixture<> f;
	std::string text;
	for (int i = 0; i < 40; i++)
		text += "lorem ";
	text += "\nshort";
	f.Locked([&](BTextView* v) {
		v->SetWordWrap(true);
		v->SetText(text.c_str());
		return 0;
	});
	int wide = f.DisplayLines();
	EXPECT_GT(wide, 2);
	f.Locked([](BTextView* v) { v->SetTextRect(BRect(5, 0, 100, 200)); return 0; });
	int narrow = f.DisplayLines();
	EXPECT_GT(narrow, wide);
	f.Locked([](BTextView* v) { v->SetWordWrap(false); return 0; });
	EXPECT_EQ(f.DisplayLines(), 2);
	EXPECT_FALSE(f.Locked([](BTextView* v) { return v->DoesWordWrap(); }));
	f.Locked([](BTextView* v) {
		v->SetWordWrap(true);
		v->SetTextRect(kTextRect);
		return 0;
	});
	EXPECT_EQ(f.DisplayLines(), wide);
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->TextRect(); }), kTextRect);
}

// The line index follows every kind of edit: typing, deleting across lines, pasting
// several lines, undo and redo.
TEST(TextView, LinesFollowEveryEdit)
{
	Fixture<> f("textview test", "zero\none\ntwo\nthree");
	struct Step {
		std::function<void(Fixture<>&)> edit;
		const char* text;
		int32 lines;
	} steps[] = {
		{[](Fixture<>& x) { x.Locked([](BTextView* v) { v->Select(4, 4); return 0; }); x.Key("\n"); },
			"zero\n\none\ntwo\nthree", 5},
		{[](Fixture<>& x) { x.Locked([](BTextView* v) { v->Delete(2, 11); return 0; }); },
			"zewo\nthree", 2},
		{[](Fixture<>& x) { x.Locked([](BTextView* v) { v->Select(3, 3); v->Insert("a\nb\nc\n"); return 0; }); },
			"zewa\nb\nc\no\nthree", 5},
		{[](Fixture<>& x) { x.Command(B_UNDO); }, "zewo\nthree", 2},
		{[](Fixture<>& x) { x.Command(B_UNDO); }, "zero\n\none\ntwo\nthree", 5},
		{[](Fixture<>& x) { x.Command(B_REDO); }, "zewo\nthree", 2},
		{[](Fixture<>& x) { x.Locked([](BTextView* v) { v->SelectAll(); v->Delete(); return 0; }); },
			"", 1},
		{[](Fixture<>& x) { x.Keys("\n\n"); }, "\n\n", 3},
	};
	for (const Step& s : steps) {
		s.edit(f);
		std::string text = f.Text();
		ASSERT_EQ(text, s.text);
		EXPECT_EQ(f.Locked([](BTextView* v) { return v->CountLines(); }), s.lines) << s.text;
		// Every offset is on the line its line feeds say, and GoToLine finds each start.
		int32 line = 0;
		for (int32 i = 0; i <= static_cast<int32>(text.size()); i++) {
			int32 got = f.Locked([&](BTextView* v) { v->Select(i, i); return v->CurrentLine(); });
			ASSERT_EQ(got, line) << s.text << " offset " << i;
			if (i < static_cast<int32>(text.size()) && text[i] == '\n')
				line++;
		}
		size_t start = 0;
		for (int32 l = 0; l < s.lines; l++) {
			EXPECT_EQ(f.Locked([&](BTextView* v) { v->GoToLine(l); return f.Selection().first; }),
				static_cast<int32>(start)) << s.text << " line " << l;
			start = text.find('\n', start) + 1;
		}
	}
}

// Rows break after the last blank that fits, and no character passes the text rect.
TEST(TextView, WrappedRowsStayInsideTheTextRect)
{
	Fixture<> f;
	std::string text;
	for (int i = 0; i < 12; i++)
		text += "word" + std::to_string(i) + " ";
	text += "\n" + std::string(80, 'x') + "\nend";
	const BRect rect(5, 0, 150, 200);
	f.Locked([&](BTextView* v) {
		v->SetFontAndColor(be_fixed_font, B_FONT_ALL);
		v->SetTextRect(rect);
		v->SetText(text.c_str());
		return 0;
	});
	float height = 0;
	float glyph = f.Locked([&](BTextView* v) {
		return v->PointAt(1, &height).x - v->PointAt(0).x;
	});
	ASSERT_GT(glyph, 0);
	float last_y = -1;
	int rows = 0;
	for (int32 i = 0; i < static_cast<int32>(text.size()); i++) {
		if (text[i] == '\n')
			continue;
		BPoint p = f.Locked([&](BTextView* v) { return v->PointAt(i); });
		EXPECT_GE(p.x, rect.left - 1) << i;
		EXPECT_LE(p.x + glyph, rect.right + 1.5f) << "offset " << i << " passes the text rect";
		if (p.y != last_y) {
			rows++;
			// A row starts a line or follows a blank; only the unbroken x-run breaks inside.
			bool after_blank = i == 0 || text[i - 1] == ' ' || text[i - 1] == '\n';
			bool in_run = text[i] == 'x' && i > 0 && text[i - 1] == 'x';
			EXPECT_TRUE(after_blank || in_run) << "row starts at " << i;
			EXPECT_EQ(f.Locked([&](BTextView* v) { return v->OffsetAt(BPoint(p.x + 1, p.y + height / 2)); }), i);
		}
		last_y = p.y;
	}
	EXPECT_EQ(rows, f.DisplayLines());
	EXPECT_GT(rows, 6);
}

TEST(TextView, TheGutterNumbersEachLineOnceAsTracebacksCount)
{
	Fixture<> f;
	std::string text;
	for (int i = 0; i < 300; i++)
		text += i == 1 ? std::string(30, 'w') + " " + std::string(30, 'w') + "\n" : "line\n";
	// The numbers drawn, once a draw shows what `ready` waits for.
	auto numbers = [&](std::function<bool(const std::vector<std::pair<int, int>>&)> ready) {
		std::vector<std::pair<int, int>> drawn;
		EXPECT_TRUE(WaitFor([&] {
			RunOnMain([&] { drawn = f.Display()->DrawnNumbers(); });
			return ready(drawn);
		}, 5000));
		return drawn;
	};
	f.Locked([&](BTextView* v) {
		v->SetText(text.c_str());
		v->SetLineNumbers(true, 2);
		return 0;
	});
	std::vector<std::pair<int, int>> drawn = numbers([](const auto& d) { return d.size() >= 4; });
	ASSERT_GE(drawn.size(), 4u);
	EXPECT_EQ(drawn[0].first, 2);
	EXPECT_EQ(drawn[1].first, 3);
	// The wrapped second line takes two rows and one number.
	EXPECT_EQ(drawn[2].first, 4);
	EXPECT_GT(drawn[2].second - drawn[1].second, drawn[1].second - drawn[0].second);
	for (size_t i = 3; i < drawn.size(); i++)
		EXPECT_EQ(drawn[i].first, drawn[i - 1].first + 1);
	// The text moves right to make room.
	float with = f.Locked([](BTextView* v) { return v->PointAt(0).x; });
	f.Locked([](BTextView* v) { v->SetLineNumbers(false); return 0; });
	float without = f.Locked([](BTextView* v) { return v->PointAt(0).x; });
	EXPECT_GT(with, without);
	EXPECT_TRUE(numbers([](const auto& d) { return d.empty(); }).empty());

	// Far down, the number beside the caret's line is the one the label shows.
	f.Locked([](BTextView* v) { v->SetLineNumbers(true, 2); v->GoToLine(250); return 0; });
	int32 label = f.Locked([](BTextView* v) { return v->CurrentLine() + 2; });
	EXPECT_EQ(label, 252);
	drawn = numbers([&](const auto& d) {
		for (const auto& number : d)
			if (number.first == label)
				return true;
		return false;
	});
	ASSERT_FALSE(drawn.empty());
	EXPECT_GT(drawn[0].first, 200);
	EXPECT_TRUE(f.Locked([](BTextView* v) { return v->ShowsLineNumbers(); }));
}

// A long wrapped line edited here and there (letters, blanks, tabs, words taken away)
// keeps the rows a fresh layout of its text gives, though it wraps again only the rows
// an edit changed.
TEST(TextView, AnEditedLineWrapsAsAFreshLayoutDoes)
{
	Fixture<> f;
	std::mt19937 random(5);
	const char* words[] = {"a", "bb", "ccc", "dddd", "eeeeeeeee", "\t", "ffffffffffffffffff"};
	std::string line;
	while (line.size() < 3000)
		line += std::string(words[random() % 7]) + " ";
	f.Locked([&](BTextView* v) { v->SetText((line + "\nnext").c_str()); return 0; });
	auto rows = [&](bool fresh) {
		return f.Locked([&](BTextView*) {
			ToolkitLock lock;
			return f.Display()->RowStarts(0, fresh);
		});
	};
	ASSERT_GT(rows(false).size(), 20u);
	for (int step = 0; step < 200; step++) {
		// A few edits, each laid out only as far as some place in the line, as a caret
		// there would have it.
		int32 at = 0;
		for (int edit = 1 + static_cast<int>(random() % 3); edit > 0; edit--) {
			int32 length = f.Locked([](BTextView* v) { return v->TextLength(); }) - 5;
			at = static_cast<int32>(random() % static_cast<unsigned>(length));
			int32 shown = static_cast<int32>(random() % static_cast<unsigned>(length));
			f.Locked([&](BTextView* v) {
				switch (random() % 4) {
					case 0: v->Select(at, at); v->Insert("x"); break;
					case 1: v->Select(at, at); v->Insert(" "); break;
					case 2: v->Select(at, at); v->Insert("gggggggggg\t"); break;
					default: v->Delete(at, std::min<int32>(at + 1 + static_cast<int32>(random() % 12), length)); break;
				}
				v->PointAt(shown);
				return 0;
			});
		}
		std::vector<int> kept = rows(false);
		std::vector<int> fresh = rows(true);
		ASSERT_EQ(kept, fresh) << "step " << step << " at " << at;
	}
}

// Texts of thousands of lines: edits that span the index's blocks of lines, split them
// or empty them keep every line where its line feeds say.
TEST(TextView, TheLineIndexHoldsThroughBigEdits)
{
	Fixture<> f;
	std::string text;
	for (int i = 0; i < 3000; i++)
		text += "line " + std::to_string(i) + "\n";
	f.Locked([&](BTextView* v) { v->SetText(text.c_str()); return 0; });
	auto check = [&](const char* what) {
		std::string now = f.Text();
		std::vector<int32> starts = {0};
		for (size_t i = 0; i < now.size(); i++)
			if (now[i] == '\n')
				starts.push_back(static_cast<int32>(i + 1));
		ASSERT_EQ(f.Locked([](BTextView* v) { return v->CountLines(); }),
			static_cast<int32>(starts.size())) << what;
		for (size_t l = 0; l < starts.size(); l += 97) {
			EXPECT_EQ(f.Locked([&](BTextView* v) { v->GoToLine(static_cast<int32>(l)); return f.Selection().first; }),
				starts[l]) << what << " line " << l;
			int32 inside = std::min(starts[l] + 2, static_cast<int32>(now.size()));
			EXPECT_EQ(f.Locked([&](BTextView* v) { v->Select(inside, inside); return v->CurrentLine(); }),
				static_cast<int32>(l)) << what << " line " << l;
		}
	};
	check("set");
	// Out of the middle, across several blocks.
	size_t from = text.find("line 400\n"), to = text.find("line 2100\n");
	f.Locked([&](BTextView* v) { v->Delete(static_cast<int32>(from), static_cast<int32>(to)); return 0; });
	check("deleted");
	// Two thousand lines in at one place: the block there splits.
	std::string many;
	for (int i = 0; i < 2000; i++)
		many += "new " + std::to_string(i) + "\n";
	f.Locked([&](BTextView* v) { v->Select(5, 5); v->Insert(many.c_str()); return 0; });
	check("inserted");
	f.Command(B_UNDO);
	check("undone");
	f.Command(B_UNDO);
	check("both undone");
	EXPECT_EQ(f.Text(), text);
	// Everything but the first line goes.
	f.Locked([&](BTextView* v) { v->Delete(3, v->TextLength()); return 0; });
	check("emptied");
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->CountLines(); }), 1);
}

// Without wrapping a long line runs on to the right, and the view scrolls sideways to
// show the caret wherever it goes.
TEST(TextView, WithoutWrapTheViewScrollsSidewaysToTheCaret)
{
	Fixture<> f;
	std::string text = "short\n" + std::string(400, 'w') + "\nend";
	f.Locked([&](BTextView* v) {
		v->SetWordWrap(false);
		v->SetText(text.c_str());
		return 0;
	});
	EXPECT_EQ(f.DisplayLines(), 3);
	int32 end_of_long = 6 + 400;
	BPoint p = f.Locked([&](BTextView* v) {
		v->Select(end_of_long, end_of_long);
		v->ScrollToSelection();
		return v->PointAt(end_of_long);
	});
	float width = f.Locked([](BTextView* v) { return v->Bounds().Width(); });
	EXPECT_GT(p.x, 0);
	EXPECT_LT(p.x, width);
	EXPECT_LT(f.Locked([](BTextView* v) { return v->PointAt(6).x; }), 0);
	// Home brings the start back into view.
	f.Key("\x01");
	EXPECT_EQ(f.Selection(), Range(6, 6));
	BPoint start = f.Locked([](BTextView* v) { return v->PointAt(6); });
	EXPECT_GE(start.x, 0);
	EXPECT_LT(start.x, width);
}

namespace {

// Replays what it is told onto its own copy of the text.
struct Replayer : BTextView::EditWatcher {
	std::string text;
	int calls = 0;
	void TextEdited(int32 offset, int32 removed, const char* inserted, int32 length) override
	{
		calls++;
		text.replace(static_cast<size_t>(offset), static_cast<size_t>(removed), inserted,
			static_cast<size_t>(length));
	}
};

}  // namespace

TEST(TextView, AnEditWatcherIsToldOfEveryChange)
{
	Fixture<> f("textview test", "first line\nsecond\n");
	Replayer replay;
	replay.text = f.Text();
	f.Locked([&](BTextView* v) { v->SetEditWatcher(&replay); v->Select(6, 6); return 0; });
	f.Keys("x y");
	f.Key("\x08");
	f.Locked([](BTextView* v) { v->Select(0, 5); return 0; });
	f.Key("\x7f");
	f.Command(B_UNDO);
	f.Command(B_REDO);
	f.Locked([](BTextView* v) { v->Replace(2, 9, "<<\xC3\xA9>>", 6); v->Insert("\n", 1); return 0; });
	f.Locked([](BTextView* v) { v->SetText("all new"); return 0; });
	f.Command(B_UNDO);
	EXPECT_EQ(replay.text, f.Text());
	EXPECT_GE(replay.calls, 8);
	std::string copy;
	f.Locked([&](BTextView* v) { v->CopyText(&copy); return 0; });
	EXPECT_EQ(copy, f.Text());
	// Once unset it hears nothing more.
	f.Locked([](BTextView* v) { v->SetEditWatcher(nullptr); return 0; });
	int calls = replay.calls;
	f.Keys("z");
	EXPECT_EQ(replay.calls, calls);
}
