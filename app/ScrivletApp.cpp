#include "ScrivletApp.h"

#include <cstring>

#include <EditorCommands.h>
#include <ScrivletWindow.h>
#include <Settings.h>

ScrivletApp::ScrivletApp(const char* file)
	:
	BApplication("application/x-vnd.Scrivlet"),
	main_window(nullptr),
	start_file_(file != nullptr ? file : "")
{
}

void ScrivletApp::ReadyToRun()
{
	Settings settings;
	LoadSettings(&settings);

	main_window = new ScrivletWindow(settings.frame, settings.wrap_text, settings.bold_text,
		settings.auto_indent, settings.save_executable, settings.run_key, settings.options);
	// Before the window's thread runs: the settings of the Edit and View menus.
	main_window->indent_spaces = settings.indent_spaces;
	main_window->text_size = settings.text_size;
	main_window->RestoreEverything();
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
