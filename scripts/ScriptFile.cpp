#include "ScriptFile.h"

#include <cstdio>
#include <new>
#include <unistd.h>

#include <sys/stat.h>

#include <AtomicFile.h>
#include <File.h>
#include <InterfaceDefs.h>
#include <OS.h>

namespace {

const char kEnvSplit[] = "#!/usr/bin/env -S ";

bool IsBlank(char c)
{
	return c == ' ' || c == '\t';
}

// The number of blank-separated words in `text`.
size_t CountWords(const std::string& text)
{
	size_t words = 0;
	bool in_word = false;
	for (char c : text) {
		bool blank = IsBlank(c) || c == '\n' || c == '\r';
		if (!blank && !in_word)
			words++;
		in_word = !blank;
	}
	return words;
}

// Where the word that starts at or after `from` ends, blanks before it skipped. Words of
// a "#!" line are parted by blanks alone, as its cut is, so options read from a file
// always begin with a blank.
size_t WordEnd(const std::string& line, size_t from)
{
	while (from < line.size() && line[from] == ' ')
		from++;
	while (from < line.size() && line[from] != ' ')
		from++;
	return from;
}

// The cut between the interpreter and its options on a "#!" line: the first blank from
// the second character on; past env's program (and its -S) when the interpreter is env.
size_t CutPosition(const std::string& line)
{
	size_t cut = line.find(' ', 1);
	if (cut == std::string::npos)
		return line.size();
	std::string interpreter = line.substr(2, cut - 2);
	const std::string env = "/env";
	bool is_env = interpreter.size() >= env.size()
		&& interpreter.compare(interpreter.size() - env.size(), env.size(), env) == 0;
	if (!is_env)
		return cut;
	size_t end = WordEnd(line, cut);
	size_t start = end;
	while (start > cut && line[start - 1] != ' ')
		start--;
	if (line.compare(start, end - start, "-S") == 0)
		end = WordEnd(line, end);
	return end;
}

}  // namespace

namespace {

// The process's umask, read without changing it (umask(2) can only set it, which would
// race with other threads creating files).
mode_t CurrentUmask()
{
	FILE* status = fopen("/proc/self/status", "re");
	mode_t mask = 022;
	if (status == nullptr)
		return mask;
	char line[256];
	while (fgets(line, sizeof line, status) != nullptr) {
		unsigned int value;
		if (sscanf(line, "Umask: %o", &value) == 1) {
			mask = static_cast<mode_t>(value);
			break;
		}
	}
	fclose(status);
	return mask;
}

}  // namespace

DiskStamp ScriptFile::Stamp(const char* path)
{
	DiskStamp stamp;
	struct stat st;
	if (path == nullptr || stat(path, &st) != 0)
		return stamp;
	stamp.known = true;
	stamp.device = st.st_dev;
	stamp.inode = st.st_ino;
	stamp.size = st.st_size;
	stamp.modified_seconds = st.st_mtim.tv_sec;
	stamp.modified_nanoseconds = st.st_mtim.tv_nsec;
	return stamp;
}

status_t ScriptFile::ChangeExecute(const char* path, bool on)
{
	struct stat st;
	if (path == nullptr || stat(path, &st) != 0)
		return B_ENTRY_NOT_FOUND;
	mode_t bits = 0111 & ~CurrentUmask();
	mode_t mode = st.st_mode & 07777;
	mode = on ? (mode | bits) : (mode & ~bits);
	if (mode == (st.st_mode & 07777))
		return B_OK;
	return chmod(path, mode) == 0 ? B_OK : B_NOT_ALLOWED;
}

std::string ScriptFile::FirstLine(const std::string& python, const std::string& options)
{
	if (CountWords(options) > 1)
		return kEnvSplit + python + " " + options;
	return "#!" + python + " " + options;
}

namespace {

const char kBom[] = "\xEF\xBB\xBF";

}  // namespace

std::string ScriptFile::ToLineFeeds(const std::string& text, LineEnds fallback,
	LineEnds* found, bool* mixed)
{
	// The common case, line feeds alone, in one piece.
	if (text.find('\r') == std::string::npos) {
		if (found != nullptr)
			*found = text.find('\n') != std::string::npos ? LineEnds::kLF : fallback;
		if (mixed != nullptr)
			*mixed = false;
		return text;
	}
	std::string out;
	out.reserve(text.size());
	size_t counts[3] = {0, 0, 0};
	int first = -1;
	for (size_t i = 0; i < text.size(); i++) {
		char c = text[i];
		int kind = -1;
		if (c == '\n') {
			kind = static_cast<int>(LineEnds::kLF);
		} else if (c == '\r') {
			bool pair = i + 1 < text.size() && text[i + 1] == '\n';
			kind = static_cast<int>(pair ? LineEnds::kCRLF : LineEnds::kCR);
			if (pair)
				i++;
		}
		if (kind < 0) {
			out += c;
			continue;
		}
		out += '\n';
		counts[kind]++;
		if (first < 0)
			first = kind;
	}
	LineEnds most = fallback;
	if (first >= 0) {
		most = static_cast<LineEnds>(first);
		for (int kind = 0; kind < 3; kind++) {
			if (counts[kind] > counts[static_cast<int>(most)])
				most = static_cast<LineEnds>(kind);
		}
	}
	if (found != nullptr)
		*found = most;
	if (mixed != nullptr)
		*mixed = (counts[0] > 0) + (counts[1] > 0) + (counts[2] > 0) > 1;
	return out;
}

std::string ScriptFile::FromLineFeeds(const std::string& text, LineEnds ends)
{
	if (ends == LineEnds::kLF)
		return text;
	std::string out;
	out.reserve(text.size() + text.size() / 16);
	for (char c : text) {
		if (c != '\n')
			out += c;
		else if (ends == LineEnds::kCRLF)
			out += "\r\n";
		else
			out += '\r';
	}
	return out;
}

const char* ScriptFile::LineEndsName(LineEnds ends)
{
	switch (ends) {
		case LineEnds::kCRLF:
			return "CRLF";
		case LineEnds::kCR:
			return "CR";
		case LineEnds::kLF:
			break;
	}
	return "LF";
}

void ScriptFile::Split(const std::string& file, OpenedScript* out)
{
	bool bom = file.compare(0, 3, kBom) == 0;
	std::string bytes = bom ? file.substr(3) : file;
	out->form.bom = bom;

	out->shebang = bytes.size() >= 2 && bytes[0] == '#' && bytes[1] == '!';
	out->options.clear();
	LineEnds first_end = LineEnds::kLF;
	std::string rest = bytes;
	size_t text_start = 0;
	if (out->shebang) {
		// The "#!" line ends at a line feed, a CR LF or a CR alone, as Python counts
		// lines, so the editor's first line is the file's second.
		size_t line_end = bytes.find_first_of("\r\n");
		bool has_end = line_end != std::string::npos;
		if (!has_end)
			line_end = bytes.size();
		size_t after = line_end;
		if (has_end) {
			bool crlf = bytes[line_end] == '\r' && line_end + 1 < bytes.size()
				&& bytes[line_end + 1] == '\n';
			first_end = bytes[line_end] == '\n' ? LineEnds::kLF
				: crlf ? LineEnds::kCRLF : LineEnds::kCR;
			after = line_end + (crlf ? 2 : 1);
		}
		std::string line = bytes.substr(0, line_end);
		size_t cut = CutPosition(line);
		if (line.size() > cut + 1)
			out->options = line.substr(cut);
		rest = has_end ? bytes.substr(after) : std::string();
		text_start = has_end ? after : bytes.size();
	}
	out->text = ToLineFeeds(rest, first_end, &out->form.line_ends, &out->mixed_line_ends);
	out->text_offset = (bom ? 3 : 0) + text_start;
	out->verbatim = rest.find('\r') == std::string::npos;

	// The options field takes a NUL-terminated text.
	size_t nul = out->options.find('\0');
	if (nul != std::string::npos)
		out->options.resize(nul);
}

// The largest file the editor takes: what its text view holds (int32 lengths), and no
// more than an eighth of the memory, since the text is held several times over between
// reading, showing and saving it.
static uint64_t LargestOpenableFile()
{
	uint64_t largest = static_cast<uint64_t>(B_MAX_TEXT_LENGTH);
	long pages = sysconf(_SC_PHYS_PAGES);
	long page_size = sysconf(_SC_PAGESIZE);
	if (pages > 0 && page_size > 0) {
		uint64_t memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
		if (memory / 8 < largest)
			largest = memory / 8;
	}
	return largest;
}

status_t ScriptFile::Read(const char* path, OpenedScript* out)
{
	if (path == nullptr || out == nullptr)
		return B_BAD_VALUE;
	// BFile opens without waiting and refuses a pipe or a device.
	BFile file(path, B_READ_ONLY);
	status_t status = file.InitCheck();
	if (status != B_OK)
		return status;
	off_t size;
	status = file.GetSize(&size);
	if (status != B_OK)
		return status;
	if (size < 0)
		return B_BAD_DATA;
	if (static_cast<uint64_t>(size) > LargestOpenableFile())
		return B_FILE_TOO_LARGE;

	OpenedScript script;
	try {
		std::string bytes(static_cast<size_t>(size), '\0');
		size_t done = 0;
		while (done < bytes.size()) {
			ssize_t got = file.Read(&bytes[done], bytes.size() - done);
			if (got < 0)
				return static_cast<status_t>(got);
			if (got == 0)
				break;  // the file got shorter since its size was taken
			done += static_cast<size_t>(got);
		}
		// A file that grew meanwhile is taken as it was when its size was read.
		bytes.resize(done);
		Split(bytes, &script);
	} catch (const std::bad_alloc&) {
		return B_FILE_TOO_LARGE;
	}
	*out = std::move(script);
	return B_OK;
}

std::string ScriptFile::SaveBytes(bool executable, const std::string& python,
	const std::string& options, const std::string& text, const TextForm& form)
{
	std::string bytes = form.bom ? kBom : "";
	if (executable)
		bytes += FirstLine(python, options) + "\n";
	return bytes + FromLineFeeds(text, form.line_ends);
}

status_t ScriptFile::Save(const char* path, bool executable, const std::string& python,
	const std::string& options, const std::string& text, const TextForm& form)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	std::string bytes = SaveBytes(executable, python, options, text, form);
	AtomicFile file(path);
	status_t status = file.InitCheck();
	if (status == B_OK)
		status = file.Write(bytes.data(), bytes.size());
	if (status == B_OK)
		status = file.Commit();
	if (status != B_OK)
		return status;

	// The mode change is not the save's result: the bytes are on disk either way.
	ChangeExecute(path, executable);
	return B_OK;
}
