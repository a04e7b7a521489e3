// WindowActivated: the X keyboard focus moving between windows, as xdotool (or a window
// manager) moves it, reaches each Be window once per change; a menu that holds the
// keyboard while it is open is no change.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

#include "GuiTest.h"

namespace {

class ActivationWindow : public BWindow {
public:
	ActivationWindow(BRect frame, const char* title)
		: BWindow(frame, title, B_DOCUMENT_WINDOW, 0)
	{
		BMenuBar* bar = new BMenuBar(BRect(0, 0, frame.Width(), 20), "menu_bar");
		BMenu* menu = new BMenu("File");
		menu->AddItem(new BMenuItem("Open", new BMessage('opn1')));
		bar->AddItem(menu);
		AddChild(bar);
	}
	void WindowActivated(bool active) override
	{
		std::lock_guard<std::mutex> g(mutex_);
		log_ += active ? '+' : '-';
	}
	// '+' for each activation, '-' for each loss, 'o' for the menu's item, in order.
	std::string Log()
	{
		std::lock_guard<std::mutex> g(mutex_);
		return log_;
	}
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> g(mutex_);
		if (message->what == 'opn1')
			log_ += 'o';
		else
			BWindow::MessageReceived(message);
	}

private:
	std::mutex mutex_;
	std::string log_;
};

struct Shown {
	ActivationWindow* window;
	std::string id;
	Shown(BRect frame, const char* title)
	{
		window = new ActivationWindow(frame, title);
		window->Show();
		SyncWindow(window);
		id = FindXWindow(std::string("^") + title + "$");
	}
	~Shown()
	{
		if (window->Lock())
			window->Quit();
	}
	void Focus() { ShellOutput("xdotool windowfocus --sync " + id); }
	bool Logs(const std::string& expected)
	{
		return WaitFor([&] { return window->Log() == expected; }, 3000);
	}
};

}  // namespace

TEST(Activation, EachWindowHearsOfTheFocusComingAndGoingOnce)
{
	Shown a(BRect(50, 50, 250, 200), "activation a");
	Shown b(BRect(300, 50, 500, 200), "activation b");
	ASSERT_FALSE(a.id.empty());
	ASSERT_FALSE(b.id.empty());
	a.Focus();
	ASSERT_TRUE(a.Logs("+")) << a.window->Log();
	a.Focus();  // already there: no news
	b.Focus();
	EXPECT_TRUE(a.Logs("+-")) << a.window->Log();
	EXPECT_TRUE(b.Logs("+")) << b.window->Log();
	a.Focus();
	EXPECT_TRUE(a.Logs("+-+")) << a.window->Log();
	EXPECT_TRUE(b.Logs("+-")) << b.window->Log();
}

TEST(Activation, AMenuThatHoldsTheKeyboardIsNoChange)
{
	Shown a(BRect(50, 50, 250, 200), "activation menu");
	ASSERT_FALSE(a.id.empty());
	a.Focus();
	ASSERT_TRUE(a.Logs("+"));
	// A click on the title opens the menu, which grabs the keyboard until an item is
	// picked with it.
	ShellOutput("xdotool mousemove --window " + a.id + " 20 10 click 1");
	ShellOutput("sleep 0.5; xdotool key Down Return");
	ASSERT_TRUE(a.Logs("+o")) << a.window->Log();
	// Whatever the grab would have posted has had time to arrive.
	ShellOutput("sleep 0.5");
	SyncWindow(a.window);
	EXPECT_EQ(a.window->Log(), "+o");
}
