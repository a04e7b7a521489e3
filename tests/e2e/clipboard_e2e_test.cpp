// Large texts through the clipboard and the primary selection, both ways, between the
// real program and xclip (the oracle): pasted whole, or refused with a message past the
// largest paste; copied whole; and an owner that stops sending never holds the editor.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "Desktop.h"
#include "TempHome.h"
#include "Timeouts.h"

namespace {

// About `mib` MiB of Python, in whole lines, with characters beyond ASCII.
std::string Text(int mib)
{
	const std::string line = "print('caf\xC3\xA9 \xE2\x80\xA6 0123456789')\n";
	size_t count = (static_cast<size_t>(mib) << 20) / line.size();
	std::string text;
	text.reserve(count * line.size());
	for (size_t i = 0; i < count; i++)
		text += line;
	return text;
}

// What xclip reads from the selection, "" when it cannot.
std::string XclipOut(const char* selection)
{
	return Shell(std::string("timeout 30 xclip -selection ") + selection + " -o; echo .");
}

// The editor's text, by Select All and Copy, read back with xclip.
std::string EditorText(const std::string& window)
{
	Editor::Key(window, "ctrl+a ctrl+c");
	std::string out = XclipOut("clipboard");
	return out.substr(0, out.size() - 1);
}

// The stalled owner of tests/e2e, running until the end of the scope once it owns the
// selection.
class StalledOwner {
public:
	explicit StalledOwner(const char* selection)
	{
		int fds[2];
		if (pipe(fds) != 0)
			return;
		std::string program = BinaryPath("tests/e2e/stalled_owner");
		pid_ = fork();
		if (pid_ == 0) {
			dup2(fds[1], STDOUT_FILENO);
			close(fds[0]);
			execl(program.c_str(), program.c_str(), selection, (char*)nullptr);
			_exit(127);
		}
		close(fds[1]);
		char line[16] = {};
		ready_ = read(fds[0], line, sizeof(line) - 1) > 0 && std::string(line) == "ready\n";
		close(fds[0]);
	}
	~StalledOwner()
	{
		if (pid_ > 0) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
	}
	bool Ready() const { return ready_; }

private:
	pid_t pid_ = -1;
	bool ready_ = false;
};

}  // namespace

TEST(Clipboard, TextFromAnotherProgramArrivesWholeOrIsRefused)
{
	struct Case {
		const char* selection;
		int mib;
		bool whole;  // else refused, with a message
	} cases[] = {
		{"clipboard", 1, true},
		{"clipboard", 16, true},
		{"clipboard", 100, false},
		{"primary", 1, true},
		{"primary", 16, true},
		{"primary", 100, false},
	};
	for (const Case& c : cases) {
		TempHome home;  // each start a first one: no last script comes back
		bool primary = std::string(c.selection) == "primary";
		SCOPED_TRACE(std::to_string(c.mib) + " MiB by " + (primary ? "middle-click" : "Ctrl+V"));
		std::string text = Text(c.mib);
		std::string file = home.Path() + "/pasted.txt";
		ASSERT_TRUE(WriteFileBytes(file, text));
		Editor editor(home.Path());
		std::string window = Editor::FindWindow("^Scrivlet");
		ASSERT_FALSE(window.empty());
		// A refused text leaves what is there; a whole one comes into an empty text, so
		// that the Select All that reads it back cannot meet the paste on its way.
		if (!c.whole)
			Editor::Type(window, "keep\n");
		// xclip owns the selection from here until the editor takes it (its Copy).
		Shell(std::string("xclip -selection ") + c.selection + " -i " + Quoted(file)
			+ " >/dev/null 2>&1");
		// It takes the selection in a child it leaves behind: wait until it answers.
		Shell(std::string("for i in $(seq 200); do xclip -selection ") + c.selection
			+ " -o -t TARGETS >/dev/null 2>&1 && break; sleep 0.05; done");
		if (primary)
			Shell("xdotool mousemove --window " + window + " 150 150 click 2");
		else
			Editor::Key(window, "ctrl+v");
		if (!c.whole) {
			std::string message = Editor::FindWindow("^Paste$", 30000);
			ASSERT_FALSE(message.empty()) << "no message";
			Editor::Key(message, "Return");
			EXPECT_TRUE(Editor::WaitGone(message));
		}
		std::string expected = c.whole ? text : std::string("keep\n");
		std::string got;
		for (int waited = 0; waited <= ScaledMs(30000); waited += 500) {
			got = EditorText(window);
			if (got.size() >= expected.size())
				break;
			usleep(500000);
		}
		EXPECT_EQ(got.size(), expected.size());
		EXPECT_TRUE(got == expected) << "the text differs";
		Editor::Key(window, "ctrl+q");
		std::string question = Editor::FindWindow("^Unsaved Changes$", 3000);
		if (!question.empty())
			Editor::Key(question, "d");
		EXPECT_EQ(editor.WaitExit(30000), 0);
	}
}

TEST(Clipboard, ALargeCopyReachesAnotherProgramWhole)
{
	TempHome home;
	std::string text = Text(20);
	ASSERT_TRUE(WriteFileBytes(home.Path() + "/big.py", text));
	Editor editor(home.Path(), "big.py");
	std::string window = Editor::FindWindow("^Scrivlet -> big.py$", 30000);
	ASSERT_FALSE(window.empty());
	// Select All also offers the text as the primary selection. The keys are handled
	// on the window's thread: until it has copied, another program may find no owner.
	Editor::Key(window, "ctrl+a ctrl+c");
	for (const char* selection : {"clipboard", "primary"}) {
		SCOPED_TRACE(selection);
		// The editor owns the selection once it has had the keys: until then xclip
		// finds nothing there.
		std::string out;
		for (int waited = 0; waited <= ScaledMs(20000); waited += 500) {
			out = XclipOut(selection);
			if (out.size() > 1)
				break;
			usleep(500000);
		}
		EXPECT_EQ(out.size(), text.size() + 1);
		EXPECT_TRUE(out == text + ".") << "the text differs";
	}
	Editor::Key(window, "ctrl+q");
	EXPECT_EQ(editor.WaitExit(30000), 0);
}

TEST(Clipboard, AnOwnerThatStopsSendingIsGivenUp)
{
	for (const char* selection : {"clipboard", "primary"}) {
		SCOPED_TRACE(selection);
		TempHome home;
		Editor editor(home.Path());
		std::string window = Editor::FindWindow("^Scrivlet");
		ASSERT_FALSE(window.empty());
		Editor::Type(window, "keep");
		StalledOwner owner(selection);
		ASSERT_TRUE(owner.Ready());
		if (std::string(selection) == "primary")
			Shell("xdotool mousemove --window " + window + " 150 150 click 2");
		else
			Editor::Key(window, "ctrl+v");
		std::string message = Editor::FindWindow("^Paste$", 30000);
		EXPECT_FALSE(message.empty()) << "no message";
		Editor::Key(message, "Return");
		EXPECT_TRUE(Editor::WaitGone(message));
		Editor::Type(window, "!");
		EXPECT_EQ(EditorText(window), "keep!");
	}
}
