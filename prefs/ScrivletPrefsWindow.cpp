/*
 * Builds the preferences window from the main window's current settings and writes the edited
 * values back when it is asked to close. In between, the controls alone hold the edits: nothing
 * reaches the main window while the user types or ticks, and there is no path that discards them.
 * Closing takes the main window's lock, copies each control into its member, then has the main
 * window apply and save the result. The About button is handled separately, through a message to
 * this window.
 */
#include "ScrivletPrefsWindow.h"

#include <cstring>

#include <Alert.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Message.h>
#include <TextControl.h>

#include <ScrivletMessages.h>
#include <ScrivletWindow.h>

const char* const kAboutText =
	"Scrivlet:\n\nA Simple Python Editor\n"
	"Written by the Scrivlet developers.\n"
	"Write to us through the project's issue tracker.";

namespace {

const uint32 kViewFlags = B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS;

// Copies a field's text into a 1024-byte path member, cut at a character boundary so
// nothing is written past the member.
void CopyPath(char* member, size_t size, const char* text)
{
	// Precondition: size is at least 1, because one byte is kept for the terminating zero.
	size_t n = strlen(text);
	if (n > size - 1) {
		n = size - 1;
		// UTF-8 continuation bytes look like 10xxxxxx. With size 1024 and a three-byte character
		// at offsets 1022 to 1024, n starts at 1023, inside the character, and steps back to 1022,
		// its first byte. Bytes 0 to 1021 are copied, so the whole character is dropped rather
		// than split.
		while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
			n--;
	}
	memcpy(member, text, n);
	member[n] = '\0';
}

BTextControl* PathField(BRect frame, const char* name, const char* label, const char* path)
{
	BTextControl* field = new BTextControl(frame, name, label, nullptr, nullptr, B_FOLLOW_NONE,
		kViewFlags);
	// The same label width for each path field lines their text areas up in one column.
	field->SetDivider(70);
	field->SetText(path);
	return field;
}

}  // namespace

ScrivletPrefsWindow::ScrivletPrefsWindow(BRect frame, ScrivletWindow* main_window)
	:
	BWindow(frame, "Preferences", B_TITLED_WINDOW, 0x20080002, B_CURRENT_WORKSPACE),
	owner(main_window)
{
	BRect bounds = Bounds();
	// Negative insets grow the rectangle by one pixel on each side, so the box's edges fall just
	// outside the window.
	bounds.InsetBy(-1, -1);
	background_box = new BBox(bounds, "box", B_FOLLOW_NONE, kViewFlags, B_NO_BORDER);

	text_options_box = new BBox(BRect(3, 10, 110, 85), "text_options", B_FOLLOW_NONE, kViewFlags,
		B_FANCY_BORDER);
	text_options_box->SetLabel("Text Options");

	wrap_check = new BCheckBox(BRect(7, 17, 90, 16), "wrapper", "Wrap Text", nullptr,
		B_FOLLOW_NONE, kViewFlags);
	wrap_check->SetValue(owner->wrap_text ? B_CONTROL_ON : B_CONTROL_OFF);
	bold_check = new BCheckBox(BRect(7, 35, 90, 37), "bolder", "Bold Text", nullptr,
		B_FOLLOW_NONE, kViewFlags);
	bold_check->SetValue(owner->bold_text ? B_CONTROL_ON : B_CONTROL_OFF);
	indent_check = new BCheckBox(BRect(7, 53, 90, 37), "indenter", "Indent after :", nullptr,
		B_FOLLOW_NONE, kViewFlags);
	indent_check->SetValue(owner->auto_indent ? B_CONTROL_ON : B_CONTROL_OFF);
	executable_check = new BCheckBox(BRect(7, 193, 150, 194), "exe", "Save as Executable script",
		nullptr, B_FOLLOW_NONE, kViewFlags);
	executable_check->SetValue(owner->save_executable ? B_CONTROL_ON : B_CONTROL_OFF);

	path_options_box = new BBox(BRect(3, 95, 210, 189), "Path_Options", B_FOLLOW_NONE, kViewFlags,
		B_FANCY_BORDER);
	path_options_box->SetLabel("Path Options");

	shell_field = PathField(BRect(7, 17, 200, 16), "shell", "Path to Shell", owner->shell_path);
	python_field = PathField(BRect(7, 35, 200, 36), "Path to Python", "Path to Python",
		owner->python_path);
	terminal_field = PathField(BRect(7, 53, 200, 54), "Path to term", "Terminal",
		owner->terminal_path);
	docs_field = PathField(BRect(7, 71, 200, 72), "docs", "Path to docs", owner->docs_path);

	about_button = new BButton(BRect(120, 15, 200, 40), "about", "About...", new BMessage(MSG_ABOUT),
		B_FOLLOW_NONE, kViewFlags);

	// The text control needs a terminated string, so the single key character gets its own zero. A
	// run key of '\0' shows as an empty field.
	char key[2] = {owner->run_key, '\0'};
	run_key_field = new BTextControl(BRect(115, 55, 195, 56), "run", "Run Key:", nullptr, nullptr,
		B_FOLLOW_NONE, kViewFlags);
	run_key_field->SetDivider(42);
	run_key_field->SetText(key);

	// Child frames are in their parent's coordinates, so moving a control to another box also
	// moves it on screen. The executable check box belongs to the background box: its top at 193
	// lies just below the path box, which ends at 189.
	path_options_box->AddChild(shell_field);
	path_options_box->AddChild(python_field);
	path_options_box->AddChild(terminal_field);
	path_options_box->AddChild(docs_field);
	text_options_box->AddChild(wrap_check);
	text_options_box->AddChild(bold_check);
	text_options_box->AddChild(indent_check);
	background_box->AddChild(executable_check);
	background_box->AddChild(text_options_box);
	background_box->AddChild(path_options_box);
	background_box->AddChild(about_button);
	background_box->AddChild(run_key_field);
	AddChild(background_box);
}

void ScrivletPrefsWindow::MessageReceived(BMessage* message)
{
	if (message->what == MSG_ABOUT) {
		BAlert* alert = new BAlert("About Box:", kAboutText, "OK", nullptr, nullptr,
			B_WIDTH_AS_USUAL, B_INFO_ALERT);
		// Lets Escape press button 0, the alert's only button.
		alert->SetShortcut(0, B_ESCAPE);
		alert->Go();
		return;
	}
	BWindow::MessageReceived(message);
}

bool ScrivletPrefsWindow::QuitRequested()
{
	// The main window refuses to close while prefs_open is set, so it outlives us;
	// its lock is always taken after ours, never the other way round.
	if (owner->Lock()) {
		// Only the first byte of the field counts; an empty field yields '\0', which the
		// constructor shows as empty again.
		owner->run_key = run_key_field->Text()[0];
		owner->bold_text = bold_check->Value() != 0;
		owner->wrap_text = wrap_check->Value() != 0;
		owner->save_executable = executable_check->Value() != 0;
		owner->auto_indent = indent_check->Value() != 0;
		CopyPath(owner->shell_path, sizeof owner->shell_path, shell_field->Text());
		CopyPath(owner->python_path, sizeof owner->python_path, python_field->Text());
		CopyPath(owner->terminal_path, sizeof owner->terminal_path, terminal_field->Text());
		CopyPath(owner->docs_path, sizeof owner->docs_path, docs_field->Text());
		// These calls come after the copies above, so that they work with the new values.
		owner->RestoreEverything();
		owner->SaveEverything();
		// Cleared under the lock and after the settings are stored, since from here on the main
		// window may agree to close. Nothing may touch owner once the lock is released.
		owner->prefs_open = false;
		owner->UpdatePathLabel();
		owner->Unlock();
	}
	return BWindow::QuitRequested();
}
