#include "ScriptFile.h"

#include <new>
#include <unistd.h>

#include <AtomicFile.h>
#include <File.h>
#include <InterfaceDefs.h>
#include <OS.h>

void ScriptFile::Split(const std::string& bytes, OpenedScript* out)
{
	size_t line_end = bytes.find('\n');
	bool has_line_feed = line_end != std::string::npos;
	if (!has_line_feed)
		line_end = bytes.size();

	out->shebang = line_end >= 2 && bytes[0] == '#' && bytes[1] == '!';
	out->options.clear();
	if (out->shebang) {
		std::string line = bytes.substr(0, line_end);
		size_t cut = line.find(' ', 1);
		if (cut == std::string::npos)
			cut = line.size();
		if (line.size() > cut + 1)
			out->options = line.substr(cut);
		out->text = has_line_feed ? bytes.substr(line_end + 1) : std::string();
	} else {
		out->text = bytes;
	}

	// The options field and the text view take NUL-terminated texts.
	size_t nul = out->options.find('\0');
	if (nul != std::string::npos)
		out->options.resize(nul);
	nul = out->text.find('\0');
	if (nul != std::string::npos)
		out->text.resize(nul);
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
	const std::string& options, const std::string& text)
{
	if (!executable)
		return text;
	return "#!" + python + " " + options + "\n" + text;
}

status_t ScriptFile::Save(const char* path, bool executable, const std::string& python,
	const std::string& options, const std::string& text)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	std::string bytes = SaveBytes(executable, python, options, text);
	AtomicFile file(path);
	status_t status = file.InitCheck();
	if (status == B_OK)
		status = file.Write(bytes.data(), bytes.size());
	if (status == B_OK)
		status = file.Commit();
	if (status != B_OK)
		return status;

	// The system's chmod with the path as its own argument: no shell sees the name,
	// and "--" keeps a name that begins with a dash from being read as an option. Its
	// exit status is not the save's: the bytes are on disk either way.
	const char* argv[] = {"chmod", executable ? "+x" : "-x", "--", path, nullptr};
	run_program(argv);
	return B_OK;
}
