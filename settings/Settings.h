// The program's settings: the keys of "Scrivlet.Prefs" and of "Scrivlet_More.Prefs",
// their defaults, and the loading and saving of all of them at once.
//
// "Scrivlet.Prefs" holds 20 entries; its keys beyond the first fourteen fill it. Later
// settings go to "Scrivlet_More.Prefs", a file of the same format in the program
// folder with a store of its own. A file written by an older build loads as before
// (a missing key is at its default), and keys a build does not know stay in either file.
#pragma once

#include <string>
#include <vector>

#include <HostPrograms.h>
#include <Rect.h>
#include <SupportDefs.h>

struct Settings {
	BRect frame;            // the main window's frame
	// The file gave the frame's size (its right and bottom edges), in a usable frame.
	// Otherwise only the top-left corner counts: the window takes the size that fits
	// its menus and text there.
	bool frame_stored;
	char options[256];      // the "Options:" text, NUL-terminated
	bool save_executable;
	bool wrap_text;
	bool bold_text;
	bool auto_indent;
	char run_key;           // the Run command's key letter, 0 for none
	char shell_path[1024];  // the four outside programs, NUL-terminated
	char python_path[1024];
	char terminal_path[1024];
	char docs_path[1024];
	bool indent_spaces;     // Tab puts in four spaces
	float text_size;        // the editor's text in points; 0 for the normal size
	bool colour_python;     // View > Colour Python
	bool line_numbers;      // View > Line Numbers
	bool show_whitespace;   // blanks and tabs shown
	float output_divider;   // the output pane's height in Be units; 0: a third of the window
	char arguments[1024];   // the script's command-line arguments, NUL-terminated
	bool highlight_line;    // View > Highlight Current Line
};

// The stores.
constexpr const char* SETTINGS_FILE_NAME = "Scrivlet.Prefs";
constexpr int SETTINGS_CAPACITY = 20;
constexpr const char* SETTINGS_MORE_FILE_NAME = "Scrivlet_More.Prefs";
constexpr int SETTINGS_MORE_CAPACITY = 100;

// The keys.
constexpr const char* SETTINGS_KEY_TOP = "top";
constexpr const char* SETTINGS_KEY_LEFT = "left";
constexpr const char* SETTINGS_KEY_RIGHT = "right";
constexpr const char* SETTINGS_KEY_BOTTOM = "bottom";
constexpr const char* SETTINGS_KEY_OPTIONS = "CL ops";
constexpr const char* SETTINGS_KEY_SAVE_EXECUTABLE = "Set +x";
constexpr const char* SETTINGS_KEY_WRAP_TEXT = "wrap text";
constexpr const char* SETTINGS_KEY_BOLD_TEXT = "Bold?";
constexpr const char* SETTINGS_KEY_AUTO_INDENT = "Indent?";
constexpr const char* SETTINGS_KEY_RUN_KEY = "Run Key";
constexpr const char* SETTINGS_KEY_SHELL = "Shell";
constexpr const char* SETTINGS_KEY_PYTHON = "Python";
constexpr const char* SETTINGS_KEY_TERMINAL = "Terminal";
constexpr const char* SETTINGS_KEY_DOCS = "Docs";
constexpr const char* SETTINGS_KEY_INDENT_SPACES = "Spaces";
constexpr const char* SETTINGS_KEY_TEXT_SIZE = "Text size";
// The View menu's settings. A file that lacks them loads with their defaults, and they
// are written only once they differ from the default or the file has them already, so
// a first save stays the fourteen lines above.
constexpr const char* SETTINGS_KEY_COLOUR_PYTHON = "Colour Python";
constexpr const char* SETTINGS_KEY_LINE_NUMBERS = "Line Numbers";
// The last two places of "Scrivlet.Prefs", written likewise.
constexpr const char* SETTINGS_KEY_SHOW_WHITESPACE = "Show Whitespace";
constexpr const char* SETTINGS_KEY_OUTPUT_DIVIDER = "Output Pane";
// Keys of "Scrivlet_More.Prefs", written likewise; a file that would hold none is not made.
constexpr const char* SETTINGS_KEY_ARGUMENTS = "Arguments";
constexpr const char* SETTINGS_KEY_HIGHLIGHT_LINE = "Highlight Line";

// The defaults, used when a key is missing. The window makes itself the size that fits
// its menus and text, at the default corner, when no size is stored (frame_stored).
constexpr double SETTINGS_DEFAULT_TOP = 100.0;
constexpr double SETTINGS_DEFAULT_LEFT = 100.0;
constexpr double SETTINGS_DEFAULT_RIGHT = 300.0;
constexpr double SETTINGS_DEFAULT_BOTTOM = 300.0;
constexpr const char* SETTINGS_DEFAULT_OPTIONS = "";
constexpr bool SETTINGS_DEFAULT_SAVE_EXECUTABLE = true;
constexpr bool SETTINGS_DEFAULT_WRAP_TEXT = true;
constexpr bool SETTINGS_DEFAULT_BOLD_TEXT = false;
constexpr bool SETTINGS_DEFAULT_AUTO_INDENT = true;
constexpr char SETTINGS_DEFAULT_RUN_KEY = 'R';
constexpr const char* SETTINGS_DEFAULT_SHELL = HOST_DEFAULT_SHELL;
constexpr const char* SETTINGS_DEFAULT_PYTHON = HOST_DEFAULT_PYTHON;
constexpr const char* SETTINGS_DEFAULT_TERMINAL = HOST_DEFAULT_TERMINAL;
constexpr const char* SETTINGS_DEFAULT_DOCS = HOST_DEFAULT_DOCS;
constexpr bool SETTINGS_DEFAULT_INDENT_SPACES = false;
constexpr float SETTINGS_DEFAULT_TEXT_SIZE = 0.0f;
// The text sizes a stored one is kept within (pixels).
constexpr float SETTINGS_SMALLEST_TEXT_SIZE = 6.0f;
constexpr float SETTINGS_LARGEST_TEXT_SIZE = 96.0f;
constexpr bool SETTINGS_DEFAULT_COLOUR_PYTHON = true;
constexpr bool SETTINGS_DEFAULT_LINE_NUMBERS = false;
constexpr bool SETTINGS_DEFAULT_SHOW_WHITESPACE = false;
constexpr float SETTINGS_DEFAULT_OUTPUT_DIVIDER = 0.0f;
// A stored pane height beyond this (or negative, or not a number) means the default.
constexpr float SETTINGS_LARGEST_OUTPUT_DIVIDER = 32767.0f;
constexpr const char* SETTINGS_DEFAULT_ARGUMENTS = "";
constexpr bool SETTINGS_DEFAULT_HIGHLIGHT_LINE = true;

// The stored options text that stands for an empty one ("@" and anything starting
// with '@' read back as empty).
constexpr const char* SETTINGS_EMPTY_OPTIONS = "@";

// Fills `out` with the defaults of every setting.
void DefaultSettings(Settings* out);

// Reads every setting from both files, a missing or unusable one falling back
// to its default. Writes nothing. Values longer than a field are cut to fit, always
// NUL-terminated. A line of the file too long to be read (Pref_Saver::LineLimit) leaves
// its setting at the default; `notice`, when given, then says which ("" otherwise), in
// words for the user.
void LoadSettings(Settings* out, std::string* notice = nullptr);

// Writes every setting into its file, keeping the keys already in each file in their
// places and any others the files hold. An options text longer than 255 bytes
// is saved cut to 255 (the caller shows the cut text itself); an empty one is saved as
// "@". A failed write is not reported: the old file is left as it was.
// Without `durable` the files do not wait for the disk (the caller has them flushed
// later); SettingsFiles names them.
void SaveSettings(const Settings& s, bool durable = true);
// The paths of both settings files.
std::vector<std::string> SettingsFiles();
