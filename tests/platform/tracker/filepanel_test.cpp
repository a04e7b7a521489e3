// The open and save panels, driven as a person would: type a path into the chooser's
// file name field and press Enter, or Escape to cancel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <AppDefs.h>
#include <Entry.h>
#include <FilePanel.h>
#include <Message.h>
#include <Messenger.h>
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
}
