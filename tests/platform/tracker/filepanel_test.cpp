// The open and save panels, driven as a person would: type a path into the chooser's
// file name field and press Enter, or Escape to cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Window.H>

#include <AppDefs.h>
#include <Entry.h>
#include <FilePanel.h>
#include <Message.h>
#include <Messenger.h>
#include <TextView.h>
#include <ToolkitGlue.h>
#include <Window.h>

#include "GuiTest.h"
#include "TempHome.h"

namespace {

const uint32 kOpenRefs = 'DATA';
const uint32 kSaveRef = 'jklo';

// The toolkit's chooser keeps its settings under HOME, so HOME is a temporary folder for
// the whole run. It is set before main starts any thread (no other thread reads the
// environment while it changes) and its folder goes when the tests end.
TempHome* home = new TempHome();

class HomeCleanup : public testing::Environment {
public:
	void TearDown() override
	{
		std::string command = "rm -rf '" + home->Path() + "'";
		if (system(command.c_str()) != 0)
			ADD_FAILURE() << "could not remove " << home->Path();
	}
};
testing::Environment* const home_cleanup = testing::AddGlobalTestEnvironment(new HomeCleanup);

class Receiver : public BWindow {
public:
	Receiver() : BWindow(BRect(50, 50, 250, 150), "receiver", B_TITLED_WINDOW, 0) {}
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> g(mutex);
		received.push_back(*message);
	}
	std::vector<BMessage> Received()
	{
		std::lock_guard<std::mutex> g(mutex);
		return received;
	}
	std::mutex mutex;
	std::vector<BMessage> received;
};

// A folder of its own for each test, with two files in it.
struct Folder {
	std::string path;
	explicit Folder(const char* name) : path(home->Path() + "/" + name)
	{
		mkdir(path.c_str(), 0755);
	}
	std::string Path() const { return path; }
};

struct Fixture {
	Folder home;
	Receiver* receiver = new Receiver();

	explicit Fixture(const char* name) : home(name)
	{
		receiver->Show();
		WriteFileBytes(home.Path() + "/script.py", "print(1)\n");
		WriteFileBytes(home.Path() + "/other.txt", "x\n");
	}
	~Fixture()
	{
		if (receiver->Lock())
			receiver->Quit();
	}

	// Shows the panel, types `text` into its name field and presses `key`; waits for the
	// reply, which it returns.
	BMessage Answer(BFilePanel* panel, const char* title, const std::string& text,
		const char* key = "Return")
	{
		size_t before = receiver->Received().size();
		panel->Show();
		EXPECT_TRUE(panel->IsShowing());
		std::string id = FindXWindow(title, 10000);
		EXPECT_FALSE(id.empty()) << "no window " << title;
		if (id.empty())
			return BMessage();
		ShellOutput("xdotool windowfocus --sync " + id);
		if (!text.empty()) {
			ShellOutput("xdotool key ctrl+a");
			ShellOutput("xdotool type --delay 10 -- '" + text + "'");
		}
		ShellOutput(std::string("xdotool key ") + key);
		bool replied = WaitFor([&] { return receiver->Received().size() > before; }, 10000);
		EXPECT_TRUE(replied) << "no reply to " << key;
		EXPECT_TRUE(WaitFor([&] { return !panel->IsShowing(); }, 5000));
		return replied ? receiver->Received()[before] : BMessage();
	}
};

// A window with a text view, as an editor beside a panel; it notes close requests.
class Typist : public BWindow {
public:
	Typist() : BWindow(BRect(400, 50, 600, 150), "typist", B_TITLED_WINDOW, 0)
	{
		text = new BTextView(Bounds(), "text", BRect(2, 2, 196, 96), B_FOLLOW_ALL_SIDES,
			B_WILL_DRAW);
		AddChild(text);
		text->MakeFocus(true);
	}
	bool QuitRequested() override
	{
		close_requests++;
		return false;
	}
	std::string Text()
	{
		if (!Lock())
			return "<gone>";
		std::string out = text->Text();
		Unlock();
		return out;
	}
	BTextView* text;
	std::atomic<int> close_requests{0};
};

// On the main thread: the shown toolkit window titled `title`, or NULL.
Fl_Window* ShownWindow(const char* title)
{
	for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
		if (w->shown() && w->label() != nullptr && std::string(w->label()) == title)
			return w;
	}
	return nullptr;
}

template <class T>
T* FindChild(Fl_Group* group, const std::function<bool(T*)>& match)
{
	for (int i = 0; i < group->children(); i++) {
		T* widget = dynamic_cast<T*>(group->child(i));
		if (widget != nullptr && match(widget))
			return widget;
		if (Fl_Group* inner = group->child(i)->as_group()) {
			if (T* found = FindChild<T>(inner, match))
				return found;
		}
	}
	return nullptr;
}

// The texts of the replace question: its message and its buttons, in order.
std::vector<std::string> QuestionTexts()
{
	std::vector<std::string> texts;
	RunOnMain([&] {
		Fl_Window* question = ShownWindow("Replace File");
		if (question == nullptr)
			return;
		for (int i = 0; i < question->children(); i++) {
			Fl_Widget* child = question->child(i);
			if (child->label() != nullptr && std::string(child->label()) != "!")
				texts.push_back(child->label());
		}
	});
	return texts;
}

// What the save panel's name field holds.
std::string NameField()
{
	std::string value = "<no panel>";
	RunOnMain([&] {
		if (Fl_Window* panel = ShownWindow("Save")) {
			Fl_File_Input* name = FindChild<Fl_File_Input>(panel, [](Fl_File_Input*) { return true; });
			value = name != nullptr && name->value() != nullptr ? name->value() : "<none>";
		}
	});
	return value;
}

// Clicks the question's button labelled `label`, with the mouse.
void ClickQuestionButton(const char* label)
{
	int x = -1, y = -1;
	RunOnMain([&] {
		Fl_Window* question = ShownWindow("Replace File");
		if (question == nullptr)
			return;
		Fl_Button* button = FindChild<Fl_Button>(question,
			[&](Fl_Button* b) { return b->label() != nullptr && std::string(b->label()) == label; });
		if (button != nullptr) {
			x = button->x() + button->w() / 2;
			y = button->y() + button->h() / 2;
		}
	});
	ASSERT_GE(x, 0) << "no button " << label;
	std::string id = FindXWindow("^Replace File$");
	ShellOutput("xdotool mousemove --sync --window " + id + " " + std::to_string(x) + " "
		+ std::to_string(y) + " click 1");
}

std::string RefPath(const BMessage& message, const char* name, int32 index = 0)
{
	entry_ref ref;
	if (message.FindRef(name, index, &ref) != B_OK)
		return "<none>";
	return ref.path();
}

}  // namespace

TEST(FilePanel, OpenRepliesWithTheChosenFileEachTimeItIsShown)
{
	Fixture f("open");
	BMessenger target(f.receiver);
	BMessage message(kOpenRefs);
	BFilePanel panel(B_OPEN_PANEL, &target, nullptr, 0, false, &message, nullptr, false, true);
	EXPECT_EQ(panel.PanelMode(), B_OPEN_PANEL);
	EXPECT_FALSE(panel.IsShowing());

	BMessage reply = f.Answer(&panel, "^Open", f.home.Path() + "/script.py");
	EXPECT_EQ(reply.what, kOpenRefs);
	EXPECT_EQ(RefPath(reply, "refs"), f.home.Path() + "/script.py");
	EXPECT_FALSE(reply.HasRef("refs", 1)) << "one file without multiple selection";

	// The same panel, shown again; a bare name is looked up in the panel's folder, not in
	// the program's working folder.
	ASSERT_NE(f.home.Path(), ShellOutput("pwd"));
	panel.SetPanelDirectory(f.home.Path().c_str());
	reply = f.Answer(&panel, "^Open", "other.txt");
	EXPECT_EQ(reply.what, kOpenRefs);
	EXPECT_EQ(RefPath(reply, "refs"), f.home.Path() + "/other.txt");
}

TEST(FilePanel, SaveRepliesWithTheFolderAndTheTypedName)
{
	Fixture f("save");
	BMessenger target(f.receiver);
	BMessage message(kSaveRef);
	BFilePanel panel(B_SAVE_PANEL, &target, nullptr, 0, false, &message, nullptr, false, true);
	BMessage reply = f.Answer(&panel, "^Save", f.home.Path() + "/new script.py");
	EXPECT_EQ(reply.what, kSaveRef);
	EXPECT_EQ(RefPath(reply, "directory"), f.home.Path());
	EXPECT_STREQ(reply.GetString("name", "<none>"), "new script.py");
	EXPECT_FALSE(FileExists(f.home.Path() + "/new script.py")) << "the panel only names the file";

	// A bare name is taken in the panel's folder.
	panel.SetPanelDirectory(f.home.Path().c_str());
	reply = f.Answer(&panel, "^Save", "leaf.py");
	EXPECT_EQ(RefPath(reply, "directory"), f.home.Path());
	EXPECT_STREQ(reply.GetString("name", "<none>"), "leaf.py");
}

TEST(FilePanel, CancelRepliesWithTheOldWhat)
{
	Fixture f("cancel");
	BMessenger target(f.receiver);
	BMessage message(kOpenRefs);
	BFilePanel panel(B_OPEN_PANEL, &target, nullptr, 0, false, &message);
	BMessage reply = f.Answer(&panel, "^Open", "", "Escape");
	EXPECT_EQ(reply.what, static_cast<uint32>(B_CANCEL));
	EXPECT_EQ(reply.GetInt32("old_what", 0), static_cast<int32>(kOpenRefs));
	EXPECT_FALSE(reply.HasRef("refs"));

	// Hide() is a cancel too, whatever the name field holds.
	panel.SetPanelDirectory(f.home.Path().c_str());
	panel.Show();
	std::string id = FindXWindow("^Open$");
	ASSERT_FALSE(id.empty());
	ShellOutput("xdotool windowfocus --sync " + id);
	ShellOutput("xdotool type --delay 10 -- 'script.py'");
	size_t before = f.receiver->Received().size();
	panel.Hide();
	ASSERT_TRUE(WaitFor([&] { return f.receiver->Received().size() > before; }, 5000));
	EXPECT_EQ(f.receiver->Received()[before].what, static_cast<uint32>(B_CANCEL));
	EXPECT_TRUE(WaitFor([&] { return !panel.IsShowing(); }, 5000));
}

TEST(FilePanel, OtherWindowsTakeKeysAndCloseRequestsWhileAPanelIsOpen)
{
	Fixture f("nonmodal");
	Typist* typist = new Typist();
	typist->Show();
	std::string typist_id = FindXWindow("^typist$");
	ASSERT_FALSE(typist_id.empty());
	BMessenger target(f.receiver);
	BMessage message(kOpenRefs);
	BFilePanel panel(B_OPEN_PANEL, &target, nullptr, 0, false, &message);
	panel.Show();
	ASSERT_FALSE(FindXWindow("^Open$").empty());
	std::vector<std::string> filters;
	RunOnMain([&] {
		Fl_Window* open = ShownWindow("Open");
		Fl_Choice* show = open != nullptr
			? FindChild<Fl_Choice>(open, [](Fl_Choice*) { return true; }) : nullptr;
		for (int i = 0; show != nullptr && show->text(i) != nullptr; i++)
			filters.push_back(show->text(i));
	});
	EXPECT_EQ(filters, (std::vector<std::string>{"Python files (*.py)", "All files (*)",
		"Custom Filter"})) << "Python files first, all files beside them";

	ShellOutput("xdotool windowfocus --sync " + typist_id);
	ShellOutput("xdotool type --delay 20 'abc'");
	EXPECT_TRUE(WaitFor([&] { return typist->Text() == "abc"; }, 5000))
		<< "typed beside the panel: " << typist->Text();

	// A close request, as the toolkit gets it from the window manager.
	Fl_Window* fl = toolkit_window_of(typist);
	RunOnMain([fl] { Fl::handle(FL_CLOSE, fl); });
	EXPECT_TRUE(WaitFor([&] { return typist->close_requests.load() == 1; }, 5000))
		<< "the close request reached the window";
	EXPECT_TRUE(panel.IsShowing());

	if (typist->Lock())
		typist->Quit();
}

TEST(FilePanel, SaveAsksBeforeReplacingAFile)
{
	Fixture f("replace");
	const std::string existing = f.home.Path() + "/script.py";
	BMessenger target(f.receiver);
	BMessage message(kSaveRef);
	BFilePanel panel(B_SAVE_PANEL, &target, nullptr, 0, false, &message);
	panel.SetPanelDirectory(f.home.Path().c_str());

	// Cancel: back to the panel, which still shows the name, and nothing is sent.
	panel.Show();
	std::string id = FindXWindow("^Save$", 10000);
	ASSERT_FALSE(id.empty());
	ShellOutput("xdotool windowfocus --sync " + id);
	ShellOutput("xdotool type --delay 10 -- 'script.py'");
	ShellOutput("xdotool key Return");
	std::string question = FindXWindow("^Replace File$", 10000);
	ASSERT_FALSE(question.empty()) << "no question before replacing";
	EXPECT_EQ(QuestionTexts(), (std::vector<std::string>{
		"\xE2\x80\x9Cscript.py\xE2\x80\x9D already exists. Do you want to replace it?",
		"Replace", "Cancel"}));
	EXPECT_TRUE(panel.IsShowing());
	ShellOutput("xdotool windowfocus --sync " + question);
	ShellOutput("xdotool key Escape");
	ASSERT_FALSE(FindXWindow("^Save$", 10000).empty()) << "the panel is back";
	EXPECT_TRUE(FindXWindow("^Replace File$", 300).empty());
	EXPECT_EQ(NameField(), existing);
	EXPECT_TRUE(f.receiver->Received().empty()) << "Cancel sends nothing";
	EXPECT_TRUE(panel.IsShowing());

	// Another name is taken without a question.
	BMessage reply = f.Answer(&panel, "^Save$", "fresh.py");
	EXPECT_EQ(reply.what, kSaveRef);
	EXPECT_STREQ(reply.GetString("name", "<none>"), "fresh.py");

	// Replace: the reply goes as for any name; the panel itself writes nothing.
	size_t before = f.receiver->Received().size();
	panel.Show();
	id = FindXWindow("^Save$", 10000);
	ShellOutput("xdotool windowfocus --sync " + id);
	ShellOutput("xdotool key ctrl+a");
	ShellOutput("xdotool type --delay 10 -- '" + existing + "'");
	ShellOutput("xdotool key Return");
	ASSERT_FALSE(FindXWindow("^Replace File$", 10000).empty());
	ClickQuestionButton("Replace");
	ASSERT_TRUE(WaitFor([&] { return f.receiver->Received().size() > before; }, 10000));
	reply = f.receiver->Received()[before];
	EXPECT_EQ(reply.what, kSaveRef);
	EXPECT_EQ(RefPath(reply, "directory"), f.home.Path());
	EXPECT_STREQ(reply.GetString("name", "<none>"), "script.py");
	EXPECT_TRUE(WaitFor([&] { return !panel.IsShowing(); }, 5000));
	EXPECT_EQ(ReadFileBytes(existing), "print(1)\n");
}
