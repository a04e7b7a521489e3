// Keys and menus: shortcuts, the editing commands, keys for the focus view, triggers,
// picks in the toolkit menu, the toolkit key translation and real key presses.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <TextControl.h>
#include <ToolkitGlue.h>
#include <View.h>
#include <Window.h>

#include "GuiTest.h"
#include "ToolkitMenu.h"

namespace {

// Records the keys and commands it gets.
class KeyView : public BView {
public:
	explicit KeyView(const char* name)
		: BView(BRect(0, 30, 100, 100), name, B_FOLLOW_NONE, B_WILL_DRAW)
	{
	}
	void KeyDown(const char* bytes, int32 num_bytes) override
	{
		keys.push_back(std::string(bytes, num_bytes));
		BMessage* current = Window()->CurrentMessage();
		modifiers.push_back(current != nullptr ? current->GetInt32("modifiers", 0) : -1);
	}
	void MessageReceived(BMessage* message) override { commands.push_back(message->what); }
	std::vector<std::string> keys;
	std::vector<int32> modifiers;
	std::vector<uint32> commands;
};

class MenuWindow : public BWindow {
public:
	explicit MenuWindow(const char* title)
		: BWindow(BRect(100, 100, 400, 300), title, B_DOCUMENT_WINDOW, 0)
	{
		bar = new BMenuBar(BRect(0, 0, 300, 300), "menu_bar");
		file = new BMenu("File");
		bar->AddItem(file);
		file->AddItem(open = new BMenuItem("Open\xE2\x80\xA6", new BMessage('opn1'), 'O'));
		file->AddItem(save = new BMenuItem("Save", new BMessage('sav1'), 's'));
		file->AddItem(new BMenuItem("Save As\xE2\x80\xA6", new BMessage('fghj')));
		file->AddItem(quit = new BMenuItem("Quit", new BMessage('quit'), 'Q', B_SHIFT_KEY));
		file->AddItem(new BMenuItem("Clear", new BMessage('cler'), 'M'));
		file->AddItem(gone = new BMenuItem("Salt & Pepper@home", new BMessage('salt'), 'K'));
		gone->SetEnabled(false);
		AddChild(bar);
		view = new KeyView("keys");
		other = new KeyView("other");
		AddChild(view);
		AddChild(other);
		view->MakeFocus(true);
	}
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> g(mutex);
		received.push_back(message->what);
	}
	std::vector<uint32> Received()
	{
		std::lock_guard<std::mutex> g(mutex);
		return received;
	}

	BMenuBar* bar;
	BMenu* file;
	BMenuItem *open, *save, *quit, *gone;
	KeyView* view;
	KeyView* other;
	std::mutex mutex;
	std::vector<uint32> received;
};

struct Fixture {
	MenuWindow* window;
	explicit Fixture(const char* title = "keys test")
	{
		window = new MenuWindow(title);
		window->Show();
		SyncWindow(window);
		// Give the window the keyboard now, so that the toolkit's own focus handling on
		// activation is over before the test moves the focus itself.
		std::string id = FindXWindow(std::string("^") + title + "$");
		if (!id.empty())
			ShellOutput("xdotool windowfocus --sync " + id);
		SyncMain();
		SyncWindow(window);
	}
	~Fixture()
	{
		if (window->Lock())
			window->Quit();
	}
	void Reset()
	{
		window->Lock();
		window->view->keys.clear();
		window->view->modifiers.clear();
		window->view->commands.clear();
		window->Unlock();
		std::lock_guard<std::mutex> g(window->mutex);
		window->received.clear();
	}
};

}  // namespace

TEST(Keys, PostedKeysGoToTheMenusTheEditCommandsOrTheFocusView)
{
	struct Case {
		const char* bytes;
		uint32 modifiers;
		uint32 window_gets;  // 0: nothing
		uint32 view_command;  // 0: none
		const char* view_key;  // nullptr: none
	} cases[] = {
		{"o", B_COMMAND_KEY, 'opn1', 0, nullptr},
		{"O", B_COMMAND_KEY, 'opn1', 0, nullptr},  // the letter's case does not matter
		{"s", B_COMMAND_KEY, 'sav1', 0, nullptr},
		{"O", B_COMMAND_KEY | B_SHIFT_KEY, 0, 0, nullptr},  // modifiers 0: Command alone
		{"Q", B_COMMAND_KEY | B_SHIFT_KEY, 'quit', 0, nullptr},
		{"q", B_COMMAND_KEY, 0, 0, nullptr},
		{"k", B_COMMAND_KEY, 0, 0, nullptr},  // a disabled item does nothing
		{"x", B_COMMAND_KEY, 0, B_CUT, nullptr},
		{"c", B_COMMAND_KEY, 0, B_COPY, nullptr},
		{"v", B_COMMAND_KEY, 0, B_PASTE, nullptr},
		{"a", B_COMMAND_KEY, 0, B_SELECT_ALL, nullptr},
		{"z", B_COMMAND_KEY, 0, B_UNDO, nullptr},
		{"Z", B_COMMAND_KEY | B_SHIFT_KEY, 0, B_REDO, nullptr},
		{"y", B_COMMAND_KEY, 0, B_REDO, nullptr},
		{"j", B_COMMAND_KEY, 0, 0, nullptr},  // no shortcut: nothing, not a typed "j"
		{"\x04", B_COMMAND_KEY, 0, 0, "\x04"},  // Command+End still moves the caret
		{"j", 0, 0, 0, "j"},
		{"s", 0, 0, 0, "s"},  // without Command a shortcut letter is just a letter
		{"\n", 0, 0, 0, "\n"},
		{"\x1c", B_SHIFT_KEY, 0, 0, "\x1c"},
		{"\xC3\xA9", 0, 0, 0, "\xC3\xA9"},
	};
	Fixture f;
	for (const Case& c : cases) {
		f.Reset();
		PostKey(f.window, c.bytes, c.modifiers);
		SyncWindow(f.window);
		SCOPED_TRACE(std::string("bytes ") + c.bytes + " modifiers " + std::to_string(c.modifiers));
		std::vector<uint32> got = f.window->Received();
		if (c.window_gets != 0) {
			ASSERT_EQ(got.size(), 1u);
			EXPECT_EQ(got[0], c.window_gets);
		} else {
			EXPECT_TRUE(got.empty());
		}
		ASSERT_TRUE(f.window->Lock());
		KeyView* view = f.window->view;
		if (c.view_command != 0) {
			ASSERT_EQ(view->commands.size(), 1u);
			EXPECT_EQ(view->commands[0], c.view_command);
		} else {
			EXPECT_TRUE(view->commands.empty());
		}
		if (c.view_key != nullptr) {
			ASSERT_EQ(view->keys.size(), 1u);
			EXPECT_EQ(view->keys[0], c.view_key);
			EXPECT_EQ(static_cast<uint32>(view->modifiers[0]), c.modifiers)
				<< "the view sees the key's modifiers in CurrentMessage()";
		} else {
			EXPECT_TRUE(view->keys.empty());
		}
		EXPECT_TRUE(f.window->other->keys.empty());
		f.window->Unlock();
	}
}

TEST(Keys, AKeyAddressedToAViewGoesThereAndFollowsTheFocusOtherwise)
{
	Fixture f;
	BMessage* key = toolkit_make_key_message("a", 0, 'a', 'a');
	f.window->PostMessage(key, f.window->other);
	delete key;
	SyncWindow(f.window);
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(f.window->other->keys, std::vector<std::string>{"a"});
	EXPECT_TRUE(f.window->view->keys.empty());
	f.window->other->MakeFocus(true);
	EXPECT_EQ(f.window->CurrentFocus(), f.window->other);
	EXPECT_FALSE(f.window->view->IsFocus());
	f.window->Unlock();
	PostKey(f.window, "b");
	SyncWindow(f.window);
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(f.window->other->keys, (std::vector<std::string>{"a", "b"}));
	// With no focus view a key goes nowhere.
	f.window->other->MakeFocus(false);
	EXPECT_EQ(f.window->CurrentFocus(), nullptr);
	f.window->Unlock();
	PostKey(f.window, "c");
	SyncWindow(f.window);
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(f.window->other->keys.size(), 2u);
	EXPECT_TRUE(f.window->view->keys.empty());

	// A key the toolkit posted for a view that leaves the window before the key is
	// dispatched goes to the focus view.
	f.window->view->MakeFocus(true);
	toolkit_post_to_view(f.window->other, toolkit_make_key_message("d", 0, 'd', 'd'));
	KeyView* gone = f.window->other;
	ASSERT_TRUE(gone->RemoveSelf());
	f.window->Unlock();
	SyncWindow(f.window);
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(f.window->view->keys, std::vector<std::string>{"d"});
	EXPECT_EQ(gone->keys.size(), 2u);
	f.window->Unlock();
	delete gone;
}

TEST(Keys, TheToolkitMenuShowsLabelsShortcutsAndTriggers)
{
	Fixture f;
	ASSERT_TRUE(f.window->Lock());
	f.window->save->SetTrigger('v');
	f.window->open->SetTrigger('N');
	f.window->quit->SetTrigger('x');  // not in the label
	f.window->Unlock();
	SyncWindow(f.window);
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(f.window->save->Trigger(), 'v');
	EXPECT_EQ(f.window->open->Trigger(), 'N');
	EXPECT_EQ(f.window->quit->Trigger(), 'x');
	f.window->Unlock();
	// Each row's label as the toolkit gets it: an item's own trigger is underlined where
	// its label has it; the others take the first letter of a word still free, in order.
	auto expect_labels = [&](const std::vector<std::pair<const char*, const char*>>& rows) {
		ToolkitLock lock;
		auto* bar = static_cast<Fl_Menu_Bar*>(f.window->bar->ToolkitWidget());
		for (const auto& row : rows) {
			const Fl_Menu_Item* item = ToolkitItem(bar, row.first);
			ASSERT_NE(item, nullptr) << row.first;
			EXPECT_STREQ(item->label(), row.second);
		}
	};
	expect_labels({
		{"File", "&File"},
		{"Open\xE2\x80\xA6", "Ope&n\xE2\x80\xA6"},  // either case
		{"Save", "Sa&ve"},
		{"Save As\xE2\x80\xA6", "&Save As\xE2\x80\xA6"},
		{"Quit", "&Quit"},  // its own is not in the label
		{"Clear", "&Clear"},
		{"Salt & Pepper@home", "Salt && &Pepper@@home"},  // '&' and '@' show as themselves
	});
	{
		ToolkitLock lock;
		auto* bar = static_cast<Fl_Menu_Bar*>(f.window->bar->ToolkitWidget());
		EXPECT_TRUE(ToolkitItem(bar, "File")->submenu());
		EXPECT_EQ(ToolkitItem(bar, "Save")->shortcut(), FL_CTRL | 's');
		EXPECT_EQ(ToolkitItem(bar, "Open\xE2\x80\xA6")->shortcut(), FL_CTRL | 'o');
		EXPECT_EQ(ToolkitItem(bar, "Quit")->shortcut(), FL_CTRL | FL_SHIFT | 'q');
		EXPECT_EQ(ToolkitItem(bar, "Save As\xE2\x80\xA6")->shortcut(), 0);
		EXPECT_FALSE(ToolkitItem(bar, "Salt & Pepper@home")->active());
	}
	// A new trigger replaces the old mark, and the others make way for it.
	ASSERT_TRUE(f.window->Lock());
	f.window->save->SetTrigger('S');
	f.window->Unlock();
	SyncWindow(f.window);
	expect_labels({{"Save", "&Save"}, {"Save As\xE2\x80\xA6", "Save &As\xE2\x80\xA6"}});
	// Without the menu's own choice only the items' triggers are marked.
	ASSERT_TRUE(f.window->Lock());
	f.window->file->SetTriggersEnabled(false);
	f.window->Unlock();
	SyncWindow(f.window);
	expect_labels({{"Save", "&Save"}, {"Save As\xE2\x80\xA6", "Save As\xE2\x80\xA6"},
		{"Quit", "Quit"}, {"File", "&File"}});
}

TEST(Keys, APickInTheToolkitMenuSendsTheItemsMessage)
{
	Fixture f;
	RunOnMain([&] {
		auto* bar = static_cast<Fl_Menu_Bar*>(f.window->bar->ToolkitWidget());
		bar->picked(ToolkitItem(bar, "Save"));
		bar->picked(ToolkitItem(bar, "Save As\xE2\x80\xA6"));
	});
	SyncWindow(f.window);
	EXPECT_EQ(f.window->Received(), (std::vector<uint32>{'sav1', 'fghj'}));
	// A pick of an item that is not (or no longer) in the bar invokes nothing.
	BMenuItem stray("Stray", new BMessage('stry'));
	stray.SetTarget(f.window);
	BMessage pick('_kmp');
	pick.AddPointer("item", &stray);
	f.window->PostMessage(&pick, f.window->bar);
	SyncWindow(f.window);
	EXPECT_EQ(f.window->Received().size(), 2u);
}

TEST(Keys, ToolkitKeysBecomeBeBytes)
{
	struct Case {
		int key;
		int state;
		const char* text;
		bool meaningful;
		const char* bytes;
		uint32 modifiers;
	} cases[] = {
		{FL_Enter, 0, "\r", true, "\n", 0},
		{FL_KP_Enter, 0, "\r", true, "\n", 0},
		{FL_BackSpace, 0, "\b", true, "\x08", 0},
		{FL_Tab, FL_SHIFT, "\t", true, "\t", B_SHIFT_KEY},
		{FL_Escape, 0, "\x1b", true, "\x1b", 0},
		{FL_Delete, 0, "", true, "\x7f", 0},
		{FL_Left, 0, "", true, "\x1c", 0},
		{FL_Right, FL_SHIFT, "", true, "\x1d", B_SHIFT_KEY},
		{FL_Up, 0, "", true, "\x1e", 0},
		{FL_Down, 0, "", true, "\x1f", 0},
		{FL_Home, 0, "", true, "\x01", 0},
		{FL_End, FL_CTRL, "", true, "\x04", B_COMMAND_KEY},
		{FL_Page_Up, 0, "", true, "\x0b", 0},
		{FL_Page_Down, 0, "", true, "\x0c", 0},
		{FL_Insert, 0, "", true, "\x05", 0},
		{'a', 0, "a", true, "a", 0},
		{'a', FL_SHIFT, "A", true, "A", B_SHIFT_KEY},
		{0xe9, 0, "\xC3\xA9", true, "\xC3\xA9", 0},
		{'s', FL_CTRL, "\x13", true, "s", B_COMMAND_KEY},
		{'z', FL_CTRL | FL_SHIFT, "\x1a", true, "Z", B_COMMAND_KEY | B_SHIFT_KEY},
		{'x', FL_ALT, "x", true, "x", B_OPTION_KEY},
		{'q', FL_META, "q", true, "q", B_CONTROL_KEY},
		{FL_Shift_L, FL_SHIFT, "", false, "", 0},
		{FL_Control_R, FL_CTRL, "", false, "", 0},
		{FL_Alt_L, 0, "", false, "", 0},
		{FL_F + 1, 0, "", true, "\x10", 0},
		{FL_F + 3, FL_SHIFT, "", true, "\x10", B_SHIFT_KEY},
		{FL_KP + '+', FL_CTRL, "+", true, "+", B_COMMAND_KEY},
	};
	RunOnMain([&] {
		for (const Case& c : cases) {
			Fl::e_keysym = c.key;
			Fl::e_state = c.state;
			Fl::e_text = const_cast<char*>(c.text);
			Fl::e_length = static_cast<int>(strlen(c.text));
			std::string bytes;
			uint32 modifiers = 0xdead;
			bool meaningful = toolkit_event_to_be_key(&bytes, &modifiers);
			EXPECT_EQ(meaningful, c.meaningful) << "key 0x" << std::hex << c.key;
			if (!meaningful)
				continue;
			EXPECT_EQ(bytes, c.bytes) << "key 0x" << std::hex << c.key;
			EXPECT_EQ(modifiers, c.modifiers) << "key 0x" << std::hex << c.key;
			BMessage* message = toolkit_key_message();
			ASSERT_NE(message, nullptr);
			EXPECT_EQ(message->what, static_cast<uint32>(B_KEY_DOWN));
			EXPECT_STREQ(message->GetString("bytes", nullptr), c.bytes);
			// A function key's "key" says which one it is: B_F1_KEY to B_F12_KEY.
			int32 key = c.key > FL_F && c.key <= FL_F + 12 ? B_F1_KEY + (c.key - FL_F - 1)
				: c.key >= FL_KP + 0x20 && c.key <= FL_KP_Last && (c.state & FL_CTRL)
				? c.key - FL_KP : c.key;
			EXPECT_EQ(message->GetInt32("key", 0), key);
			if (c.key == 's' || c.key == 'z') {
				EXPECT_EQ(message->GetInt32("raw_char", 0), c.key) << "the unshifted letter";
			}
			int64 when = 0;
			EXPECT_EQ(message->FindInt64("when", &when), B_OK);
			delete message;
		}
		Fl::e_text = const_cast<char*>("");
		Fl::e_length = 0;
		Fl::e_state = 0;
	});
}

// Real key presses through the X server: Ctrl+letter reaches the menus whichever widget
// has the focus, while a text field keeps its own typing and editing keys.
TEST(Keys, RealCtrlShortcutsReachTheMenusFromATextField)
{
	std::string title = "keys real " + std::to_string(getpid());
	Fixture f(title.c_str());
	BTextControl* field = new BTextControl(BRect(110, 30, 290, 49), "field", "Name", "", nullptr);
	ASSERT_TRUE(f.window->Lock());
	f.window->AddChild(field);
	field->MakeFocus(true);
	f.window->Unlock();
	SyncWindow(f.window);
	std::string id = FindXWindow("^" + title + "$");
	ASSERT_FALSE(id.empty());
	ShellOutput("xdotool windowfocus --sync " + id);
	ShellOutput("xdotool type --delay 20 abc");
	// Ctrl+A is the field's own select-all; Ctrl+M would insert a character into the
	// field, but the menu's shortcut comes first.
	ShellOutput("xdotool key --delay 30 ctrl+a BackSpace x y ctrl+s ctrl+m ctrl+shift+q Left z");
	ASSERT_TRUE(WaitFor([&] { return f.window->Received().size() >= 3; }, 5000));
	SyncWindow(f.window);
	EXPECT_EQ(f.window->Received(), (std::vector<uint32>{'sav1', 'cler', 'quit'}));
	ASSERT_TRUE(f.window->Lock());
	EXPECT_STREQ(field->Text(), "xzy");
	EXPECT_EQ(f.window->CurrentFocus(), field);
	EXPECT_TRUE(f.window->view->keys.empty());
	// A click into another field moves the window's focus there.
	BTextControl* second = new BTextControl(BRect(110, 60, 290, 79), "second", "More", "", nullptr);
	f.window->AddChild(second);
	f.window->Unlock();
	SyncWindow(f.window);
	ShellOutput("xdotool mousemove --window " + id + " 250 70 click 1");
	ShellOutput("xdotool type --delay 20 q");
	ASSERT_TRUE(WaitFor([&] {
		f.window->Lock();
		bool moved = f.window->CurrentFocus() == second && std::string(second->Text()) == "q";
		f.window->Unlock();
		return moved;
	}, 5000));
	ASSERT_TRUE(f.window->Lock());
	EXPECT_FALSE(field->IsFocus());
	EXPECT_STREQ(field->Text(), "xzy");
	f.window->Unlock();
}
