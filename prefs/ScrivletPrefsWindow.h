// The preferences window: edits the main window's text options, the four program paths
// and the run key, and applies and saves them when it closes, however it is closed.
#pragma once

#include <Window.h>

class BBox;
class BButton;
class BCheckBox;
class BTextControl;
class ScrivletWindow;

class ScrivletPrefsWindow : public BWindow {
public:
	ScrivletPrefsWindow(BRect frame, ScrivletWindow* owner);

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	BBox* background_box;
	BBox* text_options_box;
	BBox* path_options_box;
	BCheckBox* wrap_check;
	BCheckBox* bold_check;
	BCheckBox* executable_check;
	BCheckBox* indent_check;
	BTextControl* shell_field;
	BTextControl* python_field;
	BTextControl* terminal_field;
	BTextControl* docs_field;
	BTextControl* run_key_field;
	BButton* about_button;
	ScrivletWindow* owner;
};

// The About box's text.
extern const char* const kAboutText;
