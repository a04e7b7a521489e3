// What the editor's Edit and View menus need from the interface kit: function-key and
// window shortcuts, marked and removed menu items, text fields that report changes and
// pass on the keys they do not use, one-step replacing in a text view, and dropped files.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>

#include <AppDefs.h>
#include <Entry.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <TextControl.h>
#include <TextView.h>
#include <ToolkitGlue.h>
#include <Window.h>

#include "GuiTest.h"
#include "ToolkitMenu.h"

namespace {

// Records the keys its text field does not use itself.
class KeyField : public BTextControl {
public:
	KeyField()
		: BTextControl(BRect(10, 150, 290, 169), "field", "Find", "", new BMessage('entr'))
	{
	}
	// Runs in the window's thread while a key message is being dispatched, so the code and
	// modifiers come from that message rather than from the arguments. F5, for example, arrives as
	// the byte 0x10 with key B_F5_KEY and is stored as "\x10:" followed by that number.
	void KeyDown(const char* bytes, int32 num_bytes) override
	{
		BMessage* current = Window()->CurrentMessage();
		unsigned char first = static_cast<unsigned char>(bytes[0]);
		// Enter counts as unused only with Shift held. Plain Enter has to go on to BTextControl,
		// which answers it by sending 'entr'.
		if (first == B_ESCAPE || first == B_FUNCTION_KEY
			|| (first == B_ENTER && (current->GetInt32("modifiers", 0) & B_SHIFT_KEY))) {
			keys.push_back(std::string(bytes, num_bytes) + ":"
				+ std::to_string(current->GetInt32("key", 0)));
			return;
		}
		BTextControl::KeyDown(bytes, num_bytes);
	}
	// No mutex guards this, unlike the window's message log. The window's thread appends to it, so
	// a test reads it with the window locked.
	std::vector<std::string> keys;
};

// A window with a menu, a text view and a text field, which logs whatever messages reach its own
// handler. Menu items, shortcuts, the field and file drops are told apart by their codes in that
// one log.
class EditWindow : public BWindow {
public:
	explicit EditWindow(const char* title)
		: BWindow(BRect(100, 100, 400, 300), title, B_DOCUMENT_WINDOW, 0)
	{
		bar = new BMenuBar(BRect(0, 0, 300, 20), "menu_bar");
		menu = new BMenu("Edit");
		bar->AddItem(menu);
		// The order of the three items matters: the tests address them by index, with the two Find
		// items at 0 and 1 and "Go" at 2.
		menu->AddItem(next = new BMenuItem("Find Next", new BMessage('next'), B_F3_KEY));
		menu->AddItem(previous = new BMenuItem("Find Previous", new BMessage('prev'), B_F3_KEY,
			B_SHIFT_KEY));
		menu->AddItem(new BMenuItem("Go", new BMessage('go  '), 'G'));
		AddChild(bar);
		text = new BTextView(BRect(0, 30, 300, 140), "text", BRect(5, 0, 295, 110),
			B_FOLLOW_NONE, B_WILL_DRAW);
		AddChild(text);
		field = new KeyField();
		field->SetModificationMessage(new BMessage('modi'));
		AddChild(field);
		text->MakeFocus(true);
	}
	// Nothing is passed to BWindow, so a message that arrives here is recorded and has no further
	// effect. The window's thread writes the log while the test's thread reads it, hence the
	// mutex.
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> g(mutex);
		received.push_back(*message);
	}
	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> g(mutex);
		std::vector<uint32> codes;
		for (const BMessage& m : received)
			codes.push_back(m.what);
		return codes;
	}
	// Hands back a copy, so the caller can go through it without the mutex while more messages
	// arrive.
	std::vector<BMessage> Received()
	{
		std::lock_guard<std::mutex> g(mutex);
		return received;
	}
	// Empties what has been logged so far. A message still in the queue would be logged
	// afterwards, so sync the window first if an earlier step may have left one.
	void Clear()
	{
		std::lock_guard<std::mutex> g(mutex);
		received.clear();
	}

	BMenuBar* bar;
	BMenu* menu;
	// These belong to the menu once added, so they dangle after RemoveItems deletes the items.
	BMenuItem *next, *previous;
	BTextView* text;
	KeyField* field;
	std::mutex mutex;
	std::vector<BMessage> received;
};

struct Fixture {
	EditWindow* window;
	std::string title;

	// The process id in the title lets FindXWindow pick out this run's window when tests run side
	// by side.
	Fixture() : title("edit support " + std::to_string(getpid()))
	{
		window = new EditWindow(title.c_str());
		window->Show();
		SyncWindow(window);
	}
	~Fixture()
	{
		// Quit must be called with the lock held and destroys the window, so there is no Unlock
		// after it.
		if (window->Lock())
			window->Quit();
	}
	// Function keys share the one byte 0x10, and `which` says which key it was. That is why
	// PostKey, which takes just bytes and modifiers, is not enough here.
	void FunctionKey(int32 which, uint32 modifiers)
	{
		BMessage* key = toolkit_make_key_message("\x10", modifiers, which, B_FUNCTION_KEY);
		window->PostMessage(key);
		// PostMessage sends a copy, so the original is still ours to delete.
		delete key;
		SyncWindow(window);
	}
	std::string Text()
	{
		window->Lock();
		// Copied before the unlock, because the pointer from Text() is into the view's own storage
		// and an edit may change it.
		std::string text(window->text->Text(), window->text->TextLength());
		window->Unlock();
		return text;
	}
};

}  // namespace

TEST(EditSupport, FunctionKeysPickTheirMenuItems)
{
	Fixture f;
	struct Case {
		int32 key;
		uint32 modifiers;
		std::vector<uint32> codes;
	} cases[] = {
		{B_F3_KEY, 0, {'next'}},
		{B_F3_KEY, B_SHIFT_KEY, {'prev'}},
		{B_F3_KEY, B_COMMAND_KEY, {}},  // no item has Command+F3
		{B_F4_KEY, 0, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.modifiers));
		f.window->Clear();
		f.FunctionKey(c.key, c.modifiers);
		EXPECT_EQ(f.window->Codes(), c.codes);
	}
	// Command+End is a movement key, though its byte is B_F3_KEY's value.
	f.window->Lock();
	f.window->text->SetText("one\ntwo");
	f.window->text->Select(0, 0);
	f.window->Unlock();
	f.window->Clear();
	PostKey(f.window, "\x04", B_COMMAND_KEY);
	SyncWindow(f.window);
	EXPECT_TRUE(f.window->Codes().empty());
	f.window->Lock();
	int32 start, end;
	f.window->text->GetSelection(&start, &end);
	f.window->Unlock();
	// Command+End goes to the end of the text: 3 letters, a newline and 3 letters make 7.
	EXPECT_EQ(start, 7);

	// The toolkit menu shows them as F3 and Shift+F3.
	ToolkitLock lock;
	auto* bar = static_cast<Fl_Menu_Bar*>(f.window->bar->ToolkitWidget());
	ASSERT_NE(ToolkitItem(bar, "Find Next"), nullptr);
	EXPECT_EQ(ToolkitItem(bar, "Find Next")->shortcut(), FL_F + 3);
	EXPECT_EQ(ToolkitItem(bar, "Find Previous")->shortcut(), FL_SHIFT | (FL_F + 3));
}

TEST(EditSupport, WindowShortcutsComeAfterTheMenus)
{
	Fixture f;
	f.window->Lock();
	// Command is implied in a window shortcut: added with Shift alone, this one answers
	// Command+Shift+= and not Command+=.
	f.window->AddShortcut('=', B_SHIFT_KEY, new BMessage('bigr'));
	f.window->AddShortcut('g', 0, new BMessage('mine'));  // the menu's G comes first
	f.window->AddShortcut('K', 0, new BMessage('kkkk'));
	// Letters match whatever their case, so the shortcut added as 'K' is found as 'k'. Shift is
	// not read from the capital and has to be given as a modifier.
	EXPECT_TRUE(f.window->HasShortcut('k', 0));
	EXPECT_FALSE(f.window->HasShortcut('k', B_SHIFT_KEY));
	f.window->Unlock();
	struct Case {
		const char* bytes;
		uint32 modifiers;
		std::vector<uint32> codes;
	} cases[] = {
		{"=", B_COMMAND_KEY | B_SHIFT_KEY, {'bigr'}},
		{"=", B_COMMAND_KEY, {}},
		{"g", B_COMMAND_KEY, {'go  '}},
		{"k", B_COMMAND_KEY, {'kkkk'}},
		{"K", B_COMMAND_KEY | B_SHIFT_KEY, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.bytes) + " " + std::to_string(c.modifiers));
		f.window->Clear();
		PostKey(f.window, c.bytes, c.modifiers);
		SyncWindow(f.window);
		EXPECT_EQ(f.window->Codes(), c.codes);
	}
	f.window->Lock();
	f.window->RemoveShortcut('k', 0);
	f.window->Unlock();
	f.window->Clear();
	PostKey(f.window, "k", B_COMMAND_KEY);
	SyncWindow(f.window);
	EXPECT_TRUE(f.window->Codes().empty());
}

TEST(EditSupport, MarkedItemsAndRemovedItems)
{
	Fixture f;
	f.window->Lock();
	BMenuItem* go = f.window->menu->ItemAt(2);
	go->SetMarked(true);
	EXPECT_TRUE(go->IsMarked());
	f.window->Unlock();
	SyncWindow(f.window);
	{
		ToolkitLock lock;
		auto* bar = static_cast<Fl_Menu_Bar*>(f.window->bar->ToolkitWidget());
		const Fl_Menu_Item* row = ToolkitItem(bar, "Go");
		ASSERT_NE(row, nullptr);
		EXPECT_TRUE(row->checkbox());
		EXPECT_TRUE(row->value());
		EXPECT_FALSE(ToolkitItem(bar, "Find Next")->checkbox());
	}
	f.window->Lock();
	// Takes out indexes 0 and 1 and deletes the items, leaving "Go" alone at index 0. The next
	// call starts at index 1, now past the end, and so returns false.
	EXPECT_TRUE(f.window->menu->RemoveItems(0, 2, true));
	EXPECT_FALSE(f.window->menu->RemoveItems(1, 1, true));
	EXPECT_EQ(f.window->menu->CountItems(), 1);
	// Unlike RemoveItems with true, this gives the item back to the caller, detached from its menu
	// and ours to delete.
	BMenuItem* taken = f.window->menu->RemoveItem(0);
	EXPECT_EQ(taken, go);
	EXPECT_EQ(taken->Menu(), nullptr);
	delete taken;
	f.window->Unlock();
	SyncWindow(f.window);
	f.window->Clear();
	f.FunctionKey(B_F3_KEY, 0);
	EXPECT_TRUE(f.window->Codes().empty()) << "a removed item answers no key";
	ToolkitLock lock;
	auto* bar = static_cast<Fl_Menu_Bar*>(f.window->bar->ToolkitWidget());
	EXPECT_EQ(ToolkitItem(bar, "Go"), nullptr);
}

// A bar's toolkit menu is made only when someone can see it: a bar filled before it
// joins a shown window, and items changed while the window is hidden, are there once it
// shows, each letter still underlined once.
TEST(EditSupport, MenusChangedOutOfSightAreThereWhenTheyShow)
{
	Fixture f;
	BMenuBar* second = new BMenuBar(BRect(0, 170, 300, 190), "second_bar");
	BMenu* tools = new BMenu("Tools");
	second->AddItem(tools);
	tools->AddItem(new BMenuItem("Sort Lines", new BMessage('sort')));
	tools->AddItem(new BMenuItem("Strip Spaces", new BMessage('strp')));
	f.window->Lock();
	f.window->AddChild(second);
	f.window->Unlock();
	SyncWindow(f.window);
	{
		ToolkitLock lock;
		auto* bar = static_cast<Fl_Menu_Bar*>(second->ToolkitWidget());
		ASSERT_NE(ToolkitItem(bar, "Sort Lines"), nullptr);
		EXPECT_STREQ(ToolkitItem(bar, "Sort Lines")->label(), "&Sort Lines");
		// "Sort Lines" already has the S, so the underline moves on to the t.
		EXPECT_STREQ(ToolkitItem(bar, "Strip Spaces")->label(), "S&trip Spaces");
	}

	f.window->Lock();
	f.window->Hide();
	f.window->menu->AddItem(new BMenuItem("Go Back", new BMessage('back')));
	// "Go Back" was appended at index 3, so index 2 is still "Go".
	f.window->menu->ItemAt(2)->SetMarked(true);
	f.window->Unlock();
	SyncWindow(f.window);
	f.window->Lock();
	f.window->Show();
	f.window->Unlock();
	SyncWindow(f.window);
	ToolkitLock lock;
	auto* bar = static_cast<Fl_Menu_Bar*>(f.window->bar->ToolkitWidget());
	const Fl_Menu_Item* back = ToolkitItem(bar, "Go Back");
	ASSERT_NE(back, nullptr);
	EXPECT_STREQ(back->label(), "Go &Back");
	ASSERT_NE(ToolkitItem(bar, "Go"), nullptr);
	EXPECT_TRUE(ToolkitItem(bar, "Go")->value());
}

// Real key presses through the X server into a text field.
TEST(EditSupport, ATextFieldReportsChangesAndPassesOnTheKeysItDoesNotUse)
{
	Fixture f;
	f.window->Lock();
	f.window->field->MakeFocus(true);
	f.window->Unlock();
	SyncWindow(f.window);
	std::string id = FindXWindow("^" + f.title + "$");
	ASSERT_FALSE(id.empty());
	// The X server sends key presses to the window that has the X focus. MakeFocus merely chooses
	// the view inside the window.
	ShellOutput("xdotool windowfocus --sync " + id);
	ShellOutput("xdotool type --delay 20 ab");
	ShellOutput("xdotool key --delay 30 Escape shift+Return F5 BackSpace Return");
	// The presses travel through the X server and the main loop, so one sync is not enough. Return
	// is pressed last, and its 'entr' shows that the earlier keys have been handled.
	ASSERT_TRUE(WaitFor([&] {
		std::vector<uint32> codes = f.window->Codes();
		return !codes.empty() && codes.back() == 'entr';
	}, 5000));
	SyncWindow(f.window);
	// A change message for a, b and Backspace; Enter invokes.
	EXPECT_EQ(f.window->Codes(), (std::vector<uint32>{'modi', 'modi', 'modi', 'entr'}));
	f.window->Lock();
	EXPECT_STREQ(f.window->field->Text(), "a");
	// Escape and Enter carry the toolkit's key codes, while a function key carries the Be one.
	EXPECT_EQ(f.window->field->keys, (std::vector<std::string>{
		"\x1b:" + std::to_string(FL_Escape), "\n:" + std::to_string(FL_Enter),
		"\x10:" + std::to_string(B_F5_KEY)}));
	f.window->Unlock();

	// Keys posted to it report their changes too; the edit commands work on it.
	f.window->Clear();
	PostKeys(f.window, "cd");
	SyncWindow(f.window);
	EXPECT_EQ(f.window->Codes(), (std::vector<uint32>{'modi', 'modi'}));
	f.window->Lock();
	BMessage all(B_SELECT_ALL), cut(B_CUT);
	f.window->field->MessageReceived(&all);
	f.window->field->MessageReceived(&cut);
	EXPECT_STREQ(f.window->field->Text(), "");
	f.window->Unlock();
	SyncWindow(f.window);
	EXPECT_EQ(f.window->Codes().back(), static_cast<uint32>('modi'));
}

TEST(EditSupport, ReplaceIsOneUndoStep)
{
	Fixture f;
	f.window->Lock();
	BTextView* text = f.window->text;
	text->SetText("a b c");
	// Replaces the "b" at 2 to 3, giving "a BIG c" with the caret after the new text, at 2 + 3 =
	// 5. If removal and insertion were separate undo steps, the single Undo calls below would stop
	// halfway.
	text->Replace(2, 3, "BIG", 3);
	int32 start, end;
	text->GetSelection(&start, &end);
	EXPECT_EQ(start, 5);
	EXPECT_EQ(end, 5);
	text->Replace(0, 5, "xy", 2);
	f.window->Unlock();
	EXPECT_EQ(f.Text(), "xy c");
	f.window->Lock();
	text->Undo();
	f.window->Unlock();
	EXPECT_EQ(f.Text(), "a BIG c");
	f.window->Lock();
	text->Undo();
	f.window->Unlock();
	EXPECT_EQ(f.Text(), "a b c");
	f.window->Lock();
	text->Redo();
	// Redo has brought back "a BIG c", so the range -5 to 99 becomes 0 to 7.
	text->Replace(-5, 99, "", 0);  // clipped to the text: all of it
	f.window->Unlock();
	EXPECT_EQ(f.Text(), "");
}

// A drop as the toolkit delivers one: the release, then the dropped text as a paste.
TEST(EditSupport, DroppedFilesReachTheWindowAsRefs)
{
	Fixture f;
	Fl_Widget* widget = f.window->text->ToolkitWidget();
	auto drop = [&](const std::string& text, bool dropped) {
		RunOnMain([&] {
			if (dropped)
				widget->handle(FL_DND_RELEASE);
			// The toolkit's event text is borrowed from `text`, so it is pointed at a literal
			// again before that string goes away.
			Fl::e_text = const_cast<char*>(text.c_str());
			Fl::e_length = static_cast<int>(text.size());
			widget->handle(FL_PASTE);
			Fl::e_text = const_cast<char*>("");
			Fl::e_length = 0;
		});
		// The second round covers messages that were queued while the first was being handled.
		SyncWindow(f.window);
		SyncWindow(f.window);
	};
	// A drop becomes refs only if every line that is not a comment is a well-formed address of a
	// local file. One bad line, another host or a broken % escape leaves the whole drop as plain
	// text.
	struct Case {
		std::string text;
		bool dropped;
		std::vector<std::string> refs;  // none: the text is inserted
	} cases[] = {
		{"file:///tmp/a%20b.py\r\n", true, {"/tmp/a b.py"}},
		{"file:///tmp/one.py\r\nfile://localhost/tmp/two.py\r\n", true,
			{"/tmp/one.py", "/tmp/two.py"}},
		{"# a comment line\nfile:///tmp/x.py", true, {"/tmp/x.py"}},
		{"file://elsewhere/tmp/x.py", true, {}},
		{"file:///tmp/x.py\nnot an address", true, {}},
		{"file:///tmp/bad%2", true, {}},
		{"file:///tmp/pasted.py", false, {}},  // a paste is text, whatever it says
		{"print(1)", true, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		f.window->Lock();
		f.window->text->SetText("");
		f.window->Unlock();
		f.window->Clear();
		drop(c.text, c.dropped);
		std::vector<BMessage> received = f.window->Received();
		if (c.refs.empty()) {
			EXPECT_TRUE(received.empty());
			EXPECT_EQ(f.Text(), c.text);
			continue;
		}
		// Several files come in one message, as "refs" entries 0, 1 and so on in the order
		// dropped.
		ASSERT_EQ(received.size(), 1u);
		EXPECT_EQ(received[0].what, static_cast<uint32>(B_SIMPLE_DATA));
		EXPECT_EQ(f.Text(), "") << "nothing is inserted";
		for (size_t i = 0; i < c.refs.size(); i++) {
			entry_ref ref;
			ASSERT_EQ(received[0].FindRef("refs", static_cast<int32>(i), &ref), B_OK);
			EXPECT_STREQ(ref.path(), c.refs[i].c_str());
		}
		EXPECT_FALSE(received[0].HasRef("refs", static_cast<int32>(c.refs.size())));
	}
}
