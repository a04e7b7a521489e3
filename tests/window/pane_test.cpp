// The main window's runs in the window, in process: the menus, the pane's place and its
// divider, a run's end in the pane and the strip, the keyboard between text and pane.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <string>

#include <Box.h>
#include <DividerView.h>
#include <Font.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <ScrollView.h>
#include <StringView.h>

#include <EditorCommands.h>
#include <FindBar.h>
#include <NewTextView.h>
#include <OutputPane.h>
#include <PaneCommands.h>
#include <ScrivletMessages.h>
#include <ScrivletWindow.h>

#include "GuiTest.h"
#include "TempHome.h"

namespace {

struct Fixture {
	TempHome home;
	ScrivletWindow* window = nullptr;

	explicit Fixture(float divider = 0)
	{
		window = new ScrivletWindow(BRect(100, 100, 700, 600), true, false, true, true, 'R', "");
		window->output_divider = divider;
		window->Show();
		EXPECT_TRUE(window->Lock());
		strcpy(window->shell_path, "/bin/bash");
		strcpy(window->python_path, "/usr/bin/python3");
		window->Unlock();
		SyncWindow(window);
	}
	~Fixture()
	{
		if (window->Lock())
			window->Quit();
	}
	void Command(uint32 what)
	{
		window->PostMessage(what);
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
	PaneCommands* P() { return window->pane_commands; }
	BRect Scroller() { return window->FindView("Scroller")->Frame(); }
	void Run(const char* text)
	{
		window->Lock();
		window->text_view->SetText(text);
		window->Unlock();
		Command(MSG_RUN_IN_WINDOW);
	}
	bool WaitForEnd(int ms = 10000)
	{
		// The run's thread is done before the window has taken its end in (the pane's
		// last line, the strip): wait for the window too.
		return WaitFor([&] { return Locked([&] { return !P()->Running()
			&& P()->pane->run == nullptr
			&& P()->pane->Text().find("\xE2\x96\xB6") != std::string::npos; }); }, ms);
	}
	std::string PaneText() { return Locked([&] { return P()->pane->Text(); }); }
};

TEST(PaneCommandsTest, TheMenusCarryTheRunsInTheWindowAfterTheirOwnItems)
{
	Fixture f;
	ScrivletWindow* w = f.window;
	ASSERT_TRUE(w->Lock());
	struct Item {
		BMenu* menu;
		int32 index;
		const char* label;
		uint32 what;
		char key;
		uint32 modifiers;
		bool enabled;
	} table[] = {
		{w->options_menu, 3, "Run in Window", MSG_RUN_IN_WINDOW, B_F5_KEY, 0, true},
		{w->options_menu, 4, "Run in Window with Arguments\xE2\x80\xA6", MSG_RUN_WITH_ARGUMENTS,
			B_F5_KEY, B_COMMAND_KEY, true},
		{w->options_menu, 5, "Stop", MSG_STOP, B_F5_KEY, B_SHIFT_KEY, false},
		{w->edit_menu, w->edit_menu->CountItems() - 1, "Clear Output", MSG_CLEAR_OUTPUT, 0, 0,
			true},
		{w->view_menu, w->view_menu->CountItems() - 1, "Output Pane", MSG_OUTPUT_PANE, 0, 0, true},
	};
	for (const Item& item : table) {
		BMenuItem* found = item.menu->ItemAt(item.index);
		ASSERT_NE(found, nullptr) << item.label;
		EXPECT_STREQ(found->Label(), item.label);
		EXPECT_EQ(found->Command(), item.what) << item.label;
		uint32 modifiers = 99;
		EXPECT_EQ(found->Shortcut(&modifiers), item.key) << item.label;
		EXPECT_EQ(modifiers, item.modifiers) << item.label;
		EXPECT_EQ(found->IsEnabled(), item.enabled) << item.label;
	}
	EXPECT_FALSE(w->pane_commands->pane_item->IsMarked());
	// The pane is made when first shown: until then the window's views are the text's.
	EXPECT_EQ(w->pane_commands->pane, nullptr);
	EXPECT_EQ(w->CountChildren(), 3);
	w->Unlock();
}

TEST(PaneCommandsTest, ThePaneTakesTheBottomOfTheTextsRoomAndGivesItBack)
{
	// The room the pane shares is the text's scroll view's: R high here.
	const float R = 468;
	struct PlaceCase {
		float divider;  // the "Output Pane" setting
		float height;   // the pane's height
	} cases[] = {
		{0, 156},     // a third of the room
		{200, 200},
		{5, 30},      // the least
		{9000, R - DividerView::kHeight - 40},  // the most: the text keeps 40
	};
	for (const PlaceCase& c : cases) {
		Fixture f(c.divider);
		BRect before = f.Scroller();
		ASSERT_EQ(before.Height(), R);
		f.Command(MSG_OUTPUT_PANE);
		ASSERT_TRUE(f.Locked([&] { return f.P()->PaneShown(); }));
		BRect pane = f.Locked([&] { return f.P()->pane->Frame(); });
		BRect divider = f.Locked([&] { return f.P()->divider->Frame(); });
		BRect text = f.Scroller();
		EXPECT_EQ(pane, BRect(0, before.bottom - c.height, 600, before.bottom)) << c.divider;
		EXPECT_EQ(divider, BRect(0, pane.top - DividerView::kHeight, 600, pane.top - 1));
		EXPECT_EQ(text, BRect(before.left, before.top, before.right, divider.top - 1));
		EXPECT_TRUE(f.Locked([&] { return f.P()->pane_item->IsMarked(); }));
		f.Command(MSG_OUTPUT_PANE);
		EXPECT_FALSE(f.Locked([&] { return f.P()->PaneShown(); }));
		EXPECT_EQ(f.Scroller(), before);
	}
}

TEST(PaneCommandsTest, AnOpenBarStaysBetweenTheTextAndThePane)
{
	Fixture f(100);
	BRect before = f.Scroller();
	f.Command(MSG_FIND);
	BRect bar = f.Locked([&] { return f.window->editor_commands->find_bar->Frame(); });
	EXPECT_EQ(bar.bottom, before.bottom);
	f.Command(MSG_OUTPUT_PANE);
	BRect divider = f.Locked([&] { return f.P()->divider->Frame(); });
	BRect moved = f.Locked([&] { return f.window->editor_commands->find_bar->Frame(); });
	EXPECT_EQ(moved.bottom, divider.top - 1);
	EXPECT_EQ(moved.Height(), bar.Height());
	EXPECT_EQ(f.Scroller().bottom, moved.top - 1);
	EXPECT_EQ(f.Locked([&] { return f.P()->pane->Frame().bottom; }), before.bottom);
	f.Command(MSG_OUTPUT_PANE);
	EXPECT_EQ(f.Locked([&] { return f.window->editor_commands->find_bar->Frame(); }), bar);
}

TEST(PaneCommandsTest, TheDividerMovesThePaneAndItsPlaceIsKept)
{
	Fixture f;
	f.Command(MSG_OUTPUT_PANE);
	float bottom = f.Locked([&] { return f.P()->pane->Frame().bottom; });
	struct Drag {
		float y;
		bool done;
		float height;
		float kept;
	} drags[] = {
		// The pointer on the divider's middle row, 3 above the pane's top.
		{bottom - 253, false, 250, 0},
		{bottom - 103, true, 100, 100},
		{-50, true, 423, 423},       // above the window: the text keeps its least
		{bottom + 80, true, 30, 30}, // below the pane: the pane keeps its least
	};
	for (const Drag& d : drags) {
		BMessage drag(MSG_PANE_DIVIDER);
		drag.AddFloat("y", d.y);
		drag.AddBool("done", d.done);
		f.window->PostMessage(&drag);
		SyncWindow(f.window);
		EXPECT_EQ(f.Locked([&] { return f.P()->pane->Frame().Height(); }), d.height) << d.y;
		EXPECT_EQ(f.Locked([&] { return f.window->output_divider; }), d.kept) << d.y;
		EXPECT_EQ(f.Scroller().bottom,
			f.Locked([&] { return f.P()->divider->Frame().top - 1; }));
	}
	// The pane keeps its height when the window grows, and follows the bottom.
	f.window->Lock();
	f.window->ResizeBy(0, 100);
	f.window->Unlock();
	SyncWindow(f.window);
	EXPECT_EQ(f.Locked([&] { return f.P()->pane->Frame(); }),
		BRect(0, bottom + 100 - 30, 600, bottom + 100));
}

TEST(PaneCommandsTest, ARunShowsThePaneHasTheKeysAndEndsWithALineAndTheStrip)
{
	Fixture f;
	f.Run("import sys\nprint('hello')\nsys.exit(3)\n");
	EXPECT_TRUE(f.Locked([&] { return f.P()->PaneShown(); }));
	EXPECT_TRUE(f.Locked([&] { return f.P()->pane->IsFocus(); }));
	ASSERT_TRUE(f.WaitForEnd()) << f.PaneText();
	EXPECT_NE(f.PaneText().find("\nhello\nExit status 3"), std::string::npos) << f.PaneText();
	EXPECT_EQ(f.Locked([&] { return f.window->run_status; }), "Exit status 3");
	EXPECT_NE(f.Locked([&] { return std::string(f.window->path_label->Text()); })
		.find("last run: Exit status 3"), std::string::npos);
	EXPECT_FALSE(f.Locked([&] { return f.P()->stop_item->IsEnabled(); }));
	// Escape gives the keys back to the text.
	const char escape[] = {B_ESCAPE, 0};
	PostKey(f.window, escape);
	SyncWindow(f.window);
	SyncWindow(f.window);
	EXPECT_TRUE(f.Locked([&] { return f.window->text_view->IsFocus(); }));

	// A run that ends well says so in the pane and leaves the strip alone.
	f.Run("print('fine')\n");
	ASSERT_TRUE(WaitFor([&] { return f.PaneText().find("fine\nExit status 0")
		!= std::string::npos; }, 10000)) << f.PaneText();
	EXPECT_EQ(f.Locked([&] { return f.window->run_status; }), "");

	// Stop: enabled while it runs, and the end says so.
	f.Run("import time\nprint('napping', flush=True)\ntime.sleep(60)\n");
	ASSERT_TRUE(WaitFor([&] { return f.PaneText().find("napping") != std::string::npos; },
		10000));
	EXPECT_TRUE(f.Locked([&] { return f.P()->stop_item->IsEnabled(); }));
	f.Command(MSG_STOP);
	ASSERT_TRUE(WaitFor([&] { return f.PaneText().find("napping\nTraceback") != std::string::npos
		&& f.PaneText().find("KeyboardInterrupt\nStopped") != std::string::npos; }, 10000))
		<< f.PaneText();
	EXPECT_EQ(f.Locked([&] { return f.window->run_status; }), "Stopped");
	EXPECT_FALSE(f.Locked([&] { return f.P()->stop_item->IsEnabled(); }));

	// Clear Output empties the pane.
	f.Command(MSG_CLEAR_OUTPUT);
	EXPECT_EQ(f.PaneText(), "");
}

TEST(PaneCommandsTest, ALinkPutsTheCaretOnItsLineAsTheLineLabelCounts)
{
	Fixture f;
	f.window->Lock();
	f.window->text_view->SetText("a = 1\nb = 2\nc = 3\n");
	f.window->Unlock();
	struct GoCase {
		int32 line;   // as tracebacks count it
		int32 index;  // the text's line
	} cases[] = {{2, 0}, {3, 1}, {4, 2}, {1, 0}, {99, 3}};
	for (const GoCase& c : cases) {
		BMessage go(MSG_GO_TO_SCRIPT_LINE);
		go.AddInt32("line", c.line);
		f.window->PostMessage(&go);
		SyncWindow(f.window);
		EXPECT_EQ(f.Locked([&] { return f.window->text_view->CurrentLine(); }), c.index) << c.line;
		EXPECT_TRUE(f.Locked([&] { return f.window->text_view->IsFocus(); }));
	}
}

TEST(PaneCommandsTest, ARunThatRaisesMarksItsLineAndTheStripTellsIt)
{
	Fixture f;
	// Lines as the Line label counts: the "#!" line is line 1.
	f.Run("def f(x):\n    return 1 / x\n\nf(0)\n");
	ASSERT_TRUE(f.WaitForEnd()) << f.PaneText();
	EXPECT_EQ(f.Locked([&] { return f.window->text_view->FindLineMark(kErrorLineStyle); }), 1);
	EXPECT_NE(f.Locked([&] { return std::string(f.window->path_label->Text()); })
		.find("line 3: ZeroDivisionError: division by zero"), std::string::npos)
		<< f.Locked([&] { return std::string(f.window->path_label->Text()); });
	// Both frames are links; Enter in the pane goes to the innermost, the marked line.
	EXPECT_EQ(f.Locked([&] { return f.P()->pane->LineCursor(); }),
		f.Locked([&] { return f.P()->pane->CountLines(); }) - 6);
	// A link to another line marks that one instead.
	BMessage go(MSG_GO_TO_SCRIPT_LINE);
	go.AddInt32("line", 5);
	f.window->PostMessage(&go);
	SyncWindow(f.window);
	EXPECT_EQ(f.Locked([&] { return f.window->text_view->FindLineMark(kErrorLineStyle); }), 3);
	EXPECT_EQ(f.Locked([&] { return f.window->text_view->CurrentLine(); }), 3);
	// The next run takes the mark away.
	f.Run("print('fixed')\n");
	EXPECT_EQ(f.Locked([&] { return f.window->text_view->FindLineMark(kErrorLineStyle); }), -1);
	ASSERT_TRUE(WaitFor([&] { return f.PaneText().find("fixed\nExit status 0")
		!= std::string::npos; }, 10000));
	EXPECT_EQ(f.Locked([&] { return f.window->text_view->FindLineMark(kErrorLineStyle); }), -1);
}

TEST(PaneCommandsTest, WhileAScriptRunsInTheWindowTheTextAndRunStayTheUsers)
{
	Fixture f;
	std::string log = f.home.Path() + "/term";
	mkdir(log.c_str(), 0755);
	SetTestEnv("FAKE_TERM_DIR", log.c_str());
	f.window->Lock();
	const char* source = getenv("SCRIVLET_SOURCE_DIR");
	snprintf(f.window->terminal_path, sizeof f.window->terminal_path, "%s/tests/fake-terminal",
		source != nullptr ? source : ".");
	f.window->Unlock();
	f.Run("import time\nprint('sleeping', flush=True)\ntime.sleep(60)\n");
	ASSERT_TRUE(WaitFor([&] { return f.PaneText().find("sleeping") != std::string::npos; },
		10000));
	// A new text typed, then Run in a terminal, with the script still going.
	const char escape[] = {B_ESCAPE, 0};
	PostKey(f.window, escape);
	PostKey(f.window, "a", B_COMMAND_KEY);
	SyncWindow(f.window);
	PostKeys(f.window, "print('from Run')");
	SyncWindow(f.window);
	EXPECT_EQ(f.Locked([&] { return std::string(f.window->text_view->Text()); }),
		"print('from Run')");
	f.Command(MSG_RUN);
	EXPECT_TRUE(WaitFor([&] {
		return ReadFileBytes(log + "/output").find("from Run\n\nPress <Enter>")
			!= std::string::npos;
	}, 10000)) << ReadFileBytes(log + "/output");
	EXPECT_TRUE(f.Locked([&] { return f.P()->Running(); }));
	f.Command(MSG_STOP);
	EXPECT_TRUE(f.WaitForEnd());
	SetTestEnv("FAKE_TERM_DIR", nullptr);
}

TEST(PaneCommandsTest, ThePanesTextFollowsTheTextSize)
{
	Fixture f;
	f.Command(MSG_OUTPUT_PANE);
	for (uint32 what : {MSG_TEXT_BIGGER, MSG_TEXT_BIGGER, MSG_TEXT_SMALLER, MSG_TEXT_NORMAL}) {
		f.Command(what);
		BFont text, pane;
		f.window->Lock();
		f.window->text_view->GetFont(&text);
		f.P()->pane->GetFont(&pane);
		f.window->Unlock();
		EXPECT_EQ(pane.Size(), f.Locked([&] { return f.window->editor_commands->TextSize(); }));
		EXPECT_TRUE(pane.IsFixed());
		// The script's terminal is as many characters wide as the pane shows, at any
		// screen scale: the pane less its scroll bar and margins, in the font's widths.
		int32 columns = 0, rows = 0;
		float width = f.Locked([&] { return f.P()->pane->Frame().Width(); });
		f.window->Lock();
		f.P()->pane->GetTerminalSize(&columns, &rows);
		f.window->Unlock();
		float per_character = pane.StringWidth("MMMMMMMMMM") / 10;
		EXPECT_NEAR(columns, (width - B_V_SCROLL_BAR_WIDTH - 6) / per_character, 1.5) << what;
	}
}

}  // namespace
