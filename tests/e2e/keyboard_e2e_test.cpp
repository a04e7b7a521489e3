// The keyboard on the real program under a window manager, driven as a person would:
// every menu by its letter or F10, items by letters, arrows and Enter; nothing done with
// a menu open ends the program; the questions' buttons and the find bar by keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Desktop.h"
#include "TempHome.h"
#include "Timeouts.h"

namespace {

struct Desk {
	TempHome home;
	std::unique_ptr<Editor> editor;
	std::string window;

	explicit Desk(const std::string& prefs = "")
	{
		mkdir((home.Path() + "/.config").c_str(), 0700);
		mkdir(home.ProgramFolder().c_str(), 0755);
		for (const char* name : {"a.py", "b.py"})
			WriteFileBytes(home.Path() + "/" + name, std::string("#!/usr/bin/python3\n") + name + "\n");
		WriteFileBytes(home.ProgramFolder() + "/Recent_Files",
			home.Path() + "/a.py\n" + home.Path() + "/b.py\n");
		if (!prefs.empty())
			WriteFileBytes(home.ProgramFolder() + "/Scrivlet.Prefs", prefs);
		editor.reset(new Editor(home.Path()));
		window = Editor::FindWindow("^Scrivlet$");
		EXPECT_FALSE(window.empty()) << "no Scrivlet window appeared";
		WindowManager::Activate(window);
	}
	bool Alive() { return editor->WaitExit(0) == -1; }
	std::string LastScript() { return ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"); }
};

void Keys(const std::string& keys)
{
	Shell("xdotool key --delay 120 " + keys);
}

}  // namespace

TEST(KeyboardEndToEnd, EveryMenuAndItemByKeys)
{
	WindowManager manager;
	struct Case {
		const char* what;
		const char* typed;  // into the text first
		const char* keys;
		const char* title;        // the window's title afterwards, or NULL
		const char* last_script;  // what the quit saves as the last script, or NULL
		const char* prefs_line;   // a line the settings file then has, or NULL
		bool terminal;            // the terminal was started
	} cases[] = {
		{"Alt+F, a submenu's letter and Right", "", "alt+f r Right Down Return",
			"Scrivlet -> b.py", nullptr, nullptr, false},
		{"F10 opens File; Enter opens a submenu", "", "F10 r Return Return",
			"Scrivlet -> a.py", nullptr, nullptr, false},
		{"Edit's letters", "abc", "alt+e a alt+e t alt+e p alt+e p", nullptr,
			"#!/usr/bin/python3 \nabcabc\n", nullptr, false},
		{"F10, the arrows to View and Enter", "",
			"F10 Right Right Right Right Down Down Return", nullptr, nullptr, "Line Numbers",
			false},
		{"Alt+O then its letter (Clear asks first)", "x", "alt+o c", nullptr,
			"#!/usr/bin/python3 \n\n", nullptr, false},
		{"Alt+D then its letter", "", "alt+d o", nullptr, nullptr, nullptr, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		char dir[] = "/tmp/scrivlet-menu-XXXXXX";
		ASSERT_NE(mkdtemp(dir), nullptr);
		std::string log = dir;
		Desk desk("1 line(s):\nTerminal = FAKE_TERM_DIR=" + Quoted(log) + " "
			+ SourcePath("tests/fake-terminal") + "\n");
		ASSERT_FALSE(desk.window.empty());
		if (c.typed[0] != '\0')
			Editor::Type(desk.window, c.typed);
		Keys(c.keys);
		if (c.title != nullptr) {
			EXPECT_TRUE(Editor::WaitTitle(desk.window, c.title)) << Editor::WindowName(desk.window);
		}
		if (c.terminal) {
			EXPECT_TRUE(WaitForFile(log + "/args", ""));
		}
		// Clear asks before it drops unsaved text.
		if (std::string(c.keys) == "alt+o c") {
			std::string question = Editor::FindWindow("^Unsaved Changes$");
			ASSERT_FALSE(question.empty());
			Editor::Key(question, "d");
			EXPECT_TRUE(Editor::WaitGone(question));
		}
		Editor::Key(desk.window, "ctrl+q");
		ASSERT_EQ(desk.editor->WaitExit(), 0);
		if (c.last_script != nullptr) {
			EXPECT_EQ(desk.LastScript(), c.last_script);
		}
		if (c.prefs_line != nullptr) {
			EXPECT_NE(ReadFileBytes(desk.home.ProgramFolder() + "/Scrivlet.Prefs").find(c.prefs_line),
				std::string::npos);
		}
		Shell("rm -rf " + Quoted(log));
	}
}

TEST(KeyboardEndToEnd, NothingDoneWithAMenuOpenEndsTheProgram)
{
	WindowManager manager;
	Desk desk;
	ASSERT_FALSE(desk.window.empty());
	Geometry g = Editor::WindowGeometry(desk.window);
	std::string file_title = "mousemove --window " + desk.window + " 18 9";
	std::string away = "mousemove " + std::to_string(g.x + 600) + " " + std::to_string(g.y + 400);
	enum Opening { kClick, kAltF, kNone };
	struct Case {
		const char* what;
		Opening opening;      // File by a click on it, by Alt+F, or by the actions
		std::string actions;  // xdotool commands, the pointer off the menus
	} cases[] = {
		{"BackSpace", kClick, "key BackSpace"},
		{"Shift+Tab", kClick, "key shift+Tab"},
		{"Up", kClick, "key Up"},
		{"Down, Tab, Left, Right", kClick, "key Down Tab Left Right Right"},
		{"Home, End, Page keys, Delete", kClick, "key Home End Page_Up Page_Down Delete"},
		{"keys right after Escape", kClick, "key --delay 0 Escape BackSpace Up shift+Tab"},
		{"a click off the menus and keys at once", kClick, "click 1 key --delay 0 BackSpace Up"},
		{"Enter and Space on a title, then back", kClick, "key Return Up space BackSpace"},
		{"opened by the keyboard", kAltF, "key Up BackSpace shift+Tab"},
		{"a drag off the menus", kNone,
			file_title + " mousedown 1 sleep 0.3 " + away + " sleep 0.3 key Up BackSpace mouseup 1"},
		{"a drag off and back", kNone,
			file_title + " mousedown 1 sleep 0.3 " + away + " sleep 0.2 " + file_title
				+ " sleep 0.2 " + away + " mouseup 1 key Up"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		WindowManager::Activate(desk.window);
		if (c.opening == kClick)
			Shell("xdotool " + file_title + " click 1 sleep 0.3 " + away + " sleep 0.3");
		else if (c.opening == kAltF)
			Shell("xdotool " + away + " key alt+f sleep 0.3 mousemove_relative 5 5 sleep 0.3");
		Shell("xdotool " + c.actions);
		usleep(300000);
		Keys("Escape");
		ASSERT_TRUE(desk.Alive());
	}
	Editor::Type(desk.window, "still here");
	Editor::Key(desk.window, "ctrl+q");
	ASSERT_EQ(desk.editor->WaitExit(), 0);
	EXPECT_EQ(desk.LastScript(), "#!/usr/bin/python3 \nstill here\n");
}

// The questions under a window manager: the keyboard starts on the default button, Tab
// and the arrows move it, Enter and Space press the button that has it.
TEST(KeyboardEndToEnd, QuestionsAnswerWithTheButtonThatHasTheKeyboard)
{
	WindowManager manager;
	const std::string kept = "#!/usr/bin/python3 \nkeep = 1\n";
	const std::string mine = "#!/usr/bin/python3 \nkeep = 1\nmine = 1";
	struct Case {
		const char* keys;
		bool changed_on_disk;  // another program changed the file: "File Changed"
		std::string file;      // the file's bytes afterwards
		const char* title;     // the window's title afterwards
	} cases[] = {
		// "Save changes to “x.py”?": Cancel, Don't Save, Save (the default).
		{"Tab Return", false, kept, "Scrivlet"},
		{"Tab space", false, kept, "Scrivlet"},
		{"Left KP_Enter", false, kept, "Scrivlet"},
		{"Return", false, mine, "Scrivlet"},
		{"Tab Tab Return", false, kept, "Scrivlet -> x.py *"},
		{"shift+Tab Return", false, kept, "Scrivlet -> x.py *"},
		{"Tab Escape", false, kept, "Scrivlet -> x.py *"},
		{"d", false, kept, "Scrivlet"},
		// "File Changed": Overwrite, Cancel (the default).
		{"Return", true, "another program\n", "Scrivlet -> x.py *"},
		{"Tab Return", true, mine, "Scrivlet -> x.py"},
		{"Right space", true, mine, "Scrivlet -> x.py"},
		{"o", true, mine, "Scrivlet -> x.py"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.keys) + (c.changed_on_disk ? " (File Changed)" : ""));
		TempHome home;
		std::string file = home.Path() + "/x.py";
		WriteFileBytes(file, kept);
		Editor editor(home.Path(), "x.py");
		std::string window = Editor::FindWindow("^Scrivlet -> x.py$");
		ASSERT_FALSE(window.empty());
		WindowManager::Activate(window);
		Editor::Key(window, "ctrl+End");
		Editor::Type(window, "mine = 1");
		ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> x.py *"));
		const char* title = "Unsaved Changes";
		if (c.changed_on_disk) {
			WriteFileBytes(file, "another program\n");
			Editor::Key(window, "ctrl+s");
			title = "File Changed";
		} else {
			Editor::Key(window, "ctrl+n");
		}
		std::string question = Editor::FindWindow(std::string("^") + title + "$");
		ASSERT_FALSE(question.empty());
		WindowManager::Activate(question);
		Keys(c.keys);
		EXPECT_TRUE(Editor::WaitGone(question));
		EXPECT_TRUE(Editor::WaitTitle(window, c.title)) << Editor::WindowName(window);
		EXPECT_EQ(ReadFileBytes(file), c.file);
	}
}

// The find bar by keys: Tab goes from Find to Replace, then through the buttons and the
// options; Escape closes the bar from any of them; a regular expression replaces with
// its groups.
TEST(KeyboardEndToEnd, TheFindBarByKeys)
{
	WindowManager manager;
	TempHome home;
	Editor editor(home.Path());
	std::string window = Editor::FindWindow("^Scrivlet");
	ASSERT_FALSE(window.empty());
	WindowManager::Activate(window);
	Editor::Type(window, "a = 1\nbb = 22\n");
	Keys("ctrl+Home");
	// Find, Replace, Next, Previous, Replace, Replace All, four options: Escape from each
	// puts the keyboard back in the text, where a typed "#" lands.
	for (int tabs = 0; tabs < 10; tabs++) {
		SCOPED_TRACE(std::to_string(tabs) + " tabs");
		Keys("ctrl+f");
		for (int i = 0; i < tabs; i++)
			Keys("Tab");
		Keys("Escape");
		Editor::Type(window, "#");
	}
	// Tab from the find field to the replace field; eight more to the regular
	// expression box, four back to Replace All.
	Keys("ctrl+h");
	Editor::Type(window, "(#*)(\\w+) = (\\d+)");
	Keys("Tab");
	Editor::Type(window, "\\3 = \\2\\1");
	Keys("Tab Tab Tab Tab Tab Tab Tab Tab space shift+Tab shift+Tab shift+Tab shift+Tab space Escape");
	Keys("ctrl+q");
	ASSERT_EQ(editor.WaitExit(), 0);
	EXPECT_EQ(ReadFileBytes(home.ProgramFolder() + "/Scrivlet_Script"),
		"#!/usr/bin/python3 \n1 = a##########\n22 = bb\n\n");
}

// Preferences by keys: Tab goes through every control and past the last one back to the
// first; Shift+Tab goes back over that end; Space sets a check box.
TEST(KeyboardEndToEnd, PreferencesByTabAndSpaceWrapAround)
{
	WindowManager manager;
	Desk desk;
	ASSERT_FALSE(desk.window.empty());
	Keys("ctrl+p");
	std::string prefs = Editor::FindWindow("^Preferences$");
	ASSERT_FALSE(prefs.empty());
	WindowManager::Activate(prefs);
	// Wrap Text, Bold Text, Indent after :, the four paths, About..., Run Key, then Save as
	// Executable script; one more Tab wraps to Wrap Text, Shift+Tab comes back.
	Keys("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space Tab space shift+Tab shift+Tab");
	// Shift+Tab from the executable box: the Run Key field, where a letter replaces R.
	Keys("BackSpace k");
	Keys("alt+F4");
	EXPECT_TRUE(Editor::WaitGone(prefs));
	std::string saved = ReadFileBytes(desk.home.ProgramFolder() + "/Scrivlet.Prefs");
	EXPECT_NE(saved.find("wrap text = 0\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Set +x = 0\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Run Key = k\n"), std::string::npos) << saved;
	Keys("ctrl+q");
	EXPECT_EQ(desk.editor->WaitExit(), 0);
}
