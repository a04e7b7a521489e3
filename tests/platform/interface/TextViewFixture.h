// The shown window with one text view that the text view's tests drive, and a program
// run beside a test on pipes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <Message.h>
#include <TextView.h>
#include <ToolkitGlue.h>
#include <Window.h>

#include "GuiTest.h"
#include "TextDisplay.h"

extern char** environ;

namespace {

const BRect kFrame(0, 0, 300, 200);
const BRect kTextRect(5, 0, 297, 200);

// A shown window holding one focused text view of class View; `initial_text` is set
// before the window shows (its thread is not running yet, so no lock is needed).
template <class View = BTextView>
struct Fixture {
	BWindow* window;
	View* view;

	explicit Fixture(const char* title = "textview test", const char* initial_text = nullptr)
	{
		window = new BWindow(BRect(40, 40, 340, 240), title, B_TITLED_WINDOW, 0);
		view = new View(kFrame, "text", kTextRect, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		if (initial_text != nullptr)
			view->SetText(initial_text);
		window->AddChild(view);
		view->MakeFocus(true);
		window->Show();
		SyncWindow(window);
	}
	~Fixture()
	{
		if (window->Lock())
			window->Quit();
	}

	template <class F>
	auto Locked(F f)
	{
		EXPECT_TRUE(window->Lock());
		auto result = f(view);
		window->Unlock();
		return result;
	}
	std::string Text()
	{
		return Locked([](View* v) { return std::string(v->Text(), v->TextLength()); });
	}
	std::pair<int32, int32> Selection()
	{
		return Locked([](View* v) {
			int32 start = -1, end = -1;
			v->GetSelection(&start, &end);
			return std::make_pair(start, end);
		});
	}
	void SetText(const char* text, int32 start, int32 end)
	{
		Locked([&](View* v) {
			v->SetText(text);
			v->Select(start, end);
			return 0;
		});
	}
	void Keys(const char* utf8)
	{
		PostKeys(window, utf8);
		SyncWindow(window);
	}
	void Key(const char* bytes, uint32 modifiers = 0)
	{
		PostKey(window, bytes, modifiers);
		SyncWindow(window);
	}
	void Command(uint32 what)
	{
		BMessage message(what);
		window->PostMessage(&message, view);
		SyncWindow(window);
	}
	// "x y" on the screen, in the middle of the line, just right of text position `pos`.
	std::string ScreenPoint(int32 pos)
	{
		std::string point;
		RunOnMain([&] {
			auto* display = dynamic_cast<TextDisplay*>(view->ToolkitWidget());
			Fl_Window* top = display != nullptr ? display->top_window() : nullptr;
			int x = 0, y = 0, height = 0;
			if (top != nullptr && display->PointAt(pos, &x, &y, &height)) {
				point = std::to_string(top->x_root() + x + 2) + " "
					+ std::to_string(top->y_root() + y + height / 2);
			}
		});
		return point;
	}
	// Display lines of the whole text, as the widget lays it out.
	int DisplayLines()
	{
		return Locked([](View* v) {
			ToolkitLock lock;
			auto* display = dynamic_cast<TextDisplay*>(v->ToolkitWidget());
			EXPECT_NE(display, nullptr);
			if (display == nullptr)
				return -1;
			return display->CountRows(0, v->CountLines() - 1);
		});
	}
	TextDisplay* Display() { return dynamic_cast<TextDisplay*>(view->ToolkitWidget()); }
};

typedef std::pair<int32, int32> Range;

// A program run beside the test with its stdin and stdout on pipes.
struct Child {
	pid_t pid = -1;
	int in = -1;   // its stdin
	int out = -1;  // its stdout

	explicit Child(const std::vector<std::string>& args)
	{
		int to_child[2], from_child[2];
		if (pipe(to_child) != 0 || pipe(from_child) != 0)
			return;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
		posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
		posix_spawn_file_actions_addclose(&actions, to_child[1]);
		posix_spawn_file_actions_addclose(&actions, from_child[0]);
		std::vector<char*> argv;
		for (const std::string& arg : args)
			argv.push_back(const_cast<char*>(arg.c_str()));
		argv.push_back(nullptr);
		if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
			pid = -1;
		posix_spawn_file_actions_destroy(&actions);
		close(to_child[0]);
		close(from_child[1]);
		in = to_child[1];
		out = from_child[0];
	}
	~Child()
	{
		if (in >= 0)
			close(in);
		if (pid > 0)
			Wait();
		if (out >= 0)
			close(out);
	}
	std::string ReadLine()
	{
		std::string line;
		char c;
		while (read(out, &c, 1) == 1 && c != '\n')
			line += c;
		return line;
	}
	std::string ReadAll()
	{
		std::string all;
		char chunk[256];
		ssize_t n;
		while ((n = read(out, chunk, sizeof chunk)) > 0)
			all.append(chunk, n);
		return all;
	}
	int Wait()
	{
		int status = 0;
		if (pid > 0 && waitpid(pid, &status, 0) == pid)
			pid = -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
};

}  // namespace
