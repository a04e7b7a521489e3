// The main window: the editor, the "Options:" field, the line and path labels, the menus,
// the settings members and the bookkeeping of the threads its commands start.
#pragma once

#include <string>

#include <OS.h>
#include <Window.h>

class BBox;
class BEntry;
class BFilePanel;
class BMenu;
class BMenuBar;
class BMenuItem;
class BMessage;
class BStringView;
class BTextControl;
class NewTextView;
struct Window_Data;

class ScrivletWindow : public BWindow {
public:
	ScrivletWindow(BRect frame, bool wrap_text, bool bold_text, bool auto_indent,
		bool save_executable, char run_key, const char* options);

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;
	void FrameResized(float width, float height) override;

	void Set_Title(BEntry* entry);
	void RestoreEverything();
	void SaveEverything();
	void OpenFile(BMessage* message);
	// Writes the document to `entry`; false (after telling the user why) when it failed.
	bool SaveFile(BEntry* entry);
	void SavePrompt();
	// Whether a command that replaces the editor's text (Open, Clear, New, a dropped
	// file...) may go on now. True when nothing is unsaved, or the message has been
	// through the question already. Otherwise asks "Save changes to ...?" and returns
	// false: after Save (once the save worked) or Don't Save, a copy of `message` is
	// posted to this window again, marked so that it goes through; Cancel drops it.
	bool MayReplaceText(BMessage* message);
	// "Path: " and python_path, whatever its length.
	void UpdatePathLabel();
	// The View menu's settings: the text view and the check marks follow them.
	void ApplyViewSettings(bool colour, bool numbers);

	static int32 Run_Python(Window_Data* data);
	static int32 Run_Term(Window_Data* data);

	// Members, read and written under the window's lock by the cooperating parts.
	bool bold_text;
	bool wrap_text;
	bool prefs_open;
	bool launch_pending;
	bool auto_indent;
	bool save_executable;
	char shell_path[1024];
	char python_path[1024];
	char terminal_path[1024];
	char docs_path[1024];
	char run_key;
	Window_Data* current_launch;
	NewTextView* text_view;
	BStringView* line_label;
	BStringView* path_label;
	thread_id run_thread;
	thread_id docs_thread;
	thread_id term_thread;
	thread_id launch_thread;
	BMenuBar* menu_bar;
	BMenu* file_menu;
	BMenu* options_menu;
	BMenu* docs_menu;
	BMenu* view_menu;
	BMenuItem* colour_item;
	BMenuItem* numbers_item;
	bool colour_python;
	bool line_numbers;
	BMenuItem* run_item;
	BTextControl* options_field;
	BBox* status_box;
	BFilePanel* open_panel;
	BFilePanel* save_panel;
	BEntry* current_entry;
	bool has_file;

private:
	void RestoreLastScript();
	void Launch(uint32 command);
	void SaveReply(BMessage* message);
	void OpenPreferences();
	void ShowOpenPanel();
};

// Names no thread: the thread members start with it, so stopping one never hits a thread.
#define NO_THREAD ((thread_id)-1)
