#include "ScrivletApp.h"

#include <cstring>

#include <Alert.h>
#include <AtomicFile.h>
#include <EditorCommands.h>
#include <Screen.h>
#include <ScrivletWindow.h>
#include <Settings.h>

namespace {

// True when some pixel of `frame` is on some screen: a frame saved on a screen that is
// no longer there would give a window nobody can see.
// How long the session's end waits for the application and for the window (one busy
// with a long save, say) before it gives up on saving.
const bigtime_t kLockWait = 5000000;

bool OnSomeScreen(const BRect& frame)
{
	for (BScreen screen; screen.IsValid(); screen.SetToNext()) {
		BRect area = screen.Frame();
		if (frame.left <= area.right && frame.right >= area.left && frame.top <= area.bottom
			&& frame.bottom >= area.top)
			return true;
	}
	return false;
}

}  // namespace

ScrivletApp::ScrivletApp(const char* file)
	:
	BApplication("application/x-vnd.Scrivlet"),
	main_window(nullptr),
	start_file_(file != nullptr ? file : "")
{
}

void ScrivletApp::ReadyToRun()
{
	AtomicFile::RemoveStaleTemporaries();  // left by saves that were killed
	Settings settings;
	LoadSettings(&settings);
	if (!OnSomeScreen(settings.frame))
		settings.frame = BRect(SETTINGS_DEFAULT_LEFT, SETTINGS_DEFAULT_TOP,
			SETTINGS_DEFAULT_RIGHT, SETTINGS_DEFAULT_BOTTOM);

	main_window = new ScrivletWindow(settings.frame, settings.wrap_text, settings.bold_text,
		settings.auto_indent, settings.save_executable, settings.run_key, settings.options);
	// Before the window's thread runs: the settings of the Edit and View menus.
	main_window->indent_spaces = settings.indent_spaces;
	main_window->text_size = settings.text_size;
	main_window->RestoreEverything();
	main_window->ApplyViewSettings(settings.colour_python, settings.line_numbers);
	main_window->Show();

	// The window's thread runs from here on: fill in the rest under its lock.
	if (main_window->Lock()) {
		memcpy(main_window->shell_path, settings.shell_path, sizeof main_window->shell_path);
		memcpy(main_window->python_path, settings.python_path, sizeof main_window->python_path);
		memcpy(main_window->terminal_path, settings.terminal_path,
			sizeof main_window->terminal_path);
		memcpy(main_window->docs_path, settings.docs_path, sizeof main_window->docs_path);
		main_window->UpdatePathLabel();
		if (!start_file_.empty())
			main_window->editor_commands->StartWithFile(start_file_.c_str());
		main_window->Unlock();
	}
}

void ScrivletApp::SessionEnded(int32)
{
	// A window waiting for an answer holds its lock: its questions are cancelled, as
	// nothing is asked now.
	BAlert::CancelAll();
	ScrivletWindow* window = nullptr;
	if (LockWithTimeout(kLockWait) == B_OK) {
		window = main_window;
		Unlock();
	}
	if (window == nullptr)
		return;
	// Through a messenger: the window may be quitting by now.
	BMessenger messenger(window);
	if (messenger.LockTargetWithTimeout(kLockWait) != B_OK)
		return;
	window->SaveEverything();
	window->Unlock();
}
