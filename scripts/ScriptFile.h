// The user's script files: reading one into the editor's fields and saving the
// editor's text, with or without a "#!" line and the execute permission.
#pragma once

#include <string>

#include <SupportDefs.h>

// How a file's lines end. The editor works with line feeds inside and writes the file
// back with its own ends.
enum class LineEnds { kLF, kCRLF, kCR };

// What a file holds beside its text: its line ends and a UTF-8 byte-order mark.
struct TextForm {
	LineEnds line_ends = LineEnds::kLF;
	bool bom = false;

	bool operator==(const TextForm& other) const
	{
		return line_ends == other.line_ends && bom == other.bom;
	}
	bool operator!=(const TextForm& other) const { return !(*this == other); }
};

struct OpenedScript {
	// True when the file's first line begins with "#!" (after a byte-order mark). Then
	// `options` holds the options of that line (beginning with a blank, or empty) for
	// the "Options:" field; otherwise `options` is empty and the field keeps its text.
	// The options end at a NUL byte, as the field would cut them.
	bool shebang = false;
	std::string options;
	// What the editor shows: after the "#!" line, or the whole file, without the
	// byte-order mark, with line feeds for its line ends (CR LF and a CR alone, as
	// Python counts them), NUL bytes kept.
	std::string text;
	// The line ends most of the text's lines have (those of the "#!" line when the text
	// has none), and the mark.
	TextForm form;
	// The text's lines did not all end the same way: a save writes them all with
	// form.line_ends.
	bool mixed_line_ends = false;
	// Where `text` begins in the file's bytes.
	size_t text_offset = 0;
	// The text is those bytes unchanged (its lines end in line feeds alone), so a
	// copy of it can be read back from the file.
	bool verbatim = true;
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

	// The bytes of a saved file: the byte-order mark when the form has one; with
	// `executable` "#!", the interpreter, a blank, the options and a line feed (a line
	// feed whatever the form, so the kernel can run the file); then the text with its
	// line feeds written as the form's line ends.
	static std::string SaveBytes(bool executable, const std::string& python,
		const std::string& options, const std::string& text,
		const TextForm& form = TextForm());

	// Line ends: `text` with CR LF and lone CRs as line feeds, and what it held (the
	// most common kind, ties going to the first seen; `fallback` when it has none).
	static std::string ToLineFeeds(const std::string& text, LineEnds fallback,
		LineEnds* found, bool* mixed);
	// `text` with each line feed written as `ends`.
	static std::string FromLineFeeds(const std::string& text, LineEnds ends);
	// "LF", "CRLF" or "CR".
	static const char* LineEndsName(LineEnds ends);

	// The file at `path` (the link followed) as it is now; not `known` when it is not there.
	static DiskStamp Stamp(const char* path);

	// Turns execute permission on or off as "chmod +x" / "chmod -x" do: for everyone,
	// except the classes the umask keeps out. The link is followed.
	static status_t ChangeExecute(const char* path, bool on);

	// Replaces the file's contents with SaveBytes all at once (the old file survives
	// any failure), then turns its execute permission on or off to match
	// `executable`. B_OK or the first error; on an error the mode is left alone.
	static status_t Save(const char* path, bool executable, const std::string& python,
		const std::string& options, const std::string& text,
		const TextForm& form = TextForm());
};
