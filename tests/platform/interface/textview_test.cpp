// BTextView in a shown window: keys posted as the window gets them, commands, the
// system clipboard, word wrap, and real key presses through the X server.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

extern char** environ;

// textview_x11.cpp (kept apart: the X headers' macros clash with test code).
void ProcessPendingXEvents();

namespace {

const BRect kFrame(0, 0, 300, 200);
const BRect kTextRect(5, 0, 297, 200);

// A shown window holding one focused text view of class View; `initial_text` is set
// before the window shows (its thread is not running yet, so no lock is needed).
template <class View = BTextView>
struct Fixture {
	BWindow* window;
	View* view;

	explicit Fixture(const char* title = "textview test", const char* initial_text = nullptr)
	{
		window = new BWindow(BRect(40, 40, 340, 240), title, B_TITLED_WINDOW, 0);
		view = new View(kFrame, "text", kTextRect, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		if (initial_text != nullptr)
			view->SetText(initial_text);
		window->AddChild(view);
		view->MakeFocus(true);
		window->Show();
		SyncWindow(window);
	}
	~Fixture()
	{
		if (window->Lock())
			window->Quit();
	}

	template <class F>
	auto Locked(F f)
	{
		EXPECT_TRUE(window->Lock());
		auto result = f(view);
		window->Unlock();
		return result;
	}
	std::string Text()
	{
		return Locked([](View* v) { return std::string(v->Text(), v->TextLength()); });
	}
	std::pair<int32, int32> Selection()
	{
		return Locked([](View* v) {
			int32 start = -1, end = -1;
			v->GetSelection(&start, &end);
			return std::make_pair(start, end);
		});
	}
	void SetText(const char* text, int32 start, int32 end)
	{
		Locked([&](View* v) {
			v->SetText(text);
			v->Select(start, end);
			return 0;
		});
	}
	void Keys(const char* utf8)
	{
		PostKeys(window, utf8);
		SyncWindow(window);
	}
	void Key(const char* bytes, uint32 modifiers = 0)
	{
		PostKey(window, bytes, modifiers);
		SyncWindow(window);
	}
	void Command(uint32 what)
	{
		BMessage message(what);
		window->PostMessage(&message, view);
		SyncWindow(window);
	}
	// "x y" on the screen, in the middle of the line, just right of text position `pos`.
	std::string ScreenPoint(int32 pos)
	{
		std::string point;
		RunOnMain([&] {
			auto* display = dynamic_cast<TextDisplay*>(view->ToolkitWidget());
			Fl_Window* top = display != nullptr ? display->top_window() : nullptr;
			int x = 0, y = 0, height = 0;
			if (top != nullptr && display->PointAt(pos, &x, &y, &height)) {
				point = std::to_string(top->x_root() + x + 2) + " "
					+ std::to_string(top->y_root() + y + height / 2);
			}
		});
		return point;
	}
	// Display lines of the whole text, as the widget lays it out.
	int DisplayLines()
	{
		return Locked([](View* v) {
			ToolkitLock lock;
			auto* display = dynamic_cast<TextDisplay*>(v->ToolkitWidget());
			EXPECT_NE(display, nullptr);
			if (display == nullptr)
				return -1;
			return display->CountRows(0, v->CountLines() - 1);
		});
	}
	TextDisplay* Display() { return dynamic_cast<TextDisplay*>(view->ToolkitWidget()); }
};

typedef std::pair<int32, int32> Range;

// A program run beside the test with its stdin and stdout on pipes.
struct Child {
	pid_t pid = -1;
	int in = -1;   // its stdin
	int out = -1;  // its stdout

	explicit Child(const std::vector<std::string>& args)
	{
		int to_child[2], from_child[2];
		if (pipe(to_child) != 0 || pipe(from_child) != 0)
			return;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
		posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
		posix_spawn_file_actions_addclose(&actions, to_child[1]);
		posix_spawn_file_actions_addclose(&actions, from_child[0]);
		std::vector<char*> argv;
		for (const std::string& arg : args)
			argv.push_back(const_cast<char*>(arg.c_str()));
		argv.push_back(nullptr);
		if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
			pid = -1;
		posix_spawn_file_actions_destroy(&actions);
		close(to_child[0]);
		close(from_child[1]);
		in = to_child[1];
		out = from_child[0];
	}
	~Child()
	{
		if (in >= 0)
			close(in);
		if (pid > 0)
			Wait();
		if (out >= 0)
			close(out);
	}
	std::string ReadLine()
	{
		std::string line;
		char c;
		while (read(out, &c, 1) == 1 && c != '\n')
			line += c;
		return line;
	}
	std::string ReadAll()
	{
		std::string all;
		char chunk[256];
		ssize_t n;
		while ((n = read(out, chunk, sizeof chunk)) > 0)
			all.append(chunk, n);
		return all;
	}
	int Wait()
	{
		int status = 0;
		if (pid > 0 && waitpid(pid, &status, 0) == pid)
			pid = -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
};

}  // namespace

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
