#include "ScrivletApp.h"

#include <cstring>

#include <ScrivletWindow.h>
#include <Settings.h>

ScrivletApp::ScrivletApp()
	:
	BApplication("application/x-vnd.Scrivlet"),
	main_window(nullptr)
{
}

void ScrivletApp::ReadyToRun()
{
	Settings settings;
	LoadSettings(&settings);

	main_window = new ScrivletWindow(settings.frame, settings.wrap_text, settings.bold_text,
		settings.auto_indent, settings.save_executable, settings.run_key, settings.options);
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
		main_window->Unlock();
	}
}
