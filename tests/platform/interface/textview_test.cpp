// BTextView in a shown window: keys posted as the window gets them, commands, undo, the
// system clipboard, the mouse, and real key presses through the X server (its layout:
// textview_layout_test.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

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

// textview_x11.cpp (kept apart: the X headers' macros clash with test code).
void ProcessPendingXEvents();

TEST(TextView, TypingInsertsTextAndReplacesTheSelection)
{
	Fixture<> f;
	f.Keys("h\xC3\xA9llo w\xE2\x82\xACrld \xF0\x9F\x98\x80");
	EXPECT_EQ(f.Text(), "h\xC3\xA9llo w\xE2\x82\xACrld \xF0\x9F\x98\x80");
	EXPECT_EQ(f.Selection(), Range(19, 19));
	f.Locked([](BTextView* v) { v->Select(0, 6); return 0; });
	f.Keys("J");
	EXPECT_EQ(f.Text(), "J w\xE2\x82\xACrld \xF0\x9F\x98\x80");
	EXPECT_EQ(f.Selection(), Range(1, 1));
	// Keys without a text meaning leave everything alone.
	for (const char* key : {"\x1b", "\x10", "\x05"})
		f.Key(key);
	EXPECT_EQ(f.Text(), "J w\xE2\x82\xACrld \xF0\x9F\x98\x80");
	EXPECT_EQ(f.Selection(), Range(1, 1));
}

TEST(TextView, EnterCopiesTheLeadingBlanksWithAutoindent)
{
	struct Case {
		bool autoindent;
		const char* text;
		int32 start, end;
		const char* expected;
		int32 caret;
	} cases[] = {
		{true, "\t  x", 4, 4, "\t  x\n\t  ", 8},
		{false, "\t  x", 4, 4, "\t  x\n", 5},
		{true, "a\n \tb", 5, 5, "a\n \tb\n \t", 8},
		// Only the indentation before the caret is copied: the rest moves down.
		{true, "  \tab", 1, 1, " \n  \tab", 3},
		// A selection goes; the indentation is that of its line.
		{true, "\tfoo bar", 1, 4, "\t\n\t bar", 3},
		{true, "x", 1, 1, "x\n", 2},
		{true, "    ", 4, 4, "    \n    ", 9},
		{true, "  x\ny", 5, 5, "  x\ny\n", 6},
	};
	Fixture<> f;
	for (const Case& c : cases) {
		f.Locked([&](BTextView* v) {
			v->SetAutoindent(c.autoindent);
			v->SetText(c.text);
			v->Select(c.start, c.end);
			return 0;
		});
		f.Key("\n");
		EXPECT_EQ(f.Text(), c.expected) << "text: " << c.text;
		EXPECT_EQ(f.Selection(), Range(c.caret, c.caret)) << "text: " << c.text;
	}
}

TEST(TextView, BackspaceAndDeleteRemoveWholeCharacters)
{
	struct Case {
		const char* text;
		int32 start, end;
		const char* key;
		const char* expected;
		int32 caret;
	} cases[] = {
		{"a\xC3\xA9", 3, 3, "\x08", "a", 1},
		{"\xE2\x82\xAC", 3, 3, "\x08", "", 0},
		{"x\xF0\x9F\x98\x80y", 5, 5, "\x08", "xy", 1},
		{"\xC3\xA9x", 0, 0, "\x7f", "x", 0},
		{"a\xF0\x9F\x98\x80", 1, 1, "\x7f", "a", 1},
		{"abc", 0, 0, "\x08", "abc", 0},
		{"abc", 3, 3, "\x7f", "abc", 3},
		{"abcdef", 1, 4, "\x08", "aef", 1},
		{"abcdef", 1, 4, "\x7f", "aef", 1},
		{"ab\ncd", 3, 3, "\x08", "abcd", 2},
		// A stray byte that starts no character goes alone.
		{"a\xA9", 2, 2, "\x08", "a", 1},
		{"\xC3z", 0, 0, "\x7f", "z", 0},
	};
	Fixture<> f;
	for (const Case& c : cases) {
		f.SetText(c.text, c.start, c.end);
		f.Key(c.key);
		EXPECT_EQ(f.Text(), c.expected) << "text: " << c.text << " key " << int(c.key[0]);
		EXPECT_EQ(f.Selection(), Range(c.caret, c.caret)) << "text: " << c.text;
	}
}

TEST(TextView, ShiftWithTheMovementKeysExtendsTheSelection)
{
	struct Step {
		const char* key;
		uint32 modifiers;
		Range selection;
	} steps[] = {
		{"\x1c", B_SHIFT_KEY, {4, 5}},
		{"\x1c", B_SHIFT_KEY, {3, 5}},
		{"\x1d", B_SHIFT_KEY, {4, 5}},
		{"\x1d", B_SHIFT_KEY, {5, 5}},
		{"\x1d", B_SHIFT_KEY, {5, 6}},
		{"\x04", B_SHIFT_KEY, {5, 11}},
		{"\x01", B_SHIFT_KEY, {0, 5}},
		// Without Shift a selection collapses to the edge the key points to.
		{"\x1c", 0, {0, 0}},
		{"\x1f", B_SHIFT_KEY, {0, 12}},
		{"\x1d", 0, {12, 12}},
		{"\x1e", B_SHIFT_KEY, {0, 12}},
		{"\x1d", B_SHIFT_KEY | B_CAPS_LOCK, {1, 12}},
	};
	Fixture<> f;
	f.SetText("hello world\nsecond line", 5, 5);
	for (const Step& s : steps) {
		f.Key(s.key, s.modifiers);
		EXPECT_EQ(f.Selection(), s.selection) << "key " << int(s.key[0]);
	}
	EXPECT_EQ(f.Text(), "hello world\nsecond line");
}

TEST(TextView, HomeEndAndTheVerticalKeysFollowTheLines)
{
	struct Step {
		const char* key;
		int32 caret;
	} steps[] = {
		{"\x1f", 9},   // down into a shorter line: its end
		{"\x1f", 14},  // down again: back at the column it started from
		{"\x1e", 9},
		{"\x1e", 4},
		{"\x01", 0},
		{"\x04", 6},
		{"\x0c", 18},  // page down: through the last line to the end
		{"\x0b", 6},   // page up: the first line, at the column End left
	};
	Fixture<> f;
	f.Locked([](BTextView* v) {
		v->SetFontAndColor(be_fixed_font, B_FONT_ALL);
		return 0;
	});
	f.SetText("abcdef\nxy\nabcdefgh", 4, 4);
	for (const Step& s : steps) {
		f.Key(s.key);
		EXPECT_EQ(f.Selection(), Range(s.caret, s.caret)) << "key " << int(s.key[0]);
	}
}

TEST(TextView, CommandMovesByWordsAndToTheEndsAndDeletesWords)
{
	struct Step {
		const char* key;
		uint32 modifiers;
		const char* text;
		Range selection;
	} steps[] = {
		{"\x1d", B_COMMAND_KEY, "one two\nthree four", {8, 8}},
		{"\x1c", B_COMMAND_KEY, "one two\nthree four", {4, 4}},
		{"\x04", B_COMMAND_KEY, "one two\nthree four", {18, 18}},
		{"\x01", B_COMMAND_KEY, "one two\nthree four", {0, 0}},
		{"\x1f", B_COMMAND_KEY | B_SHIFT_KEY, "one two\nthree four", {0, 18}},
		{"\x1e", B_COMMAND_KEY, "one two\nthree four", {0, 0}},
		{"\x0c", B_COMMAND_KEY, "one two\nthree four", {18, 18}},
		{"\x08", B_COMMAND_KEY, "one two\nthree ", {14, 14}},
		{"\x0b", B_COMMAND_KEY, "one two\nthree ", {0, 0}},
		{"\x7f", B_COMMAND_KEY, "two\nthree ", {0, 0}},
		// Command with Enter or Tab is no edit.
		{"\n", B_COMMAND_KEY, "two\nthree ", {0, 0}},
		{"\t", B_COMMAND_KEY, "two\nthree ", {0, 0}},
	};
	Fixture<> f;
	f.SetText("one two\nthree four", 5, 5);
	for (const Step& s : steps) {
		f.Key(s.key, s.modifiers);
		EXPECT_EQ(f.Text(), s.text) << "key " << int(s.key[0]);
		EXPECT_EQ(f.Selection(), s.selection) << "key " << int(s.key[0]);
	}
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "one two\nthree ");
}

TEST(TextView, GetTextCopiesTheClippedRangeAndANul)
{
	struct Case {
		int32 offset, length;
		const char* expected;
	} cases[] = {
		{0, 3, "one"},
		{4, 4, "tw\xC3\xA9"},
		{4, 3, "tw\xC3"},
		{8, 100, "three"},
		{-5, 3, "one"},
		{13, 1, ""},
		{100, 4, ""},
		{2, 0, ""},
		{2, -1, ""},
		{0, 13, "one tw\xC3\xA9three"},
	};
	Fixture<> f("textview test", "one tw\xC3\xA9three");
	for (const Case& c : cases) {
		char buffer[128];
		memset(buffer, '#', sizeof buffer);
		f.Locked([&](BTextView* v) { v->GetText(c.offset, c.length, buffer); return 0; });
		EXPECT_STREQ(buffer, c.expected) << c.offset << "," << c.length;
		// Nothing past the NUL is touched.
		size_t used = strlen(c.expected) + 1;
		for (size_t i = used; i < sizeof buffer; i++)
			ASSERT_EQ(buffer[i], '#') << c.offset << "," << c.length;
	}
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->ByteAt(5); }), 'w');
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->ByteAt(13); }), '\0');
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->ByteAt(-1); }), '\0');
}

// SetText(text) takes the text up to its NUL; SetText(text, length) takes `length`
// bytes, NULs too, and they survive edits, Undo and Redo around them.
TEST(TextView, SetTextTakesItsLengthNulBytesIncluded)
{
	struct Case {
		const char* text;
		int32 length;
		std::string expected;
	} cases[] = {
		{"gr\xC3\xBC\xC3\x9F dich\n\t\xE2\x9C\x93", -1, "gr\xC3\xBC\xC3\x9F dich\n\t\xE2\x9C\x93"},
		{"abcdef", 3, "abc"},
		{"ab\0cd", 5, std::string("ab\0cd", 5)},
		{"ab\0cd", -1, "ab"},
		{"abc", 0, ""},
		{nullptr, -1, ""},
		{"", -1, ""},
	};
	Fixture<> f;
	for (const Case& c : cases) {
		auto got = f.Locked([&](BTextView* v) {
			v->SetText("old text");
			if (c.length < 0)
				v->SetText(c.text);
			else
				v->SetText(c.text, c.length);
			return std::string(v->Text(), static_cast<size_t>(v->TextLength()));
		});
		EXPECT_EQ(got, c.expected);
	}
	const std::string nul("a\0b\0\0c", 6);
	auto text = [&] {
		return f.Locked([](BTextView* v) {
			return std::string(v->Text(), static_cast<size_t>(v->TextLength()));
		});
	};
	f.Locked([&](BTextView* v) { v->SetText(nul.data(), 6); v->Select(1, 4); return 0; });
	f.Keys("x");
	EXPECT_EQ(text(), std::string("ax\0c", 4));
	f.Locked([](BTextView* v) { v->Undo(); return 0; });
	EXPECT_EQ(text(), nul);
	f.Locked([](BTextView* v) { v->Redo(); v->Undo(); return 0; });
	EXPECT_EQ(text(), nul);
	f.Locked([&](BTextView* v) { v->Replace(0, 6, nul.data(), 6); v->Insert("\0z", 2); return 0; });
	EXPECT_EQ(text(), nul + std::string("\0z", 2));
	// Text() follows every change, mouse or key.
	f.SetText("abc", 3, 3);
	f.Keys("d");
	EXPECT_EQ(f.Locked([](BTextView* v) { return std::string(v->Text()); }), "abcd");
}

TEST(TextView, UndoAndRedoStepThroughTypingAndDeleting)
{
	Fixture<> f("textview test", "base\n");
	// The text the window opened with is where the history starts.
	EXPECT_FALSE(f.Locked([](BTextView* v) { return v->CanUndo(); }));
	f.Locked([](BTextView* v) { v->Select(5, 5); return 0; });
	f.Keys("one two");
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "base\none ");
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "base\n");
	EXPECT_FALSE(f.Locked([](BTextView* v) { return v->CanUndo(); }));
	f.Command(B_REDO);
	EXPECT_EQ(f.Text(), "base\none ");
	f.Command(B_REDO);
	EXPECT_EQ(f.Text(), "base\none two");
	EXPECT_FALSE(f.Locked([](BTextView* v) { return v->CanRedo(); }));

	// Backspaces in a row are one step, and so are Deletes.
	for (int i = 0; i < 3; i++)
		f.Key("\x08");
	EXPECT_EQ(f.Text(), "base\none ");
	f.Locked([](BTextView* v) { v->Select(0, 0); return 0; });
	for (int i = 0; i < 4; i++)
		f.Key("\x7f");
	EXPECT_EQ(f.Text(), "\none ");
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "base\none ");
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "base\none two");
	EXPECT_EQ(f.Selection(), Range(12, 12));

	// A new edit drops what could be redone.
	f.Command(B_UNDO);
	EXPECT_TRUE(f.Locked([](BTextView* v) { return v->CanRedo(); }));
	f.Keys("x");
	EXPECT_FALSE(f.Locked([](BTextView* v) { return v->CanRedo(); }));
	EXPECT_EQ(f.Text(), "base\none x");

	// Once the window shows, setting the text is a step of its own.
	f.Locked([](BTextView* v) { v->SetText("replaced"); return 0; });
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "base\none x");
	f.Command(B_REDO);
	EXPECT_EQ(f.Text(), "replaced");
}

TEST(TextView, CutCopyAndPasteGoThroughTheSystemClipboard)
{
	Fixture<> f;
	const std::string text = "abc \xC3\xA9\n\tz";
	f.Keys(text.c_str());
	f.Command(B_SELECT_ALL);
	EXPECT_EQ(f.Selection(), Range(0, static_cast<int32>(text.size())));
	f.Command(B_CUT);
	EXPECT_EQ(f.Text(), "");

	// Another program reads what was cut.
	{
		Child peer({TEXTVIEW_CLIPBOARD_PEER, "get"});
		ASSERT_GT(peer.pid, 0);
		EXPECT_EQ(peer.ReadAll(), text);
		EXPECT_EQ(peer.Wait(), 0);
	}

	f.Command(B_PASTE);
	EXPECT_TRUE(WaitFor([&] { return f.Text() == text; }, 5000)) << f.Text();
	f.Command(B_PASTE);
	EXPECT_TRUE(WaitFor([&] { return f.Text() == text + text; }, 5000)) << f.Text();

	// Copy leaves the text; a paste replaces the selection.
	f.Locked([](BTextView* v) { v->Select(0, 3); return 0; });
	f.Command(B_COPY);
	f.Locked([](BTextView* v) { v->Select(4, 6); return 0; });
	f.Command(B_PASTE);
	EXPECT_TRUE(WaitFor([&] { return f.Text() == "abc abc\n\tz" + text; }, 5000)) << f.Text();

	// Text that another program put on the clipboard arrives later, on the main
	// thread, and still goes in as one undoable step.
	{
		const std::string outside = "from outside \xE2\x9C\x93";
		Child peer({TEXTVIEW_CLIPBOARD_PEER, "put", outside});
		ASSERT_GT(peer.pid, 0);
		ASSERT_EQ(peer.ReadLine(), "ready");
		ProcessPendingXEvents();  // this process hears that it no longer owns the clipboard
		f.Locked([](BTextView* v) { v->Select(0, 0); return 0; });
		f.Command(B_PASTE);
		EXPECT_TRUE(WaitFor([&] { return f.Text() == outside + "abc abc\n\tz" + text; }, 5000))
			<< f.Text();
		EXPECT_EQ(f.Selection().first, static_cast<int32>(outside.size()));
	}
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "abc abc\n\tz" + text);
}

TEST(TextView, ANonEditableViewMovesButDoesNotChange)
{
	Fixture<> f("textview test", "fixed");
	f.Locked([](BTextView* v) {
		v->MakeEditable(false);
		v->Select(5, 5);
		return 0;
	});
	f.Keys("typed\n\t");
	f.Key("\x08");
	f.Key("\x1c");
	EXPECT_EQ(f.Text(), "fixed");
	EXPECT_EQ(f.Selection(), Range(4, 4));
	f.Command(B_SELECT_ALL);
	f.Command(B_CUT);
	f.Command(B_PASTE);
	SyncWindow(f.window);
	EXPECT_EQ(f.Text(), "fixed");
	EXPECT_FALSE(f.Locked([](BTextView* v) { return v->IsEditable(); }));
}

TEST(TextView, FontFollowsSetFontAndColorAndTheColourStays)
{
	Fixture<> f;
	const rgb_color red = {200, 10, 20, 255};
	f.Locked([&](BTextView* v) {
		v->SetFontAndColor(be_plain_font, B_FONT_ALL, &red);
		return 0;
	});
	for (const BFont* font : {be_bold_font, be_fixed_font}) {
		f.Locked([&](BTextView* v) {
			v->SetFontAndColor(font, B_FONT_ALL);
			BFont got;
			uint32 mode = 0;
			rgb_color color = {0, 0, 0, 0};
			v->GetFontAndColor(&got, &mode, &color);
			EXPECT_TRUE(got == *font);
			EXPECT_EQ(color.red, red.red);
			EXPECT_EQ(color.green, red.green);
			EXPECT_EQ(color.blue, red.blue);
			ToolkitLock lock;
			auto* display = dynamic_cast<Fl_Text_Display*>(v->ToolkitWidget());
			EXPECT_NE(display, nullptr);
			if (display != nullptr) {
				EXPECT_EQ(display->textfont(), font->ToolkitFont());
				EXPECT_EQ(display->textsize(), static_cast<int>(font->Size() + 0.5f));
				EXPECT_EQ(display->textcolor(), fl_rgb_color(200, 10, 20));
			}
			return 0;
		});
	}
}

namespace {

// Feeds itself a tab after Enter, the way the editor's view does.
class TabAfterEnterView : public BTextView {
public:
	using BTextView::BTextView;
	void KeyDown(const char* bytes, int32 num_bytes) override
	{
		BTextView::KeyDown(bytes, num_bytes);
		if (num_bytes > 0 && bytes[0] == B_ENTER)
			BTextView::KeyDown("\t", 1);
	}
};

// Records each key it gets, with the modifiers of the message that brought it.
class RecordingView : public BTextView {
public:
	using BTextView::BTextView;
	void KeyDown(const char* bytes, int32 num_bytes) override
	{
		BMessage* message = Window()->CurrentMessage();
		keys.push_back(std::string(bytes, num_bytes));
		modifiers.push_back(message != nullptr ? message->GetInt32("modifiers", 0) : -1);
		BTextView::KeyDown(bytes, num_bytes);
	}
	void Pulse() override
	{
		pulses++;
		BTextView::Pulse();
	}
	std::vector<std::string> keys;
	std::vector<int32> modifiers;
	std::atomic<int> pulses{0};
};

}  // namespace

TEST(TextView, BytesTheViewFeedsItselfWorkLikeKeys)
{
	Fixture<TabAfterEnterView> f;
	f.Locked([](BTextView* v) { v->SetAutoindent(true); return 0; });
	f.Keys("\tif x:\n");
	EXPECT_EQ(f.Text(), "\tif x:\n\t\t");
	// The tab joins the Enter's step.
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "\tif x:");
}

TEST(TextView, TheWindowPulsesTheView)
{
	Fixture<RecordingView> f;
	EXPECT_TRUE(f.Locked([](BTextView* v) { return (v->Flags() & B_PULSE_NEEDED) != 0; }));
	EXPECT_TRUE(WaitFor([&] { return f.view->pulses >= 2; }, 5000));
}

TEST(TextView, ASubclassSeesTheBeBytesOfRealKeys)
{
	const std::string title = "textview keys " + std::to_string(getpid());
	Fixture<RecordingView> f(title.c_str());
	std::string id = FindXWindow("^" + title + "$");
	ASSERT_FALSE(id.empty());
	ShellOutput("xdotool windowfocus --sync " + id);
	ShellOutput("xdotool key --delay 40 Return BackSpace Left Home Tab a eacute shift+Left ctrl+a");

	const std::vector<std::string> expected = {
		"\n", "\x08", "\x1c", "\x01", "\t", "a", "\xC3\xA9", "\x1c"};
	// Ctrl+A is the window's shortcut for B_SELECT_ALL, not a key for the view.
	ASSERT_TRUE(WaitFor([&] {
		return f.Locked([](RecordingView* v) {
			int32 start, end;
			v->GetSelection(&start, &end);
			return v->keys.size() >= 8 && start == 0 && end == v->TextLength();
		});
	}, 5000));
	f.Locked([&](RecordingView* v) {
		EXPECT_EQ(v->keys, expected);
		EXPECT_EQ(v->modifiers.size(), expected.size());
		if (v->modifiers.size() == expected.size()) {
			EXPECT_EQ(v->modifiers[0] & B_SHIFT_KEY, 0);
			EXPECT_NE(v->modifiers[7] & B_SHIFT_KEY, 0);
		}
		EXPECT_EQ(std::string(v->Text()), "\ta\xC3\xA9");
		return 0;
	});
}

// Mouse edits happen on the main thread's side; the text still changes on the window's
// thread, and each is one undo step.
TEST(TextView, MiddleClickAndDraggingPasteAndMoveText)
{
	Fixture<> f("textview mouse");
	ASSERT_FALSE(FindXWindow("^textview mouse$").empty());

	// A selection made with the keys is the primary selection, which the middle button
	// pastes where it clicks.
	f.SetText("alpha beta", 0, 0);
	for (int i = 0; i < 5; i++)
		f.Key("\x1d", B_SHIFT_KEY);
	std::string end = f.ScreenPoint(10);
	ASSERT_FALSE(end.empty());
	ShellOutput("xdotool mousemove " + end + " click 2");
	EXPECT_TRUE(WaitFor([&] { return f.Text() == "alpha betaalpha"; }, 5000)) << f.Text();
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "alpha beta");

	// Dragging the selection moves it.
	f.SetText("one two three", 4, 7);
	std::string from = f.ScreenPoint(5);
	std::string to = f.ScreenPoint(13);
	ASSERT_FALSE(from.empty());
	ASSERT_FALSE(to.empty());
	ShellOutput("xdotool mousemove " + from + " mousedown 1 sleep 0.1 mousemove_relative 5 0"
		" sleep 0.1 mousemove " + to + " sleep 0.1 mousemove_relative 1 0 sleep 0.1 mouseup 1");
	EXPECT_TRUE(WaitFor([&] { return f.Text() == "one  threetwo"; }, 5000)) << f.Text();
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "one two three");
}

TEST(TextView, ThePulseStopsWhileTheCaretStaysAndComesBackWhenItMoves)
{
	Fixture<RecordingView> f("textview test", "one\ntwo");
	// A pulse or two after showing, then none while nothing moves.
	ASSERT_TRUE(WaitFor([&] {
		return f.Locked([](BTextView* v) { return (v->Flags() & B_PULSE_NEEDED) == 0; });
	}, 5000));
	int before = f.view->pulses;
	usleep(1200 * 1000);
	EXPECT_EQ(f.view->pulses, before);
	// A key that moves the caret brings the pulse back.
	f.Key("\x1f");
	EXPECT_TRUE(WaitFor([&] { return f.view->pulses > before; }, 5000));
	EXPECT_TRUE(WaitFor([&] {
		return f.Locked([](BTextView* v) { return (v->Flags() & B_PULSE_NEEDED) == 0; });
	}, 5000));
}

TEST(TextView, SetTextCanStartAFreshHistory)
{
	Fixture<> f("textview test", "first");
	f.Locked([](BTextView* v) { v->Select(5, 5); return 0; });
	f.Keys(" typed");
	f.Locked([](BTextView* v) { v->SetText("opened\nfile", 11, true); return 0; });
	EXPECT_EQ(f.Text(), "opened\nfile");
	EXPECT_FALSE(f.Locked([](BTextView* v) { return v->CanUndo(); }));
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->CountLines(); }), 2);
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "opened\nfile");
	// Without, the old text comes back.
	f.Locked([](BTextView* v) { v->SetText("new", 3, false); return 0; });
	f.Command(B_UNDO);
	EXPECT_EQ(f.Text(), "opened\nfile");
	EXPECT_EQ(f.Locked([](BTextView* v) { return v->CountLines(); }), 2);
}

// The input method opens after the first window shows; dead keys and compose work from
// then on, also after the keyboard has been in another window.
TEST(TextView, DeadKeysAndComposeMakeTheirCharacters)
{
	const std::string title = "textview compose " + std::to_string(getpid());
	Fixture<> f(title.c_str());
	std::string id = FindXWindow("^" + title + "$");
	ASSERT_FALSE(id.empty());
	ShellOutput("xdotool windowfocus --sync " + id);
	ShellOutput("xdotool key --delay 40 dead_acute e Multi_key a apostrophe");
	EXPECT_TRUE(WaitFor([&] { return f.Text() == "\xC3\xA9\xC3\xA1"; }, 5000)) << f.Text();

	const std::string other_title = "textview other " + std::to_string(getpid());
	Fixture<> other(other_title.c_str());
	std::string other_id = FindXWindow("^" + other_title + "$");
	ASSERT_FALSE(other_id.empty());
	ShellOutput("xdotool windowfocus --sync " + other_id);
	ShellOutput("xdotool key --delay 40 dead_circumflex o");
	EXPECT_TRUE(WaitFor([&] { return other.Text() == "\xC3\xB4"; }, 5000)) << other.Text();
	ShellOutput("xdotool windowfocus --sync " + id);
	ShellOutput("xdotool key --delay 40 dead_diaeresis u");
	EXPECT_TRUE(WaitFor([&] { return f.Text() == "\xC3\xA9\xC3\xA1\xC3\xBC"; }, 5000)) << f.Text();
}

