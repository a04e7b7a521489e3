// BAlert::Go with real key presses on the dialog, from a plain thread and from a window's
// thread that holds its own lock while other windows go on working.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>

#include <Alert.h>
#include <AppDefs.h>
#include <Message.h>
#include <OS.h>
#include <StringView.h>
#include <Window.h>

#include "GuiTest.h"

namespace {

std::string UniqueTitle(const char* base)
{
	static int counter = 0;
	return std::string(base) + " " + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Presses `keys` on the window titled `title` once it shows; false if it never does.
std::thread Presser(const std::string& title, const std::string& keys, std::atomic<bool>* found)
{
	return std::thread([title, keys, found] {
		std::string id = FindXWindow("^" + title + "$", 10000);
		*found = !id.empty();
		if (id.empty())
			return;
		ShellOutput("xdotool windowfocus --sync " + id);
		ShellOutput("xdotool key --delay 50 " + keys);
	});
}

// A window that shows an alert when asked, holding its lock while it waits.
class AskingWindow : public BWindow {
public:
	AskingWindow()
		: BWindow(BRect(50, 50, 250, 150), "asking", B_TITLED_WINDOW, 0)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'ask ') {
			BWindow::MessageReceived(message);
			return;
		}
		BAlert* alert = new BAlert(message->GetString("title", ""), "Save changes?", "Cancel",
			"Don't Save", "Save", B_WIDTH_FROM_WIDEST, B_WARNING_ALERT);
		alert->SetShortcut(0, B_ESCAPE);
		answer = alert->Go();
		asked++;
	}
	std::atomic<int32> answer{-2};
	std::atomic<int> asked{0};
};

}  // namespace

TEST(Alert, KnowsItsButtonsAndShortcuts)
{
	BAlert* alert = new BAlert("About Box:", "Unknown error during save.", "OK", nullptr, nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->SetShortcut(0, B_ESCAPE);
	EXPECT_STREQ(alert->Title(), "About Box:");
	EXPECT_STREQ(alert->Text(), "Unknown error during save.");
	EXPECT_EQ(alert->CountButtons(), 1);
	EXPECT_EQ(alert->Shortcut(0), B_ESCAPE);
	EXPECT_EQ(alert->Shortcut(1), 0);
	delete alert;
	BAlert three("t", "x", "A", "B", "C");
	EXPECT_EQ(three.CountButtons(), 3);
	BAlert gap("t", "x", "A", nullptr, "C");
	EXPECT_EQ(gap.CountButtons(), 1) << "buttons count up to the first missing one";
}

TEST(Alert, TheKeyboardStartsOnTheLastButtonAndEnterPressesTheFocusedOne)
{
	struct Case {
		const char* keys;
		int32 expected;
	} cases[] = {
		{"Escape", 0},
		{"Return", 2},
		{"KP_Enter", 2},
		{"space", 2},
		{"Tab Return", 1},  // from the default leftwards
		{"Tab Tab space", 0},
		{"Tab Tab Tab Return", 2},  // round again
		{"shift+Tab Return", 0},
		{"Left KP_Enter", 1},
		{"Right Return", 0},
		{"Left Left Right Return", 1},
		{"Tab Escape", 0},  // Escape is the cancel button's wherever the keyboard is
		{"n", 1},           // a button's letter
		{"Tab Tab y", 2},
	};
	for (const Case& c : cases) {
		std::string title = UniqueTitle("Alert keys");
		BAlert* alert = new BAlert(title.c_str(), "Three buttons & an @ sign.", "Cancel", "No",
			"Yes");
		alert->SetShortcut(0, B_ESCAPE);
		alert->SetShortcut(1, 'n');
		alert->SetShortcut(2, 'y');
		std::atomic<bool> found{false};
		std::thread presser = Presser(title, c.keys, &found);
		int32 answer = alert->Go();  // the alert deletes itself
		presser.join();
		ASSERT_TRUE(found) << "no window titled " << title;
		EXPECT_EQ(answer, c.expected) << c.keys;
	}
}

TEST(Alert, AWindowThreadWaitsInGoWhileOtherWindowsWork)
{
	AskingWindow* asking = new AskingWindow();
	asking->Show();
	BWindow* other = new BWindow(BRect(300, 50, 500, 150), "other", B_TITLED_WINDOW, 0);
	BStringView* label = new BStringView(BRect(0, 0, 100, 14), "label", "before");
	other->AddChild(label);
	other->Show();

	std::string title = UniqueTitle("Alert from a window");
	BMessage ask('ask ');
	ask.AddString("title", title.c_str());
	asking->PostMessage(&ask);
	std::string id = FindXWindow("^" + title + "$", 10000);
	ASSERT_FALSE(id.empty());

	// The asking window's thread is in Go(), holding its lock; the other window and the
	// main loop carry on.
	EXPECT_EQ(asking->LockWithTimeout(100000), B_TIMED_OUT);
	ASSERT_TRUE(other->Lock());
	label->SetText("after");
	other->Unlock();
	SyncWindow(other);
	ASSERT_TRUE(other->Lock());
	EXPECT_STREQ(label->Text(), "after");
	other->Unlock();

	ShellOutput("xdotool windowfocus --sync " + id);
	ShellOutput("xdotool key Escape");
	ASSERT_TRUE(WaitFor([&] { return asking->asked == 1; }, 10000));
	EXPECT_EQ(asking->answer, 0);
	for (BWindow* window : {static_cast<BWindow*>(asking), other}) {
		if (window->Lock())
			window->Quit();
	}
}
