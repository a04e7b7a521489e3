// ScrivletWindow: saving the settings and the last script, the preferences window, and
// quitting.
#include "ScrivletWindow.h"

#include <cstring>
#include <fcntl.h>
#include <string>

#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <Messenger.h>
#include <TextControl.h>

#include <ScriptRunner.h>
#include <Settings.h>
#include <Window_Data.h>

#include "NewTextView.h"
#include "PaneCommands.h"
#include "ScrivletPrefsWindow.h"

namespace {

// The longest prefix of `text` of at most `limit` bytes that does not end inside a
// UTF-8 sequence, so a cut never leaves half a character behind.
size_t Utf8Prefix(const char* text, size_t limit)
{
	size_t length = strlen(text);
	if (length <= limit)
		return length;
	size_t cut = limit;
	while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
		cut--;
	return cut;
}

void CopySetting(char* member, size_t size, const char* value)
{
	size_t n = Utf8Prefix(value, size - 1);
	memcpy(member, value, n);
	member[n] = '\0';
}

}  // namespace

void ScrivletWindow::SaveEverything()
{
	Settings settings;
	settings.frame = Frame();

	// The options are kept to 255 bytes; the field shows what is kept.
	const char* options = options_field->Text();
	size_t kept = Utf8Prefix(options, sizeof settings.options - 1);
	if (kept < strlen(options)) {
		std::string cut(options, kept);
		options_field->SetText(cut.c_str());
	}
	memcpy(settings.options, options_field->Text(), kept);
	settings.options[kept] = '\0';

	settings.save_executable = save_executable;
	settings.wrap_text = wrap_text;
	settings.bold_text = bold_text;
	settings.auto_indent = auto_indent;
	settings.run_key = run_key;
	settings.indent_spaces = indent_spaces;
	settings.text_size = text_size;
	CopySetting(settings.shell_path, sizeof settings.shell_path, shell_path);
	CopySetting(settings.python_path, sizeof settings.python_path, python_path);
	CopySetting(settings.terminal_path, sizeof settings.terminal_path, terminal_path);
	CopySetting(settings.docs_path, sizeof settings.docs_path, docs_path);
	settings.colour_python = colour_python;
	settings.line_numbers = line_numbers;
	settings.show_whitespace = show_whitespace;
	settings.highlight_line = highlight_line;
	settings.output_divider = output_divider;
	CopySetting(settings.arguments, sizeof settings.arguments, arguments);
	SaveSettings(settings, !quit_without_waiting);

	// The last script: the runner writes "Scrivlet_Script" without launching.
	Window_Data record;
	record.window = this;
	record.run_mode = true;
	record.launch = false;
	record.word[0] = '\0';
	record.target = BMessenger(this);
	Run_Python(&record);
	WriteLastScriptFile();
}

// #pragma mark - preferences and quitting

void ScrivletWindow::OpenPreferences()
{
	if (prefs_open)
		return;
	BRect frame = Frame();
	float cx = (frame.left + frame.right) * 0.5f;
	float cy = (frame.top + frame.bottom) * 0.5f;
	prefs_open = true;
	BWindow* prefs = new ScrivletPrefsWindow(BRect(cx - 105, cy - 105, cx + 105, cy + 105), this);
	prefs->Show();
}

bool ScrivletWindow::QuitRequested()
{
	if (prefs_open)
		return false;
	// Exit calls the hook, which saves and asks the application to quit; the
	// application then asks the window again before closing it. One save is enough,
	// unless the text changed in between.
	if (quit_saved && text_view->ChangeCount() == quit_changes)
		return BWindow::QuitRequested();
	// A named file's unsaved changes are asked about; unnamed text is kept as the last
	// script, as always.
	if (has_file && modified && !discard_confirmed) {
		switch (AskToSave()) {
			case kCancel:
				return false;
			case kSave:
				if (!SaveInPlace())
					return false;
				break;
			case kDontSave:
				discard_confirmed = true;
				break;
		}
	}
	quit_without_waiting = true;
	// The last script it replaces stays open: its pages are then given back by the
	// process that flushes the new one (FinishQuitSave), not by this one's rename.
	RunFiles files;
	replaced_script = ScriptRunner::Files(true, &files)
		? open(files.script.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
	SaveEverything();
	quit_without_waiting = false;
	FinishQuitSave();
	quit_saved = true;
	quit_changes = text_view->ChangeCount();
	// A script running in the window is stopped as the window goes.
	pane_commands->Quit();
	be_app->PostMessage(B_QUIT_REQUESTED);
	return BWindow::QuitRequested();
}

