// The main window: the editor, the "Options:" field, the line and path labels, the menus,
// the settings members and the bookkeeping of the threads its commands start.
#pragma once

#include <string>

#include <OS.h>
#include <Window.h>

#include <ScriptFile.h>

class BBox;
class BEntry;
class BFilePanel;
class BMenu;
class BMenuBar;
class BMenuItem;
class BMessage;
class BStringView;
class BTextControl;
class EditorCommands;
class NewTextView;
class PaneCommands;
struct Window_Data;

class ScrivletWindow : public BWindow {
public:
	ScrivletWindow(BRect frame, bool wrap_text, bool bold_text, bool auto_indent,
		bool save_executable, char run_key, const char* options);
	// Frees the panels, the entry and the launch record (once its runner has ended).
	~ScrivletWindow() override;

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
	// "Path: " and python_path, whatever its length, and how the last run ended.
	void UpdatePathLabel();
	// An empty document, unmodified: with `entry`, named after it and saved there by the
	// first Save; without, unnamed, so that Save asks for a name.
	void StartDocument(const BEntry* entry);
	// The text view's news: the text changed, so the document may be modified now.
	void TextWasChanged();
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
	BMenu* edit_menu;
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
	// The Edit and View menus' commands, File's New and Open Recent.
	EditorCommands* editor_commands;
	// Runs in the window, their output pane and its commands.
	PaneCommands* pane_commands;
	bool indent_spaces;
	float text_size;  // 0: the screen's normal size
	// Settings kept for the features that use them: blanks shown, the output pane's
	// height (0: a third of the window) and the script's arguments.
	bool show_whitespace;
	float output_divider;
	char arguments[1024];

	// The document's state: `modified` while the text differs from what was last
	// opened, saved or restored (the title then ends in " *"); the text view's change
	// count at that moment; the leaf name the title shows ("" for none); the file as
	// it was on disk then; what to do once the save panel's save has worked; and
	// whether the quit question was answered Don't Save.
	bool modified;
	uint32 clean_changes;
	std::string title_name;
	DiskStamp disk_stamp;
	BMessage* after_save;
	bool discard_confirmed;
	// How the last run ended, for the status strip ("" when it ended well).
	std::string run_status;

private:
	friend class PaneCommands;
	void UpdateTitle();
	// The text is now what the document's file (or the last script) holds.
	void MarkClean();
	// Saves to current_entry, first asking when the file changed on disk since.
	bool SaveInPlace();
	enum Answer { kCancel = 0, kDontSave = 1, kSave = 2 };
	Answer AskToSave();
	// The document's folder, for runs ("" when it has no file).
	std::string DocumentFolder();
	// The document's file's full path, "" when it has none.
	std::string DocumentPath();
	void RestoreLastScript();
	void Launch(uint32 command);
	void SaveReply(BMessage* message);
	void OpenPreferences();
	void ShowOpenPanel();
};

// Names no thread: the thread members start with it, so stopping one never hits a thread.
#define NO_THREAD ((thread_id)-1)
