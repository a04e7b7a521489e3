// The user's script files: reading one into the editor's fields and saving the
// editor's text, with or without a "#!" line and the execute permission.
#pragma once

#include <string>

#include <SupportDefs.h>

struct OpenedScript {
	// True when the file's first line begins with "#!". Then `options` holds the
	// options of that line (beginning with a blank, or empty) for the "Options:"
	// field; otherwise `options` is empty and the field keeps its text.
	bool shebang = false;
	std::string options;
	// What the editor shows: after the "#!" line, or the whole file. It ends at the
	// first NUL byte, as the text view would cut it.
	std::string text;
};

class ScriptFile {
public:
	// Splits a file's bytes into the editor's fields.
	static void Split(const std::string& bytes, OpenedScript* out);

	// Reads the whole file and splits it. On any failure returns the error and leaves
	// `*out` as it was: B_NOT_A_REGULAR_FILE for a pipe or device (never waited for),
	// B_FILE_TOO_LARGE for more than the text view or the memory can hold.
	static status_t Read(const char* path, OpenedScript* out);

	// The bytes of a saved file: with `executable` "#!", the interpreter, a blank, the
	// options and a line feed before the text; without, the text alone.
	static std::string SaveBytes(bool executable, const std::string& python,
		const std::string& options, const std::string& text);

	// Replaces the file's contents with SaveBytes all at once (the old file survives
	// any failure), then turns its execute permission on or off to match
	// `executable`. B_OK or the first error; on an error the mode is left alone.
	static status_t Save(const char* path, bool executable, const std::string& python,
		const std::string& options, const std::string& text);
};
