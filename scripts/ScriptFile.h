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
	// Where `text` begins in the file's bytes.
	size_t text_offset = 0;
};

// What a file was on disk: another program's save changes one of these.
struct DiskStamp {
	bool known = false;
	uint64 device = 0;
	uint64 inode = 0;
	int64 size = 0;
	int64 modified_seconds = 0;
	int64 modified_nanoseconds = 0;

	bool operator==(const DiskStamp& other) const
	{
		return known == other.known && device == other.device && inode == other.inode
			&& size == other.size && modified_seconds == other.modified_seconds
			&& modified_nanoseconds == other.modified_nanoseconds;
	}
	bool operator!=(const DiskStamp& other) const { return !(*this == other); }
};

class ScriptFile {
public:
	// The "#!" line, without its line feed, that runs `python` with `options` (the
	// "Options:" field's text): "#!", the interpreter, a blank and the options. Linux
	// hands everything after the interpreter to it as one argument, so options of more
	// than one word go through "/usr/bin/env -S", which splits them into words.
	static std::string FirstLine(const std::string& python, const std::string& options);

	// Splits a file's bytes into the editor's fields. When the "#!" line's interpreter
	// is env ("/usr/bin/env python3 -O", "/usr/bin/env -S python3 -X dev"), the program
	// env starts belongs to the interpreter: the options are what follows it.
	static void Split(const std::string& bytes, OpenedScript* out);

	// Reads the whole file and splits it. On any failure returns the error and leaves
	// `*out` as it was: B_NOT_A_REGULAR_FILE for a pipe or device (never waited for),
	// B_FILE_TOO_LARGE for more than the text view or the memory can hold.
	static status_t Read(const char* path, OpenedScript* out);

	// The bytes of a saved file: with `executable` "#!", the interpreter, a blank, the
	// options and a line feed before the text; without, the text alone.
	static std::string SaveBytes(bool executable, const std::string& python,
		const std::string& options, const std::string& text);

	// The file at `path` (the link followed) as it is now; not `known` when it is not there.
	static DiskStamp Stamp(const char* path);

	// Turns execute permission on or off as "chmod +x" / "chmod -x" do: for everyone,
	// except the classes the umask keeps out. The link is followed.
	static status_t ChangeExecute(const char* path, bool on);

	// Replaces the file's contents with SaveBytes all at once (the old file survives
	// any failure), then turns its execute permission on or off to match
	// `executable`. B_OK or the first error; on an error the mode is left alone.
	static status_t Save(const char* path, bool executable, const std::string& python,
		const std::string& options, const std::string& text);
};
