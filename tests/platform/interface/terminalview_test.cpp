// TerminalView in a window: the keys it sends as a terminal does (ahead of the menus for
// the keys that are the program's), the line cursor and links when it takes no input,
// copying, pasting, and the size it tells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <TerminalView.h>
#include <Window.h>

#include "GuiTest.h"

namespace {

// Records what it sends and which links it follows; lines "LINK n ..." link to n.
class Terminal : public TerminalView {
public:
	Terminal() : TerminalView(BRect(0, 20, 399, 299), "terminal", B_FOLLOW_ALL_SIDES) {}

	std::string sent;
	std::vector<int64> followed;
	int32 columns = 0, rows = 0;
	int found = 0;  // lines FindLink was asked about

protected:
	bool FindLink(const std::string& line, size_t* start, size_t* end, int64* value) override
	{
		found++;
		if (line.compare(0, 5, "LINK ") != 0)
			return false;
		*start = 0;
		*end = line.find(' ', 5);
		*value = atoll(line.c_str() + 5);
		return true;
	}
	void LinkInvoked(int64 value) override { followed.push_back(value); }
	void InputTyped(const char* bytes, size_t length) override { sent.append(bytes, length); }
	void TerminalResized(int32 c, int32 r) override
	{
		columns = c;
		rows = r;
	}
};

class TerminalWindow : public BWindow {
public:
	TerminalWindow() : BWindow(BRect(100, 100, 500, 400), "terminal test", B_DOCUMENT_WINDOW, 0)
	{
		BMenuBar* bar = new BMenuBar(BRect(0, 0, 400, 19), "menu_bar");
		BMenu* menu = new BMenu("File");
		bar->AddItem(menu);
		// A menu shortcut on a key that is the program's while it runs.
		menu->AddItem(new BMenuItem("Scan", new BMessage('scan'), 'D'));
		AddChild(bar);
		terminal = new Terminal();
		AddChild(terminal);
		terminal->MakeFocus(true);
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'scan')
			scans++;
		else
			BWindow::MessageReceived(message);
	}
	Terminal* terminal;
	int scans = 0;
};

struct Fixture {
	TerminalWindow* window;
	Fixture()
	{
		window = new TerminalWindow();
		window->Show();
		SyncWindow(window);
	}
	~Fixture()
	{
		if (window->Lock())
			window->Quit();
	}
	Terminal* T() { return window->terminal; }
	void Append(const std::string& bytes)
	{
		window->Lock();
		T()->Append(bytes.data(), bytes.size());
		window->Unlock();
	}
	void Key(const char* bytes, uint32 modifiers = 0)
	{
		PostKey(window, bytes, modifiers);
		SyncWindow(window);
	}
	template <class F>
	auto Locked(F f)
	{
		window->Lock();
		auto result = f();
		window->Unlock();
		return result;
	}
};

TEST(TerminalViewTest, KeysGoToTheProgramAsATerminalSendsThem)
{
	Fixture f;
	f.window->Lock();
	f.T()->SetTakesInput(true);
	f.window->Unlock();
	const char bs[] = {B_BACKSPACE, 0}, up[] = {B_UP_ARROW, 0}, down[] = {B_DOWN_ARROW, 0},
		left[] = {B_LEFT_ARROW, 0}, right[] = {B_RIGHT_ARROW, 0}, home[] = {B_HOME, 0},
		end[] = {B_END, 0}, del[] = {B_DELETE, 0}, enter[] = {B_ENTER, 0}, tab[] = {B_TAB, 0};
	struct Case {
		const char* bytes;
		uint32 modifiers;
		std::string sent;
	} cases[] = {
		{"a", 0, "a"},
		{"\xC3\xA9", 0, "\xC3\xA9"},
		{enter, 0, "\r"},
		{bs, 0, "\x7f"},
		{tab, 0, "\t"},
		{up, 0, "\x1b[A"},
		{down, 0, "\x1b[B"},
		{right, 0, "\x1b[C"},
		{left, 0, "\x1b[D"},
		{home, 0, "\x1b[H"},
		{end, 0, "\x1b[F"},
		{del, 0, "\x1b[3~"},
		{"c", B_COMMAND_KEY, "\x03"},
		{"d", B_COMMAND_KEY, "\x04"},  // ahead of the menu's Ctrl+D
		{"u", B_COMMAND_KEY, "\x15"},
		{"w", B_COMMAND_KEY, "\x17"},
		{"\\", B_COMMAND_KEY, "\x1c"},
		{"j", B_COMMAND_KEY, ""},
	};
	for (const Case& c : cases) {
		f.Locked([&] { f.T()->sent.clear(); return 0; });
		f.Key(c.bytes, c.modifiers);
		EXPECT_EQ(f.Locked([&] { return f.T()->sent; }), c.sent) << "key " << c.bytes;
	}
	EXPECT_EQ(f.Locked([&] { return f.window->scans; }), 0);
	// Taking no input, Ctrl+D is the menu's again, and nothing is sent.
	f.window->Lock();
	f.T()->SetTakesInput(false);
	f.T()->sent.clear();
	f.window->Unlock();
	f.Key("d", B_COMMAND_KEY);
	f.Key("a");
	EXPECT_EQ(f.Locked([&] { return f.window->scans; }), 1);
	EXPECT_EQ(f.Locked([&] { return f.T()->sent; }), "");
}

TEST(TerminalViewTest, TakingNoInputTheKeysMoveALineCursorAndEnterFollowsALink)
{
	Fixture f;
	f.Append("plain\r\nLINK 7 here\r\nplain\r\nLINK 9 there\r\nlast");
	// Only ended lines are looked at, each once.
	EXPECT_EQ(f.Locked([&] { return f.T()->found; }), 4);
	f.Append("\r\n");
	EXPECT_EQ(f.Locked([&] { return f.T()->found; }), 5);
	EXPECT_EQ(f.Locked([&] { return f.T()->LineHasLink(1) && f.T()->LineHasLink(3)
		&& !f.T()->LineHasLink(0) && !f.T()->LineHasLink(4); }), true);

	const char up[] = {B_UP_ARROW, 0}, down[] = {B_DOWN_ARROW, 0}, home[] = {B_HOME, 0},
		end[] = {B_END, 0}, enter[] = {B_ENTER, 0}, tab[] = {B_TAB, 0};
	struct Step {
		const char* bytes;
		uint32 modifiers;
		int32 cursor;
	} steps[] = {
		{up, 0, 5},  // from none, the last line
		{up, 0, 4},
		{home, 0, 0},
		{down, 0, 1},
		{tab, 0, 3},
		{tab, 0, 3},  // no link after it
		{tab, B_SHIFT_KEY, 1},
		{end, 0, 5},
		{tab, B_SHIFT_KEY, 3},
	};
	for (const Step& s : steps) {
		f.Key(s.bytes, s.modifiers);
		EXPECT_EQ(f.Locked([&] { return f.T()->LineCursor(); }), s.cursor);
	}
	f.Key(enter);
	f.Key(up);
	f.Key(enter);  // not a link: nothing
	f.Key(up);
	f.Key(enter);
	EXPECT_EQ(f.Locked([&] { return f.T()->followed; }), (std::vector<int64>{9, 7}));
	EXPECT_EQ(f.Locked([&] { return f.T()->GoToLink(0); }), 3);
	EXPECT_EQ(f.Locked([&] { return f.T()->sent; }), "");
}

// Puts text on the clipboard from another client. xclip takes the clipboard in a child it
// leaves behind, after it returns: wait until the clipboard reads the text, or that child
// could take it back after a copy of ours.
static void PutOnClipboard(const std::string& text)
{
	ShellOutput("printf '%s' '" + text + "' | xclip -i -selection clipboard >/dev/null 2>&1");
	ASSERT_TRUE(WaitFor([&] { return ShellOutput("xclip -o -selection clipboard") == text; }, 3000));
}

TEST(TerminalViewTest, CopiesWhatIsSelectedAndPastesToTheProgram)
{
	Fixture f;
	f.Append("first line\r\nsecond \x1b[31mred\x1b[0m line\r\n");
	f.window->Lock();
	f.T()->SetTakesInput(true);
	f.T()->SelectAll();
	EXPECT_EQ(f.T()->Selection(), "first line\nsecond red line\n");
	f.window->Unlock();
	// Ctrl+C with text selected copies it and unselects it; the next one interrupts.
	f.Key("c", B_COMMAND_KEY);
	EXPECT_TRUE(WaitFor([] {
		return ShellOutput("xclip -o -selection clipboard") == "first line\nsecond red line";
	}, 3000));
	EXPECT_EQ(f.Locked([&] { return f.T()->HasSelection(); }), false);
	EXPECT_EQ(f.Locked([&] { return f.T()->sent; }), "");
	f.Key("c", B_COMMAND_KEY);
	EXPECT_EQ(f.Locked([&] { return f.T()->sent; }), "\x03");
	// What another program put on the clipboard goes to the program.
	PutOnClipboard("pasted text");
	f.window->Lock();
	f.T()->sent.clear();
	f.T()->Paste();
	f.window->Unlock();
	EXPECT_TRUE(WaitFor([&] { return f.Locked([&] { return f.T()->sent; }) == "pasted text"; },
		3000)) << f.Locked([&] { return f.T()->sent; });
	// Ctrl+Shift+C copies, taking input or not, and sends nothing.
	f.window->Lock();
	f.T()->SetTakesInput(false);
	f.T()->SelectAll();
	f.T()->sent.clear();
	f.window->Unlock();
	PutOnClipboard("x");
	f.Key("C", B_COMMAND_KEY | B_SHIFT_KEY);
	EXPECT_TRUE(WaitFor([] {
		return ShellOutput("xclip -o -selection clipboard") == "first line\nsecond red line";
	}, 3000));
	EXPECT_EQ(f.Locked([&] { return f.T()->sent; }), "");
}

TEST(TerminalViewTest, TellsItsSizeInCharactersAndFollowsTheOutput)
{
	Fixture f;
	int32 columns = f.Locked([&] { return f.T()->columns; });
	int32 rows = f.Locked([&] { return f.T()->rows; });
	int32 now_columns, now_rows;
	f.window->Lock();
	f.T()->GetTerminalSize(&now_columns, &now_rows);
	f.window->Unlock();
	EXPECT_GT(now_columns, 20);
	EXPECT_GT(now_rows, 5);
	f.window->Lock();
	f.window->ResizeBy(200, 100);
	f.window->Unlock();
	SyncWindow(f.window);
	EXPECT_TRUE(WaitFor([&] { return f.Locked([&] { return f.T()->columns; }) > now_columns; },
		3000));
	EXPECT_GT(f.Locked([&] { return f.T()->rows; }), now_rows);
	(void)columns;
	(void)rows;

	// Shown at the end while output comes; scrolled back, it stays.
	std::string many;
	for (int i = 0; i < 200; i++)
		many += "line " + std::to_string(i) + "\r\n";
	f.Append(many);
	int32 top = f.Locked([&] { return f.T()->TopLine(); });
	EXPECT_GT(top, 100);
	const char page_up[] = {B_PAGE_UP, 0};
	f.Key(page_up);
	int32 back = f.Locked([&] { return f.T()->TopLine(); });
	EXPECT_LT(back, top);
	f.Append("more\r\n");
	EXPECT_EQ(f.Locked([&] { return f.T()->TopLine(); }), back);
	f.window->Lock();
	f.T()->Clear();
	f.window->Unlock();
	EXPECT_EQ(f.Locked([&] { return f.T()->CountLines(); }), 1);
	EXPECT_EQ(f.Locked([&] { return f.T()->Text(); }), "");
}

}  // namespace
