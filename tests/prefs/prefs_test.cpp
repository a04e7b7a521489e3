// The preferences window against a real main window: what it shows, what closing it
// applies and saves, and that the main window cannot close meanwhile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <Application.h>
#include <CheckBox.h>
#include <MenuItem.h>
#include <Message.h>
#include <StringView.h>
#include <TextControl.h>

#include <NewTextView.h>
#include <ScrivletMessages.h>
#include <ScrivletPrefsWindow.h>
#include <ScrivletWindow.h>

#include "GuiTest.h"
#include "TempHome.h"

namespace {

// Drives a shown main window and its preferences window through posted messages, as the program's
// own commands would. Each test builds a Fixture, calls Open() to get the preferences window into
// prefs, changes or reads its controls, then calls Close(), after which the results are read from
// owner and from files in the temporary home. The two windows are tied by owner->prefs_open, which
// is set while the preferences are up and is what Close() waits on. Window members are touched
// only between Lock() and Unlock(), because each window handles its messages in a thread of its
// own.
struct Fixture {
	// Declared first, so the temporary home exists before the constructor body builds the main
	// window and is destroyed only after the destructor body has quit it.
	TempHome home;
	ScrivletWindow* owner;
	ScrivletPrefsWindow* prefs = nullptr;

	Fixture()
	{
		// The four flags come back in the first test as wrap on, bold off, indent on and
		// executable on, and 'R' as the run key.
		owner = new ScrivletWindow(BRect(100, 100, 300, 300), true, false, true, true, 'R', "");
		owner->Show();
		owner->Lock();
		strcpy(owner->shell_path, "/bin/bash");
		strcpy(owner->python_path, "/usr/bin/python3");
		strcpy(owner->terminal_path, "/bin/true #");
		strcpy(owner->docs_path, "/usr/bin/pydoc3");
		owner->Unlock();
	}
	~Fixture()
	{
		if (owner->Lock()) {
			owner->prefs_open = false;
			// Quit() is called with the window locked and destroys it, so no Unlock() may follow.
			owner->Quit();
		}
	}
	// As the Preferences command does it.
	void Open()
	{
		// Counted before posting, so the wait looks for one window more than there was, however
		// many the application already has.
		int32 before = be_app->CountWindows();
		owner->PostMessage(MSG_PREFS);
		SyncWindow(owner);
		ASSERT_TRUE(WaitFor([&] { return be_app->CountWindows() == before + 1; }, 5000));
		owner->Lock();
		EXPECT_TRUE(owner->prefs_open);
		owner->Unlock();
		prefs = FindPrefs();
		ASSERT_NE(prefs, nullptr);
		SyncWindow(prefs);
	}
	// Picks the preferences window out of the application's list by its dynamic type; gives null
	// when none is open.
	ScrivletPrefsWindow* FindPrefs()
	{
		for (int32 i = 0; i < be_app->CountWindows(); i++) {
			auto* w = dynamic_cast<ScrivletPrefsWindow*>(be_app->WindowAt(i));
			if (w != nullptr)
				return w;
		}
		return nullptr;
	}
	void Close()
	{
		prefs->PostMessage(B_QUIT_REQUESTED);
		// Posting returns at once, so the flag is polled, under the owner's lock each time, until
		// the preferences have closed.
		ASSERT_TRUE(WaitFor([&] {
			owner->Lock();
			bool closed = !owner->prefs_open;
			owner->Unlock();
			return closed;
		}, 5000));
		SyncWindow(owner);
		// The window is gone after closing, so the pointer is dropped; the next Open() finds the
		// new one.
		prefs = nullptr;
	}
};

}  // namespace

TEST(Preferences, ShowsTheCurrentSettingsAndOpensCentred)
{
	Fixture f;
	f.Open();
	ASSERT_TRUE(f.prefs->Lock());
	EXPECT_STREQ(f.prefs->Title(), "Preferences");
	// Centred on the owner: its frame runs from 100 to 300 and this one from 95 to 305, so both
	// have their middle at 200 on each axis.
	EXPECT_EQ(f.prefs->Frame(), BRect(95, 95, 305, 305));
	EXPECT_EQ(f.prefs->wrap_check->Value(), B_CONTROL_ON);
	EXPECT_EQ(f.prefs->bold_check->Value(), B_CONTROL_OFF);
	EXPECT_EQ(f.prefs->indent_check->Value(), B_CONTROL_ON);
	EXPECT_EQ(f.prefs->executable_check->Value(), B_CONTROL_ON);
	EXPECT_STREQ(f.prefs->shell_field->Text(), "/bin/bash");
	EXPECT_STREQ(f.prefs->python_field->Text(), "/usr/bin/python3");
	EXPECT_STREQ(f.prefs->terminal_field->Text(), "/bin/true #");
	EXPECT_STREQ(f.prefs->docs_field->Text(), "/usr/bin/pydoc3");
	EXPECT_STREQ(f.prefs->run_key_field->Text(), "R");
	EXPECT_STREQ(f.prefs->terminal_field->Label(), "Terminal");
	EXPECT_STREQ(f.prefs->terminal_field->Name(), "Path to term");
	EXPECT_FLOAT_EQ(f.prefs->shell_field->Divider(), 70);
	EXPECT_FLOAT_EQ(f.prefs->run_key_field->Divider(), 42);
	// Check boxes and fields take the height their font needs, whatever the frame says.
	EXPECT_GT(f.prefs->wrap_check->Frame().Height(), 8);
	f.prefs->Unlock();
	f.Close();
}

TEST(Preferences, AtMostOneWindowAndTheMainWindowStaysOpen)
{
	Fixture f;
	f.Open();
	int32 count = be_app->CountWindows();
	f.owner->PostMessage(MSG_PREFS);
	// Waits until the owner has handled the second request; without it the count could be compared
	// too early.
	SyncWindow(f.owner);
	EXPECT_EQ(be_app->CountWindows(), count);
	f.owner->Lock();
	EXPECT_FALSE(f.owner->QuitRequested());
	f.owner->Unlock();
	EXPECT_FALSE(FileExists(f.home.ProgramFolder() + "/Scrivlet.Prefs"))
		<< "a declined quit saves nothing";
	f.Close();
}

TEST(Preferences, ClosingAppliesAndSaves)
{
	Fixture f;
	f.Open();
	std::string python(300, 'p');
	// 301 characters with the slash, to show that a long path reaches the member, the label and
	// the file whole.
	python = "/" + python;
	ASSERT_TRUE(f.prefs->Lock());
	f.prefs->wrap_check->SetValue(B_CONTROL_OFF);
	f.prefs->bold_check->SetValue(B_CONTROL_ON);
	f.prefs->indent_check->SetValue(B_CONTROL_OFF);
	f.prefs->executable_check->SetValue(B_CONTROL_OFF);
	f.prefs->python_field->SetText(python.c_str());
	f.prefs->run_key_field->SetText("Ex");
	f.prefs->Unlock();
	f.Close();

	ASSERT_TRUE(f.owner->Lock());
	EXPECT_FALSE(f.owner->wrap_text);
	EXPECT_TRUE(f.owner->bold_text);
	EXPECT_FALSE(f.owner->auto_indent);
	EXPECT_FALSE(f.owner->save_executable);
	EXPECT_EQ(f.owner->run_key, 'E');
	EXPECT_EQ(std::string(f.owner->python_path), python);
	EXPECT_FALSE(f.owner->text_view->DoesWordWrap());
	EXPECT_FALSE(f.owner->text_view->indent_after_colon);
	BFont font;
	f.owner->text_view->GetFontAndColor(&font, nullptr);
	EXPECT_TRUE(font == *be_bold_font);
	EXPECT_EQ(std::string(f.owner->path_label->Text()), "Path: " + python);
	EXPECT_EQ(f.owner->run_item->Trigger(), 'E');
	EXPECT_EQ(f.owner->run_item->Shortcut(), 'R') << "the shortcut changes at the next start";
	f.owner->Unlock();

	std::string saved = ReadFileBytes(f.home.ProgramFolder() + "/Scrivlet.Prefs");
	// The line feeds at both ends pin a whole line, so a saved "Run Key = Ex" would not match.
	EXPECT_NE(saved.find("\nRun Key = E\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\nPython = " + python + "\n"), std::string::npos);
	EXPECT_NE(saved.find("\nwrap text = 0\n"), std::string::npos);
	EXPECT_TRUE(FileExists(f.home.ProgramFolder() + "/Scrivlet_Script"));

	f.Open();
	ASSERT_TRUE(f.prefs->Lock());
	EXPECT_STREQ(f.prefs->run_key_field->Text(), "E") << "only the first letter was kept";
	// An empty field stands for no run key: it is stored as 0, and 0 is shown as an empty field
	// again.
	f.prefs->run_key_field->SetText("");
	f.prefs->Unlock();
	f.Close();
	f.owner->Lock();
	EXPECT_EQ(f.owner->run_key, 0);
	f.owner->Unlock();
	f.Open();
	f.prefs->Lock();
	EXPECT_STREQ(f.prefs->run_key_field->Text(), "");
	f.prefs->Unlock();
	f.Close();
}

TEST(Preferences, ClosingUnchangedStillSavesAndRewritesTheLabel)
{
	Fixture f;
	f.owner->Lock();
	// A text no setting would produce, so the label can only be right at the end if closing
	// rewrote it.
	f.owner->path_label->SetText("stale");
	f.owner->Unlock();
	f.Open();
	f.Close();
	EXPECT_TRUE(FileExists(f.home.ProgramFolder() + "/Scrivlet.Prefs"));
	f.owner->Lock();
	EXPECT_STREQ(f.owner->path_label->Text(), "Path: /usr/bin/python3");
	f.owner->Unlock();
}

TEST(Preferences, APathLongerThanTheMemberIsCutToFit)
{
	Fixture f;
	f.Open();
	std::string huge = "/" + std::string(2000, 'x');
	f.prefs->Lock();
	f.prefs->shell_field->SetText(huge.c_str());
	f.prefs->Unlock();
	f.Close();
	f.owner->Lock();
	// Of the 2001 characters typed, 1023 are kept: the slash and 1022 of the x's, with the
	// terminating zero after them.
	EXPECT_EQ(strlen(f.owner->shell_path), 1023u);
	EXPECT_EQ(std::string(f.owner->shell_path), huge.substr(0, 1023));
	f.owner->Unlock();
}

TEST(Preferences, EscapeClosesTheAboutBoxAndThePreferencesStayOpen)
{
	Fixture f;
	f.Open();
	// Taken with the preferences open but before the About box, so an equal count at the end means
	// only the box went.
	int32 windows = be_app->CountWindows();
	f.prefs->PostMessage(MSG_ABOUT);
	std::string about = FindXWindow("^About Box:$", 5000);
	ASSERT_FALSE(about.empty()) << "no About box";
	ShellOutput("xdotool windowfocus --sync " + about + " key Escape");
	SyncWindow(f.prefs);
	// The box should be gone by now, so this search gets a much shorter limit than the one that
	// waited for it to appear.
	EXPECT_EQ(FindXWindow("^About Box:$", 300), "");
	EXPECT_EQ(be_app->CountWindows(), windows);
	f.owner->Lock();
	EXPECT_TRUE(f.owner->prefs_open);
	f.owner->Unlock();
	f.Close();
}
