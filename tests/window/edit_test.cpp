// The Edit and View menus and File's New and Open Recent on the real window, driven with
// the keys and menu picks a person uses; the state is read under the window's lock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>

#include <AppDefs.h>
#include <Button.h>
#include <CheckBox.h>
#include <Entry.h>
#include <Font.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Path.h>
#include <StringView.h>
#include <TextControl.h>
#include <ToolkitGlue.h>

#include <EditorCommands.h>
#include <FindBar.h>
#include <GoToLineBar.h>
#include <NewTextView.h>
#include <ScrivletMessages.h>
#include <ScrivletWindow.h>

#include "GuiTest.h"
#include "TempHome.h"

namespace {

// Each test owns one of these. `home` is declared before `window`, so the temporary home exists
// before the window is built and is destroyed only after the destructor's body has quit the window
// that reads and saves files there.
struct Fixture {
	TempHome home;
	ScrivletWindow* window;

	// The run key goes to the window's constructor, so a test that needs another key has to build
	// another Fixture. A `text_size` of 0 gives the normal size, and a positive one stands for a
	// size kept from an earlier session.
	explicit Fixture(char run_key = 'R', float text_size = 0)
	{
		window = new ScrivletWindow(BRect(100, 100, 500, 400), true, false, true, true, run_key,
			"");
		// Written without the lock, because the window's own thread starts only with Show. The
		// paths below are set after it, so they need the lock.
		window->text_size = text_size;
		window->RestoreEverything();
		window->Show();
		window->Lock();
		// Fixed paths keep the results the same on every machine. The Python path ends up in saved
		// files: a save with no options begins with "#!/usr/bin/python3 ". With /bin/true as the
		// terminal, a run started by a test has a program that exits at once.
		strcpy(window->python_path, "/usr/bin/python3");
		strcpy(window->shell_path, "/bin/bash");
		strcpy(window->terminal_path, "/bin/true");
		window->Unlock();
		SyncWindow(window);
	}
	~Fixture()
	{
		// Quit must be called with the lock held, and it deletes the window, so there is nothing
		// left to unlock.
		if (window->Lock())
			window->Quit();
	}
	// Runs `f` on the test's thread while the window's thread is kept out, and hands back a copy
	// of its result. The result is stored before Unlock, so `f` has to return a value. That is why
	// callers with nothing to report end in "return 0" or use a comma expression ending in 0.
	template <typename F>
	auto Locked(F f)
	{
		window->Lock();
		auto r = f(window);
		window->Unlock();
		return r;
	}
	// Puts `text` in the editor with the bytes from `start` to `end` selected. Equal offsets place
	// a bare caret.
	void SetText(const std::string& text, int32 start, int32 end)
	{
		// As a text restored at start-up: nothing in it is unsaved, so commands that
		// replace it go ahead without asking.
		Locked([&](ScrivletWindow* w) {
			w->text_view->SetText(text.c_str());
			// Taken after the SetText above, so the change it makes is itself counted as clean.
			// Read any earlier, the count would leave the document looking modified.
			w->clean_changes = w->text_view->ChangeCount();
			w->text_view->MakeFocus(true);
			w->text_view->Select(start, end);
			return 0;
		});
	}
	std::string Text()
	{
		// Built from the length, not from a terminating zero, so a NUL byte inside the text would
		// not cut the comparison short.
		return Locked([](ScrivletWindow* w) {
			return std::string(w->text_view->Text(), w->text_view->TextLength());
		});
	}
	// Start and end as byte offsets into the text. The two are equal when there is only a caret.
	std::pair<int32, int32> Selection()
	{
		return Locked([](ScrivletWindow* w) {
			int32 s, e;
			w->text_view->GetSelection(&s, &e);
			return std::make_pair(s, e);
		});
	}
	// Posting only queues the key. The sync lets the window handle it before the caller reads the
	// text or the selection.
	void Key(const char* bytes, uint32 modifiers = 0)
	{
		PostKey(window, bytes, modifiers);
		SyncWindow(window);
	}
	void Type(const char* text)
	{
		PostKeys(window, text);
		SyncWindow(window);
	}
	// F1 to F12 as the toolkit delivers them.
	void FunctionKey(int32 which, uint32 modifiers = 0)
	{
		// The character is the same for each function key, so `which` is what tells F3 from the
		// others.
		BMessage* key = toolkit_make_key_message("\x10", modifiers, which, B_FUNCTION_KEY);
		window->PostMessage(key);
		// PostMessage copies the message, so the one made here still belongs to this method.
		delete key;
		SyncWindow(window);
	}
	// A menu pick: the item's own message, as the menu sends it.
	void Pick(uint32 command)
	{
		// The lookup goes by command through the whole menu bar, so callers need not know which
		// menu holds the item.
		Locked([&](ScrivletWindow* w) {
			BMenuItem* item = w->menu_bar->FindItem(command);
			// A missing item is recorded as a failure and then skipped. ASSERT_NE could not be
			// used here, since it returns without a value and this lambda must give Locked one.
			EXPECT_NE(item, nullptr);
			if (item != nullptr)
				item->Invoke();
			return 0;
		});
		// Invoke only posts the item's message, and the window cannot handle it while the test
		// holds the lock. The wait therefore has to come after Locked has returned.
		SyncWindow(window);
	}
	bool FocusIs(const BView* view)
	{
		return Locked([&](ScrivletWindow* w) { return w->CurrentFocus() == view; });
	}
	float FontSize()
	{
		// Asks the text view for the font it uses, not the window for its `text_size`, so a size
		// that was stored but never applied is noticed.
		return Locked([](ScrivletWindow* w) {
			BFont font;
			w->text_view->GetFontAndColor(&font, nullptr);
			return font.Size();
		});
	}
};

std::string ProgramFile(const TempHome& home, const char* name)
{
	return ReadFileBytes(home.ProgramFolder() + "/" + name);
}

}  // namespace

// The lock is held for the whole check, because the menus are read directly and not through
// Locked.
TEST(EditCommands, MenusCarryTheirItemsAndShortcuts)
{
	Fixture f;
	ScrivletWindow* w = f.window;
	ASSERT_TRUE(w->Lock());
	const char* bar[] = {"File", "Edit", "Options", "Documentation", "View"};
	// Asserted before the loop, since ItemAt gives null past the end and the label is read through
	// that pointer.
	ASSERT_EQ(w->menu_bar->CountItems(), 5);
	for (int32 i = 0; i < 5; i++)
		EXPECT_STREQ(w->menu_bar->ItemAt(i)->Label(), bar[i]);

	// `modifiers` leaves Command out: Copy is 'C' with 0 and Redo is 'Z' with Shift, though both
	// are pressed with Command held. Letters are in upper case, and a `shortcut` of 0 means the
	// item has none.
	struct Item {
		BMenu* menu;
		const char* label;
		uint32 what;
		char shortcut;
		uint32 modifiers;
	} table[] = {
		{w->edit_menu, "Undo", B_UNDO, 'Z', 0},
		{w->edit_menu, "Redo", B_REDO, 'Z', B_SHIFT_KEY},
		{w->edit_menu, "Cut", B_CUT, 'X', 0},
		{w->edit_menu, "Copy", B_COPY, 'C', 0},
		{w->edit_menu, "Paste", B_PASTE, 'V', 0},
		{w->edit_menu, "Select All", B_SELECT_ALL, 'A', 0},
		{w->edit_menu, "Find\xE2\x80\xA6", MSG_FIND, 'F', 0},
		{w->edit_menu, "Find Next", MSG_FIND_NEXT, B_F3_KEY, 0},
		{w->edit_menu, "Find Previous", MSG_FIND_PREVIOUS, B_F3_KEY, B_SHIFT_KEY},
		{w->edit_menu, "Replace\xE2\x80\xA6", MSG_REPLACE, 'H', 0},
		{w->edit_menu, "Go to Line\xE2\x80\xA6", MSG_GO_TO_LINE, 'L', 0},
		{w->edit_menu, "Go to Error", MSG_GO_TO_ERROR, 'E', 0},
		{w->edit_menu, "Indent Lines", MSG_INDENT_LINES, ']', 0},
		{w->edit_menu, "Dedent Lines", MSG_DEDENT_LINES, '[', 0},
		{w->edit_menu, "Toggle Comment", MSG_TOGGLE_COMMENT, '/', 0},
		{w->view_menu, "Highlight Current Line", MSG_HIGHLIGHT_LINE, 0, 0},
		{w->view_menu, "Indent with Spaces", MSG_INDENT_SPACES, 0, 0},
		{w->view_menu, "Bigger", MSG_TEXT_BIGGER, '+', 0},
		{w->view_menu, "Smaller", MSG_TEXT_SMALLER, '-', 0},
		{w->view_menu, "Normal Size", MSG_TEXT_NORMAL, '0', 0},
		{w->file_menu, "New", MSG_NEW, 'N', 0},
	};
	for (const Item& item : table) {
		// Searched in the item's own menu and not in the bar, so an item that moved to another
		// menu fails.
		BMenuItem* found = item.menu->FindItem(item.label);
		ASSERT_NE(found, nullptr) << item.label;
		EXPECT_EQ(found->Command(), item.what) << item.label;
		// No row uses 99, so the comparison below also fails if Shortcut leaves the variable
		// untouched.
		uint32 modifiers = 99;
		EXPECT_EQ(found->Shortcut(&modifiers), item.shortcut) << item.label;
		EXPECT_EQ(modifiers, item.modifiers) << item.label;
	}
	// The output pane's Clear Output comes last.
	ASSERT_EQ(w->edit_menu->CountItems(), 18);
	// With 18 items the last index is 17. The table above names only 15 of the Edit menu's items,
	// so a new item there changes both this count and this index.
	EXPECT_STREQ(w->edit_menu->ItemAt(17)->Label(), "Clear Output");
	// Alt+E and Alt+V open them, where a narrow window's bar cuts them off.
	EXPECT_EQ(w->edit_menu->Superitem()->Trigger(), 'E');
	EXPECT_EQ(w->view_menu->Superitem()->Trigger(), 'V');
	// Command+G finds the next match too, and Command with "=" (Shift or not) is Bigger.
	EXPECT_TRUE(w->HasShortcut('G', 0));
	EXPECT_TRUE(w->HasShortcut('=', 0));
	EXPECT_TRUE(w->HasShortcut('=', B_SHIFT_KEY));
	w->Unlock();
}

TEST(EditCommands, EditingShortcutsWorkOnTheText)
{
	Fixture f;
	f.SetText("", 0, 0);
	f.Type("abc def");
	f.Key("a", B_COMMAND_KEY);
	EXPECT_EQ(f.Selection(), std::make_pair(0, 7)) << "Select All";
	f.Key("x", B_COMMAND_KEY);
	EXPECT_EQ(f.Text(), "") << "Cut";
	f.Key("v", B_COMMAND_KEY);
	// The paste is polled for up to 3000 ms instead of being read after one sync, so text that
	// reaches the view a little later still counts.
	EXPECT_TRUE(WaitFor([&] { return f.Text() == "abc def"; }, 3000)) << "Paste: " << f.Text();
	f.Key("z", B_COMMAND_KEY);
	// The cut and the paste are separate steps. One Undo goes back to the empty text the cut left,
	// not to "abc def" from before it.
	EXPECT_EQ(f.Text(), "") << "Undo takes the paste back";
	// A capital "Z" together with Shift, as a keyboard sends a shifted letter.
	f.Key("Z", B_COMMAND_KEY | B_SHIFT_KEY);
	EXPECT_EQ(f.Text(), "abc def") << "Redo";
	// The same through the menu items.
	f.Pick(B_UNDO);
	EXPECT_EQ(f.Text(), "");
	f.Pick(B_REDO);
	EXPECT_EQ(f.Text(), "abc def");
	f.Pick(B_SELECT_ALL);
	EXPECT_EQ(f.Selection(), std::make_pair(0, 7));

	// In a text field the commands edit the field; with a button focused, the text.
	f.Key("f", B_COMMAND_KEY);
	// Read only after Command+F, because the pointer is null until the bar has first been asked
	// for.
	FindBar* bar = f.Locked([](ScrivletWindow* w) { return w->editor_commands->find_bar; });
	f.Type("xyz");
	f.Pick(B_SELECT_ALL);
	f.Key("x", B_COMMAND_KEY);
	// The field is emptied while the text keeps "abc def", which shows that Select All and Cut
	// both went to the view with the focus.
	EXPECT_EQ(f.Locked([&](ScrivletWindow*) { return std::string(bar->find_field->Text()); }), "");
	EXPECT_EQ(f.Text(), "abc def");
	// The comma expression gives Locked its value. The button has no editing of its own, so the
	// Undo below reaches the text and takes back the paste that Redo had restored.
	f.Locked([&](ScrivletWindow*) { return bar->FindView("next")->MakeFocus(true), 0; });
	f.Pick(B_UNDO);
	EXPECT_EQ(f.Text(), "");
}

TEST(EditCommands, TheRunKeyWinsOverTheEditShortcuts)
{
	// Each run key here collides with the plain Command shortcut of one menu item.
	struct Case {
		char run_key;
		uint32 taken;  // the command that gives its shortcut up
	} cases[] = {
		{'F', MSG_FIND},
		{'Z', B_UNDO},
		{'L', MSG_GO_TO_LINE},
		{'N', MSG_NEW},
		{'0', MSG_TEXT_NORMAL},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string("run key ") + c.run_key);
		Fixture f(c.run_key);
		ASSERT_TRUE(f.window->Lock());
		ScrivletWindow* w = f.window;
		// The bar is searched with the lower-case character, as an unshifted key gives it. For '0'
		// tolower changes nothing.
		char lower = static_cast<char>(tolower(c.run_key));
		EXPECT_EQ(w->menu_bar->FindShortcut(lower, 0), w->run_item);
		EXPECT_EQ(w->menu_bar->FindItem(c.taken)->Shortcut(), 0);
		// Everything else keeps its key.
		EXPECT_EQ(w->menu_bar->FindItem(B_COPY)->Shortcut(), 'C');
		// This holds for run key Z as well: Redo is Shift+Z, so only the unshifted Z of Undo is
		// given up.
		EXPECT_EQ(w->menu_bar->FindItem(B_REDO)->Shortcut(), 'Z');
		w->Unlock();
	}
	// Command+G is a window shortcut: it gives way as well.
	Fixture g('G');
	ASSERT_TRUE(g.window->Lock());
	EXPECT_FALSE(g.window->HasShortcut('G', 0));
	EXPECT_EQ(g.window->menu_bar->FindShortcut('g', 0), g.window->run_item);
	g.window->Unlock();

	// With F as the Run key, Command+F runs the script and opens no find bar.
	Fixture r('F');
	r.SetText("print(1)", 0, 0);
	r.Key("f", B_COMMAND_KEY);
	// Both facts are read under one lock, so they describe the same moment. A pending launch is
	// proof enough that the key meant Run, and the script need not finish.
	EXPECT_TRUE(r.Locked([](ScrivletWindow* w) {
		return w->launch_pending && w->editor_commands->find_bar == nullptr;
	}));
}

TEST(EditCommands, TheFindBarFindsSelectsAndCloses)
{
	Fixture f;
	//        0         1         2
	//        0123456789012345678901234
	f.SetText("x = 1\nprint(x)\nxs = X\n", 0, 1);
	f.Key("f", B_COMMAND_KEY);
	FindBar* bar = f.Locked([](ScrivletWindow* w) { return w->editor_commands->find_bar; });
	ASSERT_NE(bar, nullptr);
	EXPECT_TRUE(f.Locked([&](ScrivletWindow*) { return bar->IsOpen(); }));
	EXPECT_TRUE(f.FocusIs(bar->find_field)) << "the keyboard is in the find field";
	EXPECT_EQ(f.Locked([&](ScrivletWindow*) { return std::string(bar->find_field->Text()); }),
		"x") << "the selection is the text to find";

	// The steps build on one another. Ignoring case, "x" is found at 0, 12, 15 and 20, and the
	// selection starts on the first, so Enter goes to 12. The match is one byte long, which gives
	// the end as `start` + 1. An empty `status` also checks that a message about wrapping is gone
	// after the next plain find.
	struct Step {
		const char* what;
		std::function<void()> act;
		int32 start;
		const char* status;
	} steps[] = {
		{"Enter", [&] { f.Key("\n"); }, 12, ""},
		{"Enter again", [&] { f.Key("\n"); }, 15, ""},
		{"F3", [&] { f.FunctionKey(B_F3_KEY); }, 20, ""},
		{"F3 wraps round", [&] { f.FunctionKey(B_F3_KEY); }, 0, "Went on from the start."},
		{"Shift+Enter wraps back", [&] { f.Key("\n", B_SHIFT_KEY); }, 20,
			"Went on from the end."},
		{"Shift+F3", [&] { f.FunctionKey(B_F3_KEY, B_SHIFT_KEY); }, 15, ""},
		{"Command+G", [&] { f.Key("g", B_COMMAND_KEY); }, 20, ""},
		{"Find Previous from the menu", [&] { f.Pick(MSG_FIND_PREVIOUS); }, 15, ""},
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(step.what);
		step.act();
		EXPECT_EQ(f.Selection(), std::make_pair(step.start, step.start + 1));
		EXPECT_STREQ(f.Locked([&](ScrivletWindow*) { return bar->Status(); }), step.status);
	}

	// Match case: the capital X is the only one.
	f.Locked([&](ScrivletWindow*) {
		// The steps left the selection at 15. With case ignored the text also has "x" at 0, 12 and
		// 15, so the box has to be on for "X" to mean only offset 20. The focus is moved because
		// Enter must reach the find field.
		bar->match_case_box->SetValue(B_CONTROL_ON);
		bar->find_field->MakeFocus(true);
		bar->find_field->SetText("X");
		return 0;
	});
	f.Key("\n");
	EXPECT_EQ(f.Selection(), std::make_pair(20, 21));

	// Nothing found: the bar says so and the selection stays.
	f.Locked([&](ScrivletWindow*) {
		bar->find_field->SetText("zz");
		return 0;
	});
	f.Key("\n");
	EXPECT_EQ(f.Selection(), std::make_pair(20, 21));
	EXPECT_STREQ(f.Locked([&](ScrivletWindow*) { return bar->Status(); }), "Not found.");

	// Wrap around off: past the last match is nothing.
	f.Locked([&](ScrivletWindow*) {
		// "print" is at offset 6 and the selection at 20. Searching forward can reach it only by
		// going round, so with wrapping off the selection must stay.
		bar->match_case_box->SetValue(B_CONTROL_OFF);
		bar->wrap_box->SetValue(B_CONTROL_OFF);
		bar->find_field->SetText("print");
		return 0;
	});
	f.Key("\n");
	EXPECT_EQ(f.Selection(), std::make_pair(20, 21));

	// F3 with the bar closed and nothing to find shows the bar to say so, and leaves the
	// keyboard with the text.
	f.Locked([&](ScrivletWindow* w) {
		// The field is filled before the bar closes, since F3 takes what to find from it even when
		// it is hidden.
		bar->find_field->SetText("zz");
		bar->Close();
		return w->text_view->Select(20, 21), 0;
	});
	f.FunctionKey(B_F3_KEY);
	EXPECT_TRUE(f.Locked([&](ScrivletWindow*) { return bar->IsOpen(); }));
	EXPECT_STREQ(f.Locked([&](ScrivletWindow*) { return bar->Status(); }), "Not found.");
	EXPECT_TRUE(f.FocusIs(f.Locked([](ScrivletWindow* w) { return w->text_view; })));
	EXPECT_EQ(f.Selection(), std::make_pair(20, 21));
	f.Locked([&](ScrivletWindow*) {
		bar->find_field->MakeFocus(true);
		bar->find_field->SetText("print");
		return 0;
	});

	// Escape gives the keyboard back to the text, the match still selected.
	f.Locked([&](ScrivletWindow*) {
		// From 20 the search now goes round to "print", five bytes from 6 to 11.
		bar->wrap_box->SetValue(B_CONTROL_ON);
		return 0;
	});
	f.Key("\n");
	EXPECT_EQ(f.Selection(), std::make_pair(6, 11));
	f.Key("\x1b");
	EXPECT_FALSE(f.Locked([&](ScrivletWindow*) { return bar->IsOpen(); }));
	EXPECT_TRUE(f.FocusIs(f.Locked([](ScrivletWindow* w) { return w->text_view; })));
	EXPECT_EQ(f.Selection(), std::make_pair(6, 11));
	// And typing goes to the text again.
	f.Type("echo");
	// "print" was still selected, so the first letter typed replaced it and the rest followed.
	EXPECT_EQ(f.Text(), "x = 1\necho(x)\nxs = X\n");
}

TEST(EditCommands, TheFindBarsRegularExpressions)
{
	Fixture f;
	f.SetText("a = 1\nbb = 22\n", 0, 0);
	f.Key("h", B_COMMAND_KEY);
	FindBar* bar = f.Locked([](ScrivletWindow* w) { return w->editor_commands->find_bar; });
	ASSERT_NE(bar, nullptr);
	auto status = [&] { return std::string(f.Locked([&](ScrivletWindow*) { return bar->Status(); })); };
	// Fills both fields with the regular expression box on. The focus ends in the replace field,
	// because Enter there replaces where Enter in the find field only searches.
	auto set = [&](const char* find, const char* replace) {
		f.Locked([&](ScrivletWindow*) {
			bar->regex_box->SetValue(B_CONTROL_ON);
			bar->find_field->SetText(find);
			bar->replace_field->SetText(replace);
			bar->replace_field->MakeFocus(true);
			return 0;
		});
	};
	// Presses a button by its view name. As with a menu pick, the message is only posted, so the
	// sync stands outside the lock.
	auto press = [&](const char* name) {
		f.Locked([&](ScrivletWindow*) {
			static_cast<BButton*>(bar->FindView(name))->Invoke();
			return 0;
		});
		SyncWindow(f.window);
	};
	// Enter in the replace field finds the first match, then replaces it with its groups.
	set("(\\w+) = (\\d+)", "\\2 = \\1");
	f.Key("\n");
	// The pattern matches "a = 1", bytes 0 to 5. The second Enter swaps its groups to "1 = a" and
	// moves on to "bb = 22", bytes 6 to 13.
	EXPECT_EQ(f.Selection(), std::make_pair(0, 5));
	f.Key("\n");
	EXPECT_EQ(f.Text(), "1 = a\nbb = 22\n");
	EXPECT_EQ(f.Selection(), std::make_pair(6, 13));
	press("replace_all");
	EXPECT_EQ(f.Text(), "1 = a\n22 = bb\n");
	// Only one match is left, since "1 = a" has no digit after the equals sign. The message uses
	// the singular for it.
	EXPECT_EQ(status(), "Replaced 1 match.");
	// A pattern that cannot be used says why, and nothing changes.
	struct Case {
		const char* find;
		const char* button;
		// Only the beginning is compared, so whatever detail follows in the message may vary.
		const char* status_start;
	} cases[] = {
		{"(\\d", "next", "Invalid pattern: missing closing parenthesis"},
		{"[a-", "replace_all", "Invalid pattern: missing terminating ]"},
		{"(\\w+\\s?)+[!?]", "next", "The pattern takes too much work"},
		{"(\\w+\\s?)+[!?]", "replace_all", "The pattern takes too much work"},
		{"z+", "previous", "Not found."},
	};
	// The 40 letters with no "!" or "?" after them are for the nested repeat in the cases above.
	// Such a run can be split between the inner and outer "+" in a vast number of ways before the
	// match fails, so the search has to give up with a message instead of holding the window.
	const std::string text = "a = 1\nbb = 22 " + std::string(40, 'w') + "\n";
	for (const Case& c : cases) {
		SCOPED_TRACE(c.find);
		// Text and caret are put back for each case, so that none depends on the one before.
		f.SetText(text.c_str(), 0, 0);
		set(c.find, "x");
		press(c.button);
		// rfind with position 0 tries only the start of the string, so a result of 0 means the
		// status begins with the expected words.
		EXPECT_EQ(status().rfind(c.status_start, 0), 0u) << status();
		EXPECT_EQ(f.Text(), text);
	}
}

TEST(EditCommands, TheTextGetsItsRoomBackWhenTheBarCloses)
{
	Fixture f;
	// The view's parent is measured because it is what shrinks to make room for a bar.
	BRect before = f.Locked([](ScrivletWindow* w) { return w->text_view->Parent()->Frame(); });
	f.Key("f", B_COMMAND_KEY);
	BRect open = f.Locked([](ScrivletWindow* w) { return w->text_view->Parent()->Frame(); });
	EXPECT_LT(open.bottom, before.bottom);
	FindBar* bar = f.Locked([](ScrivletWindow* w) { return w->editor_commands->find_bar; });
	// Frames include their last pixel row, so a bar with neither gap nor overlap begins one below
	// the text's bottom.
	EXPECT_EQ(f.Locked([&](ScrivletWindow*) { return bar->Frame().top; }), open.bottom + 1);
	f.Key("l", B_COMMAND_KEY);  // Go to Line takes the find bar's place
	f.Key("\x1b");
	BRect after = f.Locked([](ScrivletWindow* w) { return w->text_view->Parent()->Frame(); });
	// Exact equality after two different bars shows that the room was neither lost nor given back
	// twice.
	EXPECT_EQ(after, before);
}

TEST(EditCommands, ReplaceAndReplaceAll)
{
	Fixture f;
	f.SetText("x = x + 1\nprint(x)\n", 0, 0);
	f.Key("h", B_COMMAND_KEY);
	FindBar* bar = f.Locked([](ScrivletWindow* w) { return w->editor_commands->find_bar; });
	ASSERT_NE(bar, nullptr);
	EXPECT_TRUE(f.FocusIs(bar->find_field)) << "nothing to find yet: the find field";
	f.Type("x");
	f.Locked([&](ScrivletWindow*) {
		bar->replace_field->MakeFocus(true);
		return 0;
	});
	f.Type("value");
	// Enter in the replace field: the selection is no match yet, so it finds the first.
	f.Key("\n");
	// The caret was at 0 with nothing selected, so the first Enter only selects the "x" there and
	// replaces nothing.
	EXPECT_EQ(f.Selection(), std::make_pair(0, 1));
	f.Key("\n");
	EXPECT_EQ(f.Text(), "value = x + 1\nprint(x)\n");
	// "value = " is eight bytes long, so the next "x" has moved from 4 to 8.
	EXPECT_EQ(f.Selection(), std::make_pair(8, 9)) << "and the next match is selected";

	// Replace All: every match at once, one undo step, and the count said.
	f.Locked([&](ScrivletWindow*) {
		static_cast<BButton*>(bar->FindView("replace_all"))->Invoke();
		return 0;
	});
	SyncWindow(f.window);
	// The replacement contains no "x" of its own, so just the two remaining ones are counted, in
	// "x + 1" and in "print(x)".
	EXPECT_EQ(f.Text(), "value = value + 1\nprint(value)\n");
	EXPECT_STREQ(f.Locked([&](ScrivletWindow*) { return bar->Status(); }),
		"Replaced 2 matches.");
	f.Key("\x1b");  // back to the text, whose Undo it is
	f.Key("z", B_COMMAND_KEY);
	EXPECT_EQ(f.Text(), "value = x + 1\nprint(x)\n") << "one Undo takes them all back";
	f.Key("z", B_COMMAND_KEY);
	// The single replacement made with Enter was a step of its own, so it takes a second Undo.
	EXPECT_EQ(f.Text(), "x = x + 1\nprint(x)\n");
}

TEST(EditCommands, GoToLineCountsAsTheLineLabel)
{
	// Line numbers include the "#!" line, which is not part of the text. Number n is therefore
	// line n - 1 of the text: 3 means "two()", which starts at byte 6, after the six bytes of
	// "one()" and its line end. Numbers outside the text go to the nearest line.
	struct Case {
		const char* typed;
		int32 caret;  // where the caret goes
	} cases[] = {
		{"1", 0},     // the "#!" line: the text's first line is the nearest
		{"2", 0},
		{"3", 6},
		{"5", 18},
		{"999", 18},  // beyond the text: the last line
		{"0", 0},
		{"4a", 12},   // the letter is refused
	};
	Fixture f;
	//  line 2  line 3   line 4  line 5
	//  0       6        12      18
	const char* text = "one()\ntwo()\nif x:\n\tpass";
	for (const Case& c : cases) {
		SCOPED_TRACE(c.typed);
		// The caret starts inside the first line, at 3, so that a result of 0 also proves it
		// moved.
		f.SetText(text, 3, 3);
		f.Key("l", B_COMMAND_KEY);
		GoToLineBar* bar = f.Locked([](ScrivletWindow* w) { return w->editor_commands->line_bar; });
		ASSERT_NE(bar, nullptr);
		EXPECT_TRUE(f.FocusIs(bar->line_field));
		f.Key("\x08");  // whatever the field held is selected: Backspace empties it
		f.Type(c.typed);
		std::string digits;
		// Works out what the field should have accepted: "4a" leaves "4", which then leads to byte
		// 12.
		for (const char* p = c.typed; *p != '\0'; p++)
			if (*p >= '0' && *p <= '9')
				digits += *p;
		EXPECT_EQ(f.Locked([&](ScrivletWindow*) { return std::string(bar->line_field->Text()); }),
			digits);
		f.Key("\n");
		EXPECT_EQ(f.Selection(), std::make_pair(c.caret, c.caret));
		EXPECT_FALSE(f.Locked([&](ScrivletWindow*) { return bar->IsOpen(); }));
		EXPECT_TRUE(f.FocusIs(f.Locked([](ScrivletWindow* w) { return w->text_view; })));
	}
	// Escape closes it and leaves the caret.
	f.SetText(text, 3, 3);
	f.Key("l", B_COMMAND_KEY);
	f.Type("4");
	f.Key("\x1b");
	// The 4 was typed but not confirmed. Enter would have put the caret at 12.
	EXPECT_EQ(f.Selection(), std::make_pair(3, 3));
}

TEST(EditCommands, IndentationWithTabsOrSpaces)
{
	// Indent stops are four columns apart. With spaces, Tab at column 2 adds two to reach 4, and
	// Backspace at column 6 among leading spaces removes two to get back to 4. After other text
	// Backspace takes a single character.
	struct Case {
		const char* name;
		// The setting the case runs with, View > Indent with Spaces.
		bool spaces;
		const char* text;
		int32 start, end;
		const char* key;
		uint32 modifiers;
		// Blank lines inside an indented block stay empty. Dedenting removes one tab or at most
		// four spaces from each line, so a line with only two spaces loses just those.
		const char* result;
		// For a block, the changed lines end up selected: "a", a blank line and "b" indented by
		// four spaces are 12 bytes, hence 0 to 12. A bare caret moves with its text when a comment
		// goes: at 3, it loses the two bytes of "# " and lands on 1.
		int32 after_start, after_end;  // the selection after the key
	} cases[] = {
		{"Tab", false, "", 0, 0, "\t", 0, "\t", 1, 1},
		{"Tab as spaces", true, "", 0, 0, "\t", 0, "    ", 4, 4},
		{"Tab as spaces to the next stop", true, "ab", 2, 2, "\t", 0, "ab  ", 4, 4},
		{"Tab as spaces after a tab", true, "\tx", 1, 1, "\t", 0, "\t    x", 5, 5},
		{"Backspace in leading spaces", true, "        x", 8, 8, "\x08", 0, "    x", 4, 4},
		{"Backspace to the stop before", true, "      ", 6, 6, "\x08", 0, "    ", 4, 4},
		{"Backspace without spaces", false, "    ", 4, 4, "\x08", 0, "   ", 3, 3},
		{"Backspace after text", true, "  a ", 4, 4, "\x08", 0, "  a", 3, 3},
		{"Shift+Tab dedents", false, "\tx\n    y\n  z", 0, 12, "\t", B_SHIFT_KEY, "x\ny\nz", 0, 5},
		{"Tab indents a block", false, "a\nb", 0, 3, "\t", 0, "\ta\n\tb", 0, 5},
		{"Command+] with spaces", true, "a\n\nb", 0, 4, "]", B_COMMAND_KEY,
			"    a\n\n    b", 0, 12},
		{"Command+] with tabs", false, "a\n\nb", 0, 4, "]", B_COMMAND_KEY, "\ta\n\n\tb", 0, 6},
		{"Command+[ on the caret's line", false, "x\n      a", 4, 4, "[", B_COMMAND_KEY,
			"x\n  a", 2, 5},
		{"a block ending at a line start leaves that line", false, "a\nb\n", 0, 2, "]",
			B_COMMAND_KEY, "\ta\nb\n", 0, 2},
		{"Command+/ comments the lines out", false, "if x:\n\ty = 1\n", 0, 13, "/",
			B_COMMAND_KEY, "# if x:\n# \ty = 1\n", 0, 17},
		{"Command+/ on the caret's line takes its comment away", false, "# if x:\n# \ty\n", 3, 3,
			"/", B_COMMAND_KEY, "if x:\n# \ty\n", 1, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// A new window for each case, so the key is the last change in the undo history and no
		// setting carries over.
		Fixture f;
		f.Locked([&](ScrivletWindow* w) {
			w->indent_spaces = c.spaces;
			// Changing the field alone is not enough. Apply brings the editor into line with the
			// setting.
			w->editor_commands->Apply();
			return 0;
		});
		f.SetText(c.text, c.start, c.end);
		f.Key(c.key, c.modifiers);
		EXPECT_EQ(f.Text(), c.result);
		EXPECT_EQ(f.Selection(), std::make_pair(c.after_start, c.after_end));
		// One Undo brings the text back.
		f.Key("z", B_COMMAND_KEY);
		// A single Undo must be enough, even where the key changed several lines.
		EXPECT_EQ(f.Text(), c.text);
	}
}

TEST(EditCommands, IndentWithSpacesIsAViewItemThatIsSaved)
{
	Fixture f;
	f.SetText("", 0, 0);
	f.Pick(MSG_INDENT_SPACES);
	// The setting and the menu's mark are checked together, since one could change without the
	// other.
	EXPECT_TRUE(f.Locked([](ScrivletWindow* w) {
		return w->indent_spaces && w->editor_commands->spaces_item->IsMarked();
	}));
	// Enter after a colon indents with spaces too.
	f.Type("if x:\n");
	EXPECT_EQ(f.Text(), "if x:\n    ");
	f.Locked([](ScrivletWindow* w) {
		w->SaveEverything();
		return 0;
	});
	std::string prefs = ProgramFile(f.home, "Scrivlet.Prefs");
	// The line ends on both sides make this match a whole line, not the tail of a longer name or
	// the start of a longer number.
	EXPECT_NE(prefs.find("\nSpaces = 1\n"), std::string::npos) << prefs;
	f.Pick(MSG_INDENT_SPACES);
	EXPECT_FALSE(f.Locked([](ScrivletWindow* w) {
		return w->indent_spaces || w->editor_commands->spaces_item->IsMarked();
	}));
}

TEST(EditCommands, TextSizeGrowsShrinksAndIsSaved)
{
	Fixture f;
	float normal = EditorCommands::NormalTextSize();
	EXPECT_EQ(f.FontSize(), normal);
	// The steps are cumulative, two points each. `size` is the distance from normal after the
	// step: three presses upward give +6, two down leave +2, and Command+0 returns to 0 from
	// wherever it was.
	struct Step {
		const char* key;
		uint32 modifiers;
		float size;  // relative to the normal size
	} steps[] = {
		{"=", B_COMMAND_KEY, 2},
		{"=", B_COMMAND_KEY | B_SHIFT_KEY, 4},  // Command+plus on a keyboard without a plus key
		{"+", B_COMMAND_KEY, 6},                // the keypad's plus
		{"-", B_COMMAND_KEY, 4},
		{"-", B_COMMAND_KEY, 2},
		{"0", B_COMMAND_KEY, 0},
		{"-", B_COMMAND_KEY, -2},
	};
	// Asserted because the saved value below is written out in full: the last step leaves 12 - 2 =
	// 10.
	ASSERT_EQ(normal, 12) << "Xvfb has no Xft.dpi: 96 dpi";
	for (const Step& step : steps) {
		SCOPED_TRACE(std::string(step.key) + " " + std::to_string(step.modifiers));
		f.Key(step.key, step.modifiers);
		EXPECT_EQ(f.FontSize(), normal + step.size);
	}
	f.Locked([](ScrivletWindow* w) {
		w->SaveEverything();
		return 0;
	});
	EXPECT_NE(ProgramFile(f.home, "Scrivlet.Prefs").find("\nText size = 10.000000\n"),
		std::string::npos) << ProgramFile(f.home, "Scrivlet.Prefs");

	// A window made with a saved size starts at it.
	Fixture g('R', 20);
	EXPECT_EQ(g.FontSize(), 20);
}

TEST(EditCommands, NewStartsAnUnnamedDocument)
{
	Fixture f;
	std::string path = f.home.Path() + "/a.py";
	ASSERT_TRUE(WriteFileBytes(path, "#!/usr/bin/python3\nprint(1)\n"));
	// Opening goes through the message with a "refs" entry, so the window reads the file by its
	// usual route.
	BMessage open(MSG_OPEN_REFS);
	entry_ref ref(path.c_str());
	open.AddRef("refs", &ref);
	f.window->PostMessage(&open);
	SyncWindow(f.window);
	// Without a file open there would be nothing for New to forget, and the checks below would
	// pass for no reason.
	ASSERT_TRUE(f.Locked([](ScrivletWindow* w) { return w->has_file; }));
	f.Key("n", B_COMMAND_KEY);
	EXPECT_EQ(f.Text(), "");
	EXPECT_TRUE(f.Locked([](ScrivletWindow* w) {
		return !w->has_file && strcmp(w->Title(), "Scrivlet") == 0;
	}));
	// Its history starts with it: undo brings nothing of the file back, only undoes
	// what was typed since.
	f.Key("z", B_COMMAND_KEY);
	EXPECT_EQ(f.Text(), "");
	f.Type("x");
	f.Key("z", B_COMMAND_KEY);
	EXPECT_EQ(f.Text(), "");
	// The one typed letter has been undone and nothing lies beneath it, so New leaves no step of
	// its own in the history.
	EXPECT_FALSE(f.Locked([](ScrivletWindow* w) { return w->text_view->CanUndo(); }));
}

TEST(EditCommands, OpenRecentListsTheLastTenFilesAndOpensThem)
{
	Fixture f;
	std::vector<std::string> paths;
	// Twelve files for a list of ten, so the two oldest have to drop out.
	for (int i = 0; i < 12; i++) {
		paths.push_back(f.home.Path() + "/s" + std::to_string(i) + ".py");
		ASSERT_TRUE(WriteFileBytes(paths.back(), "#!/usr/bin/python3\nn = " + std::to_string(i) + "\n"));
	}
	auto open = [&](const std::string& path) {
		BMessage message(MSG_OPEN_REFS);
		entry_ref ref(path.c_str());
		message.AddRef("refs", &ref);
		f.window->PostMessage(&message);
		SyncWindow(f.window);
	};
	for (const std::string& path : paths)
		open(path);
	open(paths[5]);  // again: it moves to the top, once
	// The newest comes first: s5, then s11 down to s2 without a second s5. That makes 1 + 9 = 10
	// lines, and s0 and s1 are gone.
	std::string expected = paths[5] + "\n";
	for (int i = 11; i >= 2; i--)
		if (i != 5)
			expected += paths[i] + "\n";
	EXPECT_EQ(ProgramFile(f.home, "Recent_Files"), expected);
	EXPECT_EQ(ProgramFile(f.home, "Scrivlet.Prefs"), "") << "not in the settings";

	// A save puts its file first too.
	std::string saved = f.home.Path() + "/saved.py";
	f.Locked([&](ScrivletWindow* w) {
		BEntry entry(saved.c_str());
		// Called directly instead of through Save, so that the new path can be given without a
		// file panel.
		return w->SaveFile(&entry);
	});
	EXPECT_EQ(ProgramFile(f.home, "Recent_Files").substr(0, saved.size() + 1), saved + "\n");

	// The submenu shows them newest first; picking one opens it.
	BMenu* recent = f.Locked([](ScrivletWindow* w) { return w->editor_commands->recent_menu; });
	// Still ten after the save: saved.py has pushed out s2. The order is now saved.py, s5, s11, so
	// index 1 is s5 and index 2 is s11.
	ASSERT_EQ(f.Locked([&](ScrivletWindow*) { return recent->CountItems(); }), 10);
	EXPECT_EQ(f.Locked([&](ScrivletWindow*) { return std::string(recent->ItemAt(1)->Label()); }),
		"~/s5.py");
	f.Locked([&](ScrivletWindow*) { return recent->ItemAt(2)->Invoke(); });
	SyncWindow(f.window);
	// The file's "#!" line is not shown in the text.
	EXPECT_EQ(f.Text(), "n = 11\n");
	EXPECT_STREQ(f.Locked([](ScrivletWindow* w) { return w->Title(); }), "Scrivlet -> s11.py");

	// A new window reads the list back.
	if (f.window->Lock())
		f.window->Quit();  // deletes the window: no Unlock after it
	// Stored in the Fixture, so its destructor quits this window instead of the deleted one. The
	// home is the same, which is how the list survives.
	f.window = new ScrivletWindow(BRect(100, 100, 500, 400), true, false, true, true, 'R', "");
	f.window->Show();
	// s11 was the last one opened, by the pick from the submenu, so it heads the list.
	EXPECT_EQ(f.Locked([](ScrivletWindow* w) {
		return std::string(w->editor_commands->recent_menu->ItemAt(0)->Label());
	}), "~/s11.py");
}

TEST(EditCommands, StartingWithAFile)
{
	Fixture f;
	std::string missing = f.home.Path() + "/new.py";
	f.SetText("old text", 0, 0);
	f.Locked([&](ScrivletWindow* w) {
		// A path with no file behind it gives an empty document that already has its name, so the
		// first Save needs no file panel.
		w->editor_commands->StartWithFile(missing.c_str());
		return 0;
	});
	SyncWindow(f.window);
	EXPECT_EQ(f.Text(), "");
	EXPECT_TRUE(f.Locked([&](ScrivletWindow* w) {
		BPath path(w->current_entry);
		return w->has_file && strcmp(w->Title(), "Scrivlet -> new.py") == 0
			&& missing == path.Path();
	}));
	EXPECT_FALSE(FileExists(missing)) << "nothing is written before Save";
	f.Type("print(2)");
	f.Key("s", B_COMMAND_KEY);
	EXPECT_TRUE(WaitFor([&] { return FileExists(missing); }, 3000));
	// The first line is "#!", the Python path, a space and the options. There are none here, which
	// leaves the space at the end of the line.
	EXPECT_EQ(ReadFileBytes(missing), "#!/usr/bin/python3 \nprint(2)");

	std::string there = f.home.Path() + "/there.py";
	ASSERT_TRUE(WriteFileBytes(there, "#!/usr/bin/python3 -u\nprint('there')\n"));
	f.Locked([&](ScrivletWindow* w) {
		w->editor_commands->StartWithFile(there.c_str());
		return 0;
	});
	SyncWindow(f.window);
	// An existing file is read instead, and the document started above makes way for it.
	EXPECT_EQ(f.Text(), "print('there')\n");
	EXPECT_STREQ(f.Locked([](ScrivletWindow* w) { return w->Title(); }), "Scrivlet -> there.py");
}

TEST(EditCommands, AFileDroppedOnTheTextOpensAsOpenDoes)
{
	Fixture f;
	std::string path = f.home.Path() + "/dropped file.py";
	ASSERT_TRUE(WriteFileBytes(path, "#!/usr/bin/python3 -u\nprint('dropped')\n"));
	f.SetText("before", 0, 0);
	// As the interface kit delivers a drop of files to the text view.
	BMessage drop(B_SIMPLE_DATA);
	entry_ref ref(path.c_str());
	drop.AddRef("refs", &ref);
	drop.AddBool("was_dropped", true);
	BView* text = f.Locked([](ScrivletWindow* w) -> BView* { return w->text_view; });
	// Addressed to the text view, not the window, because that is where a drop on the text
	// arrives.
	f.window->PostMessage(&drop, text);
	SyncWindow(f.window);
	// A second sync, so that a message posted while the drop was being handled is dealt with as
	// well before the text is read.
	SyncWindow(f.window);
	EXPECT_EQ(f.Text(), "print('dropped')\n");
	// The options field keeps what follows the interpreter's path, space included, so
	// "#!/usr/bin/python3 -u" gives " -u".
	EXPECT_TRUE(f.Locked([](ScrivletWindow* w) {
		return w->has_file && strcmp(w->Title(), "Scrivlet -> dropped file.py") == 0
			&& strcmp(w->options_field->Text(), " -u") == 0;
	}));
}
