// The main window in process: layout, keys, the line label, the last script, Clear,
// the launch bookkeeping and saving the settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>

#include <Application.h>
#include <Box.h>
#include <Entry.h>
#include <Font.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <OS.h>
#include <Path.h>
#include <StringView.h>
#include <TextControl.h>
#include <ToolkitGlue.h>

#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <NewTextView.h>
#include <PythonColour.h>
#include <ScrivletMessages.h>
#include <ScrivletWindow.h>
#include <Window_Data.h>

#include "GuiTest.h"
#include "TempHome.h"
#include "TextDisplay.h"

namespace {

std::string Source(const char* relative)
{
	const char* dir = getenv("SCRIVLET_SOURCE_DIR");
	return std::string(dir ? dir : ".") + "/" + relative;
}

// A window as the start-up builds it, with the four paths filled in.
struct Fixture {
	TempHome home;
	ScrivletWindow* window = nullptr;

	explicit Fixture(const std::string& last_script = "", bool write_script = false,
		BRect frame = BRect(100, 100, 300, 300))
	{
		if (write_script) {
			mkdir((home.Path() + "/.config").c_str(), 0700);
			mkdir(home.ProgramFolder().c_str(), 0755);
			WriteFileBytes(home.ProgramFolder() + "/Scrivlet_Script", last_script);
		}
		window = new ScrivletWindow(frame, true, false, true, true, 'R', "");
		window->Show();
		EXPECT_TRUE(window->Lock());
		strcpy(window->shell_path, "/bin/bash");
		strcpy(window->python_path, "/usr/bin/python3");
		strcpy(window->terminal_path, Source("tests/fake-terminal").c_str());
		strcpy(window->docs_path, Source("tests/fake-docs").c_str());
		window->UpdatePathLabel();
		window->Unlock();
		SyncWindow(window);
	}
	~Fixture()
	{
		if (window->Lock()) {
			window->prefs_open = false;
			window->Quit();
		}
	}

	std::string Text()
	{
		window->Lock();
		std::string text(window->text_view->Text(), window->text_view->TextLength());
		window->Unlock();
		return text;
	}
	void Type(const char* text)
	{
		PostKeys(window, text);
		SyncWindow(window);
	}
	void Key(const char* bytes)
	{
		PostKey(window, bytes, 0);
		SyncWindow(window);
	}
	void Command(uint32 what)
	{
		window->PostMessage(what);
		SyncWindow(window);
	}
};

// The titles the menu bar shows whole on the screen: runs of dark pixels in its rows,
// one run a title (the letters of a title lie closer than 6 pixels); a run that reaches
// the window's right edge is cut off and does not count.
int MenuTitlesShown(ScrivletWindow* window)
{
	int titles = 0;
	RunOnMain([&] {
		Fl_Window* fl = toolkit_window_of(window);
		if (fl == nullptr || !fl->shown())
			return;
		int width = fl->w(), height = 19;
		XImage* image = XGetImage(fl_display, fl_xid(fl), 0, 0, width, height, AllPlanes, ZPixmap);
		if (image == nullptr)
			return;
		int gap = 100, run_end = -1;
		bool in_run = false;
		for (int x = 0; x < width; x++) {
			bool dark = false;
			for (int y = 3; y < height - 3 && !dark; y++) {
				unsigned long pixel = XGetPixel(image, x, y);
				dark = ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff) < 3 * 100;
			}
			if (dark) {
				if (!in_run && gap >= 6)
					titles++;
				in_run = true;
				gap = 0;
				run_end = x;
			} else {
				gap++;
				if (gap >= 6)
					in_run = false;
			}
		}
		if (run_end >= width - 3)
			titles--;
		XDestroyImage(image);
	});
	return titles;
}

BRect InWindow(BView* view)
{
	BRect r = view->Frame();
	for (BView* p = view->Parent(); p != nullptr; p = p->Parent())
		r.OffsetBy(p->Frame().left, p->Frame().top);
	return r;
}

}  // namespace

TEST(MainWindow, LayoutAtTheDefaultFrame)
{
	Fixture f;
	ScrivletWindow* w = f.window;
	ASSERT_TRUE(w->Lock());
	EXPECT_STREQ(w->Title(), "Scrivlet");
	EXPECT_EQ(w->Frame(), BRect(100, 100, 300, 300));
	EXPECT_EQ(w->Bounds(), BRect(0, 0, 200, 200));
	ASSERT_EQ(w->CountChildren(), 3);
	EXPECT_STREQ(w->ChildAt(0)->Name(), "bg");
	EXPECT_STREQ(w->ChildAt(1)->Name(), "menu_bar");
	EXPECT_STREQ(w->ChildAt(2)->Name(), "Scroller");
	EXPECT_EQ(w->status_box->Frame(), BRect(0, 186, 186, 200));
	EXPECT_EQ(w->options_field->Frame(), BRect(0, 0, 110, 14));
	EXPECT_EQ(w->line_label->Frame(), BRect(115, 0, 175, 14));
	// No room for the path beside them in a strip 187 units wide: it gives way.
	EXPECT_TRUE(w->path_label->IsHidden());
	EXPECT_EQ(InWindow(w->text_view), BRect(0, 21, 186, 185));
	EXPECT_EQ(w->text_view->TextRect(), BRect(5, 0, 183, 165));
	EXPECT_LT(w->menu_bar->Frame().bottom, 21);
	EXPECT_FLOAT_EQ(w->options_field->Divider(), 40);
	EXPECT_STREQ(w->options_field->Label(), "Options:");
	EXPECT_STREQ(w->line_label->Text(), "Line: ");
	EXPECT_STREQ(w->path_label->Text(), "Path: /usr/bin/python3");
	EXPECT_TRUE(w->text_view->IsFocus());
	EXPECT_TRUE(w->text_view->DoesWordWrap());
	EXPECT_TRUE(w->text_view->DoesAutoindent());
	EXPECT_EQ(w->text_view->TextLength(), 0);
	w->Unlock();
}

TEST(MainWindow, MenusCarryTheirCodesAndShortcuts)
{
	Fixture f;
	ScrivletWindow* w = f.window;
	ASSERT_TRUE(w->Lock());
	struct Item {
		BMenu* menu;
		const char* label;
		uint32 what;
		char shortcut;
	} table[] = {
		{w->file_menu, "Open\xE2\x80\xA6", MSG_OPEN, 'O'},
		{w->file_menu, "Save", MSG_SAVE, 'S'},
		{w->file_menu, "Save As\xE2\x80\xA6", MSG_SAVE_AS, 0},
		{w->file_menu, "Exit", MSG_EXIT, 'Q'},
		{w->options_menu, "Run", MSG_RUN, 'R'},
		{w->options_menu, "Clear", MSG_CLEAR, 'M'},
		{w->options_menu, "Preferences\xE2\x80\xA6", MSG_PREFS, 'P'},
		{w->docs_menu, "Scan for selected word\xE2\x80\xA6", MSG_SCAN, 'D'},
		{w->docs_menu, "Open Python Terminal", MSG_TERMINAL, 'T'},
	};
	// Options keeps its three items first and in order; the runs in the window come after.
	ASSERT_EQ(w->options_menu->CountItems(), 6);
	for (int32 i = 0; i < 3; i++)
		EXPECT_STREQ(w->options_menu->ItemAt(i)->Label(), table[4 + i].label);
	EXPECT_EQ(w->docs_menu->CountItems(), 2);
	// File keeps its four items first and in order; New and Open Recent come after.
	ASSERT_EQ(w->file_menu->CountItems(), 6);
	for (int32 i = 0; i < 4; i++)
		EXPECT_STREQ(w->file_menu->ItemAt(i)->Label(), table[i].label);
	EXPECT_STREQ(w->file_menu->ItemAt(4)->Label(), "New");
	EXPECT_STREQ(w->file_menu->ItemAt(5)->Label(), "Open Recent");
	for (const Item& item : table) {
		BMenuItem* found = item.menu->FindItem(item.label);
		ASSERT_NE(found, nullptr) << item.label;
		EXPECT_EQ(found->Command(), item.what) << item.label;
		EXPECT_EQ(found->Shortcut(), item.shortcut) << item.label;
	}
	EXPECT_EQ(w->run_item->Trigger(), 'R');
	w->Unlock();
}

TEST(MainWindow, ResizingKeepsTheStripAndFollowsTheWidth)
{
	Fixture f;
	ScrivletWindow* w = f.window;
	ASSERT_TRUE(w->Lock());
	w->ResizeTo(300, 250);
	w->Unlock();
	ASSERT_TRUE(WaitFor([&] {
		w->Lock();
		bool done = w->text_view->TextRect() == BRect(5, 0, 283, 229);
		w->Unlock();
		return done;
	}, 5000));
	ASSERT_TRUE(w->Lock());
	EXPECT_EQ(w->status_box->Frame(), BRect(0, 236, 286, 250));
	EXPECT_EQ(w->options_field->Frame(), BRect(0, 0, 110, 14));
	EXPECT_EQ(w->line_label->Frame(), BRect(115, 0, 175, 14));
	// The path after the Line label, the text's form at the strip's end, cut short
	// between them.
	EXPECT_FALSE(w->path_label->IsHidden());
	EXPECT_EQ(w->path_label->Frame().left, 180);
	EXPECT_EQ(w->form_label->Frame().right, 286);
	EXPECT_EQ(w->path_label->Frame().right + 5, w->form_label->Frame().left);
	EXPECT_EQ(InWindow(w->text_view), BRect(0, 21, 286, 235));
	w->ResizeTo(200, 200);
	w->Unlock();
	// Back at the first size the text rect's bottom is H - 21, not H - 35.
	EXPECT_TRUE(WaitFor([&] {
		w->Lock();
		bool done = w->text_view->TextRect() == BRect(5, 0, 183, 179);
		w->Unlock();
		return done;
	}, 5000));
}

// The first window: every menu whole and 80 columns by 25 lines of text, measured on
// the text view itself, with and without wrapping.
TEST(MainWindow, TheFittingFrameShowsEveryMenuAndEightyByTwentyFive)
{
	TempHome home;
	for (bool wrap : {true, false}) {
		SCOPED_TRACE(wrap ? "wrapping" : "not wrapping");
		ScrivletWindow* w = new ScrivletWindow(BRect(100, 100, 300, 300), wrap, false, true,
			true, 'R', "");
		w->FitToContents();  // before it shows, as the start does
		w->Show();
		SyncWindow(w);
		ASSERT_TRUE(w->Lock());
		EXPECT_EQ(w->Frame().LeftTop(), BPoint(100, 100));
		w->Unlock();
		if (wrap) {
			EXPECT_TRUE(WaitFor([&] { return MenuTitlesShown(w) == 5; }, 3000))
				<< MenuTitlesShown(w) << " menus show whole";
		}
		ASSERT_TRUE(w->Lock());
		std::string line;
		for (int i = 0; line.size() < 80; i++)
			line += static_cast<char>('0' + i % 10);
		std::string text;
		for (int i = 0; i < 27; i++)
			text += line + "\n";
		text += line + "12";  // 82 columns
		w->text_view->SetText(text.c_str());
		w->text_view->Select(0, 0);
		w->text_view->ScrollToSelection();
		float height = 0;
		float top = w->text_view->PointAt(0, &height).y;
		float room = w->text_view->Bounds().Height() + 1 - (wrap ? 0 : B_H_SCROLL_BAR_HEIGHT);
		// Line 25 shows whole, line 27 not at all.
		EXPECT_LE(w->text_view->PointAt(24 * 81).y + height, room);
		EXPECT_GT(w->text_view->PointAt(26 * 81).y, room);
		if (wrap) {
			// 80 columns on one row; 82 take two.
			EXPECT_EQ(w->text_view->PointAt(79).y, top);
			EXPECT_EQ(w->text_view->PointAt(80).y, top);
			EXPECT_GT(w->text_view->PointAt(27 * 81 + 81).y, w->text_view->PointAt(27 * 81).y);
		} else {
			// The caret after the 80th column is in sight without scrolling sideways.
			float left = w->text_view->PointAt(0).x;
			w->text_view->Select(80, 80);
			w->text_view->ScrollToSelection();
			EXPECT_EQ(w->text_view->PointAt(0).x, left);
		}
		w->Quit();
	}
}

// Enter copies the leading blanks of the line it breaks; after code that ends in a colon
// it adds a level, after a statement that ends its block it takes one away, in the
// document's style (tabs here, as a new document has them by default).
TEST(MainWindow, EnterIndentsAfterAColonAndDedentsAfterAStatementThatEndsABlock)
{
	struct Case {
		const char* typed;
		bool indent;
		const char* expected;
	} cases[] = {
		{"\tif x:\n", true, "\tif x:\n\t\t"},
		{"\tif x:\n", false, "\tif x:\n\t"},
		{"if x: \n", true, "if x: \n\t"},
		{"if x:  # why\n", true, "if x:  # why\n\t"},
		{"d = {'k':\n", true, "d = {'k':\n\t"},
		{"s = 'a:'\n", true, "s = 'a:'\n"},
		{"x = 1  # a:\n", true, "x = 1  # a:\n"},
		{"if x:\n\n", true, "if x:\n\t\n\t"},
		{"\n", true, "\n"},
		{"x\xC3\xA9\n", true, "x\xC3\xA9\n"},
		{"  def f():\n", true, "  def f():\n  \t"},
		{"def f():\nreturn 1\n", true, "def f():\n\treturn 1\n"},
		{"while x:\nif y:\nbreak\n", true, "while x:\n\tif y:\n\t\tbreak\n\t"},
		{"\t\traise ValueError('x')\n", true, "\t\traise ValueError('x')\n\t"},
		{"\tpass  # done\n", true, "\tpass  # done\n"},
		{"\treturn (1,\n", true, "\treturn (1,\n\t"},
		{"\tpass\n", false, "\tpass\n\t"},
	};
	for (const Case& c : cases) {
		Fixture f;
		if (!c.indent) {
			f.window->Lock();
			f.window->auto_indent = false;
			f.window->RestoreEverything();
			f.window->Unlock();
		}
		f.Type(c.typed);
		EXPECT_EQ(f.Text(), c.expected) << "typed: " << c.typed;
	}
}

// The rule looks at the text before the caret, wherever the caret came from: a line
// restored or opened ends in a colon as well as one just typed.
TEST(MainWindow, EnterLooksAtTheCodeBeforeTheCaret)
{
	Fixture f;
	f.window->Lock();
	f.window->text_view->SetText("def f():\n\tpass\nif x: y = 1");
	f.window->text_view->Select(8, 8);  // after "def f():"
	f.window->Unlock();
	f.Key("\n");
	EXPECT_EQ(f.Text(), "def f():\n\t\n\tpass\nif x: y = 1");
	f.window->Lock();
	f.window->text_view->Select(22, 22);  // after "if x:"
	f.window->Unlock();
	f.Key("\n");
	EXPECT_EQ(f.Text(), "def f():\n\t\n\tpass\nif x:\n\t y = 1");
	// Inside a triple-quoted string a colon is text.
	f.window->Lock();
	f.window->text_view->SetText("s = \"\"\"\nnot code:");
	f.window->text_view->Select(17, 17);
	f.window->Unlock();
	f.Key("\n");
	EXPECT_EQ(f.Text(), "s = \"\"\"\nnot code:\n");
}

TEST(MainWindow, LineLabelShowsTheRunScriptsLineNumber)
{
	Fixture f;
	auto label = [&] {
		f.window->Lock();
		std::string text = f.window->line_label->Text();
		f.window->Unlock();
		return text;
	};
	EXPECT_TRUE(WaitFor([&] { return label() == "Line: 2"; }, 3000)) << label();
	f.Type("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
	EXPECT_TRUE(WaitFor([&] { return label() == "Line: 11"; }, 3000)) << label();
	f.window->Lock();
	EXPECT_EQ(f.window->text_view->shown_line, 11);
	f.window->Unlock();
}

// The label follows the caret with the key that moved it, and after a move that is no
// key (a jump to a line, a click), with no pulse in between: read as soon as the window
// has handled the move, every time.
TEST(MainWindow, TheLineLabelFollowsTheCaretAtOnce)
{
	Fixture f;
	auto label = [&] {
		f.window->Lock();
		std::string text = f.window->line_label->Text();
		f.window->Unlock();
		return text;
	};
	f.Type("a\nb\nc\nd\ne\nf");
	EXPECT_EQ(label(), "Line: 7");
	const char* up = "\x1e";
	for (int line = 6; line >= 2; line--) {
		f.Key(up);
		EXPECT_EQ(label(), "Line: " + std::to_string(line));
	}
	PostKey(f.window, "\x04", B_COMMAND_KEY);  // Ctrl+End
	SyncWindow(f.window);
	EXPECT_EQ(label(), "Line: 7");
	for (int32 line : {3, 0, 5}) {
		f.window->Lock();
		f.window->text_view->GoToLine(line);
		f.window->Unlock();
		SyncWindow(f.window);
		EXPECT_EQ(label(), "Line: " + std::to_string(line + 2));
	}
}

TEST(MainWindow, RestoresTheLastScript)
{
	struct Case {
		const char* file;
		bool write;
		const char* expected;
	} cases[] = {
		{"#!/usr/bin/python3 \nprint(1)\nprint(2)\n", true, "print(1)\nprint(2)"},
		{"#!/usr/bin/python3 -u\nx = 1\n\n", true, "x = 1\n"},
		{"#!/usr/bin/python3 \nab\n", true, "ab"},
		{"#!/usr/bin/python3 \na\n", true, ""},
		{"#!/usr/bin/python3 \n\n", true, ""},
		{"#!/usr/bin/python3 no newline at all", true, ""},
		{"", false, ""},
	};
	for (const Case& c : cases) {
		Fixture f(c.file, c.write);
		EXPECT_EQ(f.Text(), c.expected) << c.file;
		f.window->Lock();
		EXPECT_STREQ(f.window->options_field->Text(), "") << "options come from the settings";
		EXPECT_TRUE(f.window->text_view->IsFocus());
		f.window->Unlock();
	}
}

TEST(MainWindow, ClearEmptiesTheTextAndEndsTheLinkToTheFile)
{
	Fixture f;
	f.window->Lock();
	f.window->options_field->SetText("-u");
	f.window->has_file = true;
	f.window->current_entry->SetTo("/tmp/some-script.py");
	f.window->Set_Title(f.window->current_entry);
	f.window->Unlock();
	f.Command(MSG_CLEAR);
	EXPECT_EQ(f.Text(), "");
	f.window->Lock();
	EXPECT_STREQ(f.window->Title(), "Scrivlet");
	// The next Save asks for a name instead of writing over the old file.
	EXPECT_FALSE(f.window->has_file);
	EXPECT_STREQ(f.window->options_field->Text(), "-u");
	f.window->Unlock();
}

// Any edit marks the document modified, and the title says so; Clear, Open and a save
// that worked make it clean again.
TEST(MainWindow, TheTitleShowsUnsavedChanges)
{
	Fixture f;
	std::string path = f.home.Path() + "/x.py";
	auto title = [&] {
		f.window->Lock();
		std::string t = f.window->Title();
		bool modified = f.window->modified;
		f.window->Unlock();
		EXPECT_EQ(modified, t.size() > 2 && t.substr(t.size() - 2) == " *") << t;
		return t;
	};
	EXPECT_EQ(title(), "Scrivlet");
	f.Type("a");
	EXPECT_EQ(title(), "Scrivlet *");
	f.Key("\x08");  // Backspace: an empty unnamed text holds nothing to ask about
	EXPECT_EQ(title(), "Scrivlet *");
	f.Command(MSG_CLEAR);
	EXPECT_EQ(title(), "Scrivlet");
	WriteFileBytes(path, "print(1)\n");
	BMessage open(MSG_OPEN_REFS);
	entry_ref ref(path.c_str());
	open.AddRef("refs", &ref);
	f.window->PostMessage(&open);
	SyncWindow(f.window);
	EXPECT_EQ(title(), "Scrivlet -> x.py");
	f.Key("\x04");  // End
	f.Type("#");
	EXPECT_EQ(title(), "Scrivlet -> x.py *");
	f.Command(MSG_SAVE);
	EXPECT_EQ(title(), "Scrivlet -> x.py");
	EXPECT_EQ(ReadFileBytes(path), "#!/usr/bin/python3 \nprint(1)#\n");
	// Undo is an edit too.
	f.window->Lock();
	f.window->text_view->Undo();
	f.window->Unlock();
	SyncWindow(f.window);
	EXPECT_EQ(title(), "Scrivlet -> x.py *");
}

TEST(MainWindow, TheViewMenuSwitchesColouringAndLineNumbersAndSavesThem)
{
	Fixture f;
	ScrivletWindow* w = f.window;
	auto state = [&] {
		EXPECT_TRUE(w->Lock());
		std::vector<bool> s = {w->colour_item->IsMarked(), w->text_view->DoesPythonColouring(),
			w->numbers_item->IsMarked(), w->text_view->ShowsLineNumbers()};
		w->Unlock();
		return s;
	};
	ASSERT_TRUE(w->Lock());
	ASSERT_EQ(w->menu_bar->CountItems(), 5);
	EXPECT_EQ(w->menu_bar->ItemAt(4)->Submenu(), w->view_menu);
	EXPECT_STREQ(w->view_menu->ItemAt(0)->Label(), "Colour Python");
	EXPECT_STREQ(w->view_menu->ItemAt(1)->Label(), "Line Numbers");
	EXPECT_EQ(w->view_menu->ItemAt(0)->Command(), static_cast<uint32>(MSG_COLOUR_PYTHON));
	EXPECT_EQ(w->view_menu->ItemAt(1)->Command(), static_cast<uint32>(MSG_LINE_NUMBERS));
	w->Unlock();
	EXPECT_EQ(state(), (std::vector<bool>{true, true, false, false}));
	// The window's view colours Python: "import" shows as a keyword while it is on.
	auto keyword_shown = [&] {
		EXPECT_TRUE(w->Lock());
		bool keyword = false;
		{
			ToolkitLock lock;
			auto* display = dynamic_cast<TextDisplay*>(w->text_view->ToolkitWidget());
			keyword = display != nullptr && display->StyleAt(0) == python_colour::kKeyword;
		}
		w->Unlock();
		return keyword;
	};
	ASSERT_TRUE(w->Lock());
	w->text_view->SetText("import os\n");
	w->Unlock();
	EXPECT_TRUE(keyword_shown());

	struct Step {
		uint32 what;
		std::vector<bool> after;
	} steps[] = {
		{MSG_LINE_NUMBERS, {true, true, true, true}},
		{MSG_COLOUR_PYTHON, {false, false, true, true}},
		{MSG_LINE_NUMBERS, {false, false, false, false}},
		{MSG_COLOUR_PYTHON, {true, true, false, false}},
		{MSG_COLOUR_PYTHON, {false, false, false, false}},
	};
	for (const Step& s : steps) {
		BMessage message(s.what);
		w->PostMessage(&message);
		SyncWindow(w);
		EXPECT_EQ(state(), s.after) << s.what;
	}
	EXPECT_FALSE(keyword_shown());
	// Saved as the settings file's keys.
	ASSERT_TRUE(w->Lock());
	w->SaveEverything();
	w->Unlock();
	std::string prefs = ReadFileBytes(f.home.ProgramFolder() + "/Scrivlet.Prefs");
	EXPECT_NE(prefs.find("\nColour Python = 0\n"), std::string::npos) << prefs;
	EXPECT_EQ(prefs.find("Line Numbers"), std::string::npos) << prefs;
}

TEST(MainWindow, TheLineLabelShowsLongNumbersWhole)
{
	Fixture f;
	std::string text;
	for (int i = 0; i < 20000; i++)
		text += "x\n";
	ASSERT_TRUE(f.window->Lock());
	f.window->text_view->SetText(text.c_str());
	f.window->text_view->Select(static_cast<int32>(text.size()), static_cast<int32>(text.size()));
	f.window->Unlock();
	auto label = [&] {
		f.window->Lock();
		std::string t = f.window->line_label->Text();
		f.window->Unlock();
		return t;
	};
	EXPECT_TRUE(WaitFor([&] { return label() == "Line: 20002"; }, 3000)) << label();
	ASSERT_TRUE(f.window->Lock());
	BFont font;
	f.window->line_label->GetFont(&font);
	EXPECT_LE(font.StringWidth("Line: 20002"), f.window->line_label->Bounds().Width() - 1);
	// At its own size: the strip gives it the room, the Options field a little less.
	EXPECT_EQ(font.Size(), be_plain_font->Size());
	EXPECT_FALSE(f.window->options_field->IsHidden());
	EXPECT_LE(f.window->options_field->Frame().right + 5, f.window->line_label->Frame().left);
	f.window->Unlock();
}
