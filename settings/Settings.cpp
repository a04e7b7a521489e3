#include "Settings.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Pref_Saver.h"

#include <FindDirectory.h>
#include <Path.h>

namespace {

// Copies at most size - 1 bytes of `text` and terminates.
void CopyText(char* out, size_t size, const char* text)
{
	size_t length = strnlen(text, size - 1);
	memcpy(out, text, length);
	out[length] = '\0';
}

double ReadFloat(Pref_Saver& store, const char* key, double fallback)
{
	double value;
	return store.GetFloat(key, &value) ? fallback : value;
}

bool ReadBool(Pref_Saver& store, const char* key, bool fallback)
{
	bool value;
	return store.GetBool(key, &value) ? fallback : value;
}

// A value that does not fit is cut to size - 1 characters and terminated.
bool ReadText(Pref_Saver& store, const char* key, char* out, size_t size)
{
	out[size - 1] = '\0';
	return store.GetString(key, out, (unsigned short)(size - 1));
}

void ReadPath(Pref_Saver& store, const char* key, char* out, size_t size,
	const char* fallback)
{
	// Present but empty gives an empty path, not the default.
	if (ReadText(store, key, out, size))
		CopyText(out, size, fallback);
}

bool HasKey(Pref_Saver& store, const char* key)
{
	char first;
	return !store.GetString(key, &first, 1);
}

// A setting beyond the fourteen: written when it is not the default or the file has it.
void AddOptionalBool(Pref_Saver& store, const char* key, bool value, bool fallback)
{
	bool stored;
	if (value != fallback || !store.GetBool(key, &stored))
		store.AddField(key, value);
}

// A field's text up to its NUL or its end, whichever comes first.
std::string FieldText(const char* field, size_t size)
{
	return std::string(field, strnlen(field, size));
}

// A frame a window can have: numbers, not inverted, no smaller than the smallest window
// (20 pixels a side) and no larger than the display can make one (32767 pixels). Any
// other frame (nan, inf, 1e300, right < left...) would give a window of one pixel, or
// none, that would then be saved back.
bool UsableFrame(double left, double top, double right, double bottom)
{
	const double kSmallest = 19, kLargest = 32766, kFarthest = 1e7;
	for (double edge : {left, top, right, bottom}) {
		if (!std::isfinite(edge) || std::fabs(edge) > kFarthest)
			return false;
	}
	double width = right - left, height = bottom - top;
	return width >= kSmallest && height >= kSmallest && width <= kLargest
		&& height <= kLargest;
}

}  // namespace

void DefaultSettings(Settings* out)
{
	out->frame = BRect(SETTINGS_DEFAULT_LEFT, SETTINGS_DEFAULT_TOP, SETTINGS_DEFAULT_RIGHT,
		SETTINGS_DEFAULT_BOTTOM);
	out->frame_stored = false;
	CopyText(out->options, sizeof out->options, SETTINGS_DEFAULT_OPTIONS);
	out->save_executable = SETTINGS_DEFAULT_SAVE_EXECUTABLE;
	out->wrap_text = SETTINGS_DEFAULT_WRAP_TEXT;
	out->bold_text = SETTINGS_DEFAULT_BOLD_TEXT;
	out->auto_indent = SETTINGS_DEFAULT_AUTO_INDENT;
	out->run_key = SETTINGS_DEFAULT_RUN_KEY;
	CopyText(out->shell_path, sizeof out->shell_path, SETTINGS_DEFAULT_SHELL);
	CopyText(out->python_path, sizeof out->python_path, SETTINGS_DEFAULT_PYTHON);
	CopyText(out->terminal_path, sizeof out->terminal_path, SETTINGS_DEFAULT_TERMINAL);
	CopyText(out->docs_path, sizeof out->docs_path, SETTINGS_DEFAULT_DOCS);
	out->indent_spaces = SETTINGS_DEFAULT_INDENT_SPACES;
	out->text_size = SETTINGS_DEFAULT_TEXT_SIZE;
	out->colour_python = SETTINGS_DEFAULT_COLOUR_PYTHON;
	out->line_numbers = SETTINGS_DEFAULT_LINE_NUMBERS;
	out->show_whitespace = SETTINGS_DEFAULT_SHOW_WHITESPACE;
	out->output_divider = SETTINGS_DEFAULT_OUTPUT_DIVIDER;
	CopyText(out->arguments, sizeof out->arguments, SETTINGS_DEFAULT_ARGUMENTS);
	out->highlight_line = SETTINGS_DEFAULT_HIGHLIGHT_LINE;
}

namespace {

// "A line of Scrivlet.Prefs was too long to read: “Python” is at its default."
std::string TooLongNotice(const char* file, const std::vector<std::string>& keys)
{
	if (keys.empty())
		return std::string();
	std::string names;
	for (size_t i = 0; i < keys.size(); i++) {
		names += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ");
		names += "\xE2\x80\x9C" + keys[i] + "\xE2\x80\x9D";
	}
	return std::string(keys.size() == 1 ? "A line" : "Lines") + " of " + file + " longer than "
		+ std::to_string(Pref_Saver::LineLimit() / 1024) + " KiB could not be read: " + names
		+ (keys.size() == 1 ? " is" : " are") + " at the default.";
}

}  // namespace

void LoadSettings(Settings* out, std::string* notice)
{
	Pref_Saver store(SETTINGS_FILE_NAME, SETTINGS_CAPACITY);
	Pref_Saver more(SETTINGS_MORE_FILE_NAME, SETTINGS_MORE_CAPACITY);
	if (notice != nullptr) {
		*notice = TooLongNotice(SETTINGS_FILE_NAME, store.TooLongLines());
		std::string other = TooLongNotice(SETTINGS_MORE_FILE_NAME, more.TooLongLines());
		*notice += (notice->empty() || other.empty() ? "" : " ") + other;
	}

	double top = ReadFloat(store, SETTINGS_KEY_TOP, SETTINGS_DEFAULT_TOP);
	double left = ReadFloat(store, SETTINGS_KEY_LEFT, SETTINGS_DEFAULT_LEFT);
	double right = ReadFloat(store, SETTINGS_KEY_RIGHT, SETTINGS_DEFAULT_RIGHT);
	double bottom = ReadFloat(store, SETTINGS_KEY_BOTTOM, SETTINGS_DEFAULT_BOTTOM);
	double edge;
	bool sized = !store.GetFloat(SETTINGS_KEY_RIGHT, &edge)
		&& !store.GetFloat(SETTINGS_KEY_BOTTOM, &edge);
	if (UsableFrame(left, top, right, bottom)) {
		out->frame = BRect((float)left, (float)top, (float)right, (float)bottom);
		out->frame_stored = sized;
	} else {
		out->frame = BRect(SETTINGS_DEFAULT_LEFT, SETTINGS_DEFAULT_TOP, SETTINGS_DEFAULT_RIGHT,
			SETTINGS_DEFAULT_BOTTOM);
		out->frame_stored = false;
	}

	if (ReadText(store, SETTINGS_KEY_OPTIONS, out->options, sizeof out->options)
			|| out->options[0] == '@')
		out->options[0] = '\0';

	out->save_executable = ReadBool(store, SETTINGS_KEY_SAVE_EXECUTABLE,
		SETTINGS_DEFAULT_SAVE_EXECUTABLE);
	out->wrap_text = ReadBool(store, SETTINGS_KEY_WRAP_TEXT, SETTINGS_DEFAULT_WRAP_TEXT);
	out->bold_text = ReadBool(store, SETTINGS_KEY_BOLD_TEXT, SETTINGS_DEFAULT_BOLD_TEXT);
	out->auto_indent = ReadBool(store, SETTINGS_KEY_AUTO_INDENT,
		SETTINGS_DEFAULT_AUTO_INDENT);

	// Only the first character counts; an empty value gives 0 (no key letter).
	char key[2];
	out->run_key = store.GetString(SETTINGS_KEY_RUN_KEY, key, sizeof key)
		? SETTINGS_DEFAULT_RUN_KEY : key[0];

	ReadPath(store, SETTINGS_KEY_SHELL, out->shell_path, sizeof out->shell_path,
		SETTINGS_DEFAULT_SHELL);
	ReadPath(store, SETTINGS_KEY_PYTHON, out->python_path, sizeof out->python_path,
		SETTINGS_DEFAULT_PYTHON);
	ReadPath(store, SETTINGS_KEY_TERMINAL, out->terminal_path, sizeof out->terminal_path,
		SETTINGS_DEFAULT_TERMINAL);
	ReadPath(store, SETTINGS_KEY_DOCS, out->docs_path, sizeof out->docs_path,
		SETTINGS_DEFAULT_DOCS);

	out->indent_spaces = ReadBool(store, SETTINGS_KEY_INDENT_SPACES,
		SETTINGS_DEFAULT_INDENT_SPACES);
	// A size out of range (or not a number) means the normal size.
	double size = ReadFloat(store, SETTINGS_KEY_TEXT_SIZE, SETTINGS_DEFAULT_TEXT_SIZE);
	out->text_size = size >= SETTINGS_SMALLEST_TEXT_SIZE && size <= SETTINGS_LARGEST_TEXT_SIZE
		? static_cast<float>(size) : SETTINGS_DEFAULT_TEXT_SIZE;
	out->colour_python = ReadBool(store, SETTINGS_KEY_COLOUR_PYTHON,
		SETTINGS_DEFAULT_COLOUR_PYTHON);
	out->line_numbers = ReadBool(store, SETTINGS_KEY_LINE_NUMBERS,
		SETTINGS_DEFAULT_LINE_NUMBERS);
	out->show_whitespace = ReadBool(store, SETTINGS_KEY_SHOW_WHITESPACE,
		SETTINGS_DEFAULT_SHOW_WHITESPACE);
	double divider = ReadFloat(store, SETTINGS_KEY_OUTPUT_DIVIDER, SETTINGS_DEFAULT_OUTPUT_DIVIDER);
	out->output_divider = divider >= 0 && divider <= SETTINGS_LARGEST_OUTPUT_DIVIDER
		? static_cast<float>(divider) : SETTINGS_DEFAULT_OUTPUT_DIVIDER;

	if (ReadText(more, SETTINGS_KEY_ARGUMENTS, out->arguments, sizeof out->arguments))
		CopyText(out->arguments, sizeof out->arguments, SETTINGS_DEFAULT_ARGUMENTS);
	out->highlight_line = ReadBool(more, SETTINGS_KEY_HIGHLIGHT_LINE,
		SETTINGS_DEFAULT_HIGHLIGHT_LINE);
}

void SaveSettings(const Settings& s, bool durable)
{
	// Loaded first, so keys of other origin stay and every key keeps its line.
	Pref_Saver store(SETTINGS_FILE_NAME, SETTINGS_CAPACITY);
	store.SetDurable(durable);

	char key[2] = { s.run_key, '\0' };

	std::string options = FieldText(s.options, sizeof s.options - 1);
	if (options.empty())
		options = SETTINGS_EMPTY_OPTIONS;

	double top = s.frame.top, left = s.frame.left;
	double right = s.frame.right, bottom = s.frame.bottom;
	store.AddField(SETTINGS_KEY_TOP, &top);
	store.AddField(SETTINGS_KEY_LEFT, &left);
	store.AddField(SETTINGS_KEY_RIGHT, &right);
	store.AddField(SETTINGS_KEY_BOTTOM, &bottom);
	store.AddField(SETTINGS_KEY_WRAP_TEXT, s.wrap_text);
	store.AddField(SETTINGS_KEY_SAVE_EXECUTABLE, s.save_executable);
	store.AddField(SETTINGS_KEY_BOLD_TEXT, s.bold_text);
	store.AddField(SETTINGS_KEY_SHELL,
		FieldText(s.shell_path, sizeof s.shell_path - 1).c_str());
	store.AddField(SETTINGS_KEY_PYTHON,
		FieldText(s.python_path, sizeof s.python_path - 1).c_str());
	store.AddField(SETTINGS_KEY_DOCS,
		FieldText(s.docs_path, sizeof s.docs_path - 1).c_str());
	store.AddField(SETTINGS_KEY_TERMINAL,
		FieldText(s.terminal_path, sizeof s.terminal_path - 1).c_str());
	store.AddField(SETTINGS_KEY_RUN_KEY, (const char*)key);
	store.AddField(SETTINGS_KEY_AUTO_INDENT, s.auto_indent);
	store.AddField(SETTINGS_KEY_OPTIONS, options.c_str());
	// The keys beyond the first fourteen join the file once they differ from their
	// defaults, so that a first save stays the fourteen lines it always was.
	if (s.indent_spaces != SETTINGS_DEFAULT_INDENT_SPACES
		|| HasKey(store, SETTINGS_KEY_INDENT_SPACES))
		store.AddField(SETTINGS_KEY_INDENT_SPACES, s.indent_spaces);
	double size = s.text_size;
	if (s.text_size != SETTINGS_DEFAULT_TEXT_SIZE || HasKey(store, SETTINGS_KEY_TEXT_SIZE))
		store.AddField(SETTINGS_KEY_TEXT_SIZE, &size);
	AddOptionalBool(store, SETTINGS_KEY_COLOUR_PYTHON, s.colour_python,
		SETTINGS_DEFAULT_COLOUR_PYTHON);
	AddOptionalBool(store, SETTINGS_KEY_LINE_NUMBERS, s.line_numbers,
		SETTINGS_DEFAULT_LINE_NUMBERS);
	AddOptionalBool(store, SETTINGS_KEY_SHOW_WHITESPACE, s.show_whitespace,
		SETTINGS_DEFAULT_SHOW_WHITESPACE);
	double divider = s.output_divider;
	if (s.output_divider != SETTINGS_DEFAULT_OUTPUT_DIVIDER
		|| HasKey(store, SETTINGS_KEY_OUTPUT_DIVIDER))
		store.AddField(SETTINGS_KEY_OUTPUT_DIVIDER, &divider);

	store.SaveFile();

	// The second file, made only once it has something to hold.
	Pref_Saver more(SETTINGS_MORE_FILE_NAME, SETTINGS_MORE_CAPACITY);
	more.SetDurable(durable);
	std::string arguments = FieldText(s.arguments, sizeof s.arguments - 1);
	if (arguments != SETTINGS_DEFAULT_ARGUMENTS || HasKey(more, SETTINGS_KEY_ARGUMENTS))
		more.AddField(SETTINGS_KEY_ARGUMENTS, arguments.c_str());
	AddOptionalBool(more, SETTINGS_KEY_HIGHLIGHT_LINE, s.highlight_line,
		SETTINGS_DEFAULT_HIGHLIGHT_LINE);
	if (more.Count() > 0)
		more.SaveFile();
}

std::vector<std::string> SettingsFiles()
{
	std::vector<std::string> paths;
	BPath folder;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &folder, false) != B_OK
			|| folder.Append("Scrivlet") != B_OK)
		return paths;
	for (const char* name : {SETTINGS_FILE_NAME, SETTINGS_MORE_FILE_NAME})
		paths.push_back(std::string(folder.Path()) + "/" + name);
	return paths;
}
