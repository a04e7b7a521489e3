// The main window: the editor, the "Options:" field, the line and path labels, the menus,
// the settings members and the bookkeeping of the threads its commands start.
#pragma once

#include <string>

#include <OS.h>
#include <Window.h>

#include <RunError.h>
#include <ScriptFile.h>

#include "RecoveryFormat.h"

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
class UnsavedText;
struct TextSource;
struct UnsavedMeta;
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
	// Coming back to the window, the user learns whether the file changed on disk.
	void WindowActivated(bool active) override;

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
	void UpdateFormLabel();
	// Places the strip's fields so that none overlaps another, whatever their texts.
	void LayoutStrip();
	// An empty document, unmodified: with `entry`, named after it and saved there by the
	// first Save; without, unnamed, so that Save asks for a name.
	void StartDocument(const BEntry* entry);
	// The text view's news: the text changed, so the document may be modified now.
	void TextWasChanged();
	// The View menu's settings: the text view and the check marks follow them.
	void ApplyViewSettings(bool colour, bool numbers);
	// The document's indentation: found in its text when it has indented code (with
	// `detect`), else View > Indent with Spaces (four spaces) or tabs.
	void FollowIndentation(const char* text, int32 length, bool detect);
	// The setting of View > Indent with Spaces changed: a document whose text did not
	// say how it indents follows it.
	void ApplyIndentSetting();
	// The document's line ends (Edit > Line Endings), written by the next Save; the
	// menu's mark alone.
	void SetLineEnds(LineEnds ends);
	void MarkLineEnds(LineEnds ends);
	// The document's form (line ends, mark) is that of the file at `path` (as a new
	// one's when it cannot be read): for a text restored with its file.
	void TakeFormOf(const std::string& path);
	// The uncaught error a run ended with, in the document: its line is marked (until
	// it is edited or the next run), the strip tells it, and Go to Error goes there.
	// A run of any kind (a terminal, the window's own) hands it here.
	void ShowRunError(const RunError& error);
	void ClearRunError();
	// Puts the caret on the marked error line, at its first character of code; false
	// when there is none.
	bool GoToError();
	// Puts back the unsaved text of an instance that ended without saving it: its file
	// (left as it is on disk), options and caret, marked as modified; the strip says so,
	// and whether the file changed on disk since. Before the window shows.
	void RestoreUnsaved(const std::string& text, const UnsavedMeta& meta);
	// The last script, restored by the constructor, gets back the file it belonged to,
	// when "Last_Script_File" names one and the text is the one saved with it: the
	// title names it and Save writes to it; a file changed since is said in the strip.
	// Before the window shows. The file's path, or "" when the text has none.
	std::string LinkLastScript();
	// What the strip says after the interpreter's path until the document is next
	// saved, opened or started anew.
	void SetNotice(const std::string& text);
	// The program ends as it should: the unsaved text kept for a crash goes.
	void EndKeepingUnsaved();
	// The same at Exit, which does not wait for the disk: the settings and the last
	// script were written without it (quit_without_waiting); a child process flushes
	// them after the program has ended, and only then removes the unsaved text kept
	// for a crash, which stands in for them until then. When the last script could not
	// be written, the unsaved text stays for the next start.
	void FinishQuitSave();
	// The same, until the text is next changed too.
	void SetPassingNotice(const std::string& text);
	// Whether the document's file has changed on disk since it was opened or saved, and
	// what then: a document with no changes of its own is read again at once (and the
	// strip says so); otherwise the user is asked whether to reload it and lose them. A
	// file gone from disk is said in the strip, and the text is kept, as unsaved.
	void CheckDiskFile();
	// The user has been told how the file is on disk now (the strip says it changed or
	// is gone): CheckDiskFile asks nothing about that.
	void NoteDiskTold();
	// The frame at the window's top-left corner that shows every menu whole and
	// kFitColumns by kFitLines of text in the fixed font at the normal size (within
	// the screen), and making the window that size: the first window's size.
	BRect FittingFrame();
	void FitToContents();
	static const int kFitColumns = 80;
	static const int kFitLines = 25;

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
	// How the document is written: "Tabs" or "Spaces: 4", then its line ends when they
	// are not LF, and "BOM".
	BStringView* form_label;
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
	BMenuItem* whitespace_item;
	BMenuItem* highlight_item;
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
	bool highlight_line;  // the caret's line tinted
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
	// What the document's file holds beside its text (its line ends, a byte-order
	// mark), now and as last opened or saved; whether its lines ended in more than one
	// way when it was opened; whether its text told how it indents.
	TextForm text_form;
	TextForm saved_form;
	bool mixed_line_ends;
	bool indent_found;
	// How the last run ended, for the status strip ("" when it ended well), and the
	// error it ended with (not Found() when none, or once its line was edited).
	std::string run_status;
	RunError run_error;
	// Said in the strip after the path ("" for nothing): see SetNotice.
	std::string notice;
	// Keeps the unsaved text in the program folder, for after a crash.
	UnsavedText* unsaved;
	// The file the text was last the same as (opened, saved, restored), for the next
	// snapshot of it; not `has_clean_source` when there is none.
	bool has_clean_source;
	TextSource clean_source;
	// The quit hook saved and asked the application to quit, with the text at this
	// change count: when the application asks again, that save stands.
	bool quit_saved;
	uint32 quit_changes;
	// SaveEverything for Exit: nothing waits for the disk (FinishQuitSave). Whether the
	// last save wrote the last script whole.
	bool quit_without_waiting;
	bool last_script_written;
	int replaced_script;  // the last script Exit replaces, open until the end (-1: none)
	// The notice goes at the first change to the text after the change count it names.
	bool notice_passing;
	uint32 notice_changes;
	// The file on disk as the user was last told of it and kept the text (asked, or told
	// it could not be read): not asked about again until it changes once more.
	DiskStamp disk_told;
	// The document's file is gone from disk: the text is unsaved.
	bool disk_gone;

private:
	friend class PaneCommands;
	void UpdateTitle();
	// The text is now what the document's file (or the last script) holds.
	void MarkClean();
	// The text and options of a script read from its file, as one undo step or as the
	// start of a fresh history.
	void TakeScript(const OpenedScript& script, bool fresh_history);
	// Puts the file's new contents in place of the text, the caret staying on its line.
	void Reload(const OpenedScript& script, const DiskStamp& stamp);
	// Saves to current_entry, first asking when the file changed on disk since.
	bool SaveInPlace();
	enum Answer { kCancel = 0, kDontSave = 1, kSave = 2 };
	Answer AskToSave();
	// The document's folder, for runs ("" when it has no file).
	std::string DocumentFolder();
	// The document's file's full path, "" when it has none.
	std::string DocumentPath();
	void RestoreLastScript();
	// The document as the unsaved text keeps it, and telling it of a change.
	UnsavedMeta CurrentMeta();
	void KeepUnsaved();
	// "Last_Script_File", beside "Scrivlet_Script": the file the last script belongs to.
	void WriteLastScriptFile();
	void Launch(uint32 command);
	// The Python name (dotted or not) at the caret, "" for none.
	std::string NameAtCaret();
	void SaveReply(BMessage* message);
	void OpenPreferences();
	void ShowOpenPanel();
};

// Names no thread: the thread members start with it, so stopping one never hits a thread.
#define NO_THREAD ((thread_id)-1)
