#include "PaneStart.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string_view>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <AtomicFile.h>
#include <Directory.h>
#include <File.h>

#include "RunBootstrap.h"
#include "ScriptFile.h"

namespace {

const char kPaneBootstrapName[] = "Pane_Bootstrap";
const char kPaneErrorName[] = "Pane_Error";

// What the script writes to sys.stderr reaches the same terminal framed: the stream's
// other methods and attributes are the real stream's, and it flushes at once, as an
// error stream that is a terminal does. Nothing is left in __main__.
const char kFraming[] =
R"framing(# Scrivlet's pane shows what the script writes to sys.stderr in its error colour: each
# write is framed by an escape sequence that other terminals ignore.
def _scrivlet_frame_errors():
    import sys
    start, end = "\x1b]5379;1\x07", "\x1b]5379;0\x07"

    class FramedErrors:
        def __init__(self, stream):
            object.__setattr__(self, "_stream", stream)
        def write(self, text):
            stream = object.__getattribute__(self, "_stream")
            if not isinstance(text, str) or not text:
                return stream.write(text)
            stream.write(start + text + end)
            stream.flush()
            return len(text)
        def writelines(self, lines):
            for line in lines:
                self.write(line)
        def __getattr__(self, name):
            return getattr(object.__getattribute__(self, "_stream"), name)
        def __setattr__(self, name, value):
            setattr(object.__getattribute__(self, "_stream"), name, value)

    if sys.stderr is not None:
        sys.stderr = FramedErrors(sys.stderr)
_scrivlet_frame_errors()
del _scrivlet_frame_errors
)framing";

// Replaces the file all at once (a run going on keeps reading the old one), without
// waiting for the disk: every run writes it again.
bool Write(const std::string& path, std::initializer_list<std::string_view> pieces)
{
	AtomicFile file(path.c_str());
	if (file.InitCheck() != B_OK)
		return false;
	file.SetDurable(false);
	for (std::string_view piece : pieces) {
		if (file.Write(piece.data(), piece.size()) != B_OK)
			return false;
	}
	return file.Commit() == B_OK;
}

// An executable file that holds `bytes`, written only when it does not yet: it is the
// same for every run with the same interpreter and options.
bool Keep(const std::string& path, const std::string& bytes)
{
	struct stat st;
	if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0
		&& static_cast<size_t>(st.st_size) == bytes.size()) {
		BFile file(path.c_str(), B_READ_ONLY);
		std::string now(bytes.size(), '\0');
		if (file.InitCheck() == B_OK
			&& file.Read(&now[0], now.size()) == static_cast<ssize_t>(now.size()) && now == bytes)
			return true;
	}
	return Write(path, {bytes}) && ScriptRunner::AddExecute(path) == B_OK;
}

// The run script as this process wrote it last. When it is still that file and the
// text is the same, it is not written again: running the same text twice costs no
// rewrite (anything else that wrote the file since changed what it is on disk).
struct Written {
	std::string path;
	std::string first_line;
	size_t text_size = 0;
	size_t text_hash = 0;
	DiskStamp stamp;
};
std::mutex sWrittenLock;
Written sWritten;

bool WriteRunScript(const std::string& path, const std::string& first_line,
	const std::string& text)
{
	size_t hash = std::hash<std::string_view>()(text);
	std::lock_guard<std::mutex> hold(sWrittenLock);
	if (sWritten.path == path && sWritten.first_line == first_line
		&& sWritten.text_size == text.size() && sWritten.text_hash == hash
		&& sWritten.stamp.known && ScriptFile::Stamp(path.c_str()) == sWritten.stamp)
		return true;
	sWritten = Written();
	if (!Write(path, {first_line, text, "\n"}))
		return false;
	sWritten.path = path;
	sWritten.first_line = first_line;
	sWritten.text_size = text.size();
	sWritten.text_hash = hash;
	sWritten.stamp = ScriptFile::Stamp(path.c_str());
	return true;
}

std::string Quoted(const std::string& text)
{
	return "\xE2\x80\x9C" + text + "\xE2\x80\x9D";
}

}  // namespace

const char* PaneStart::ErrorFraming()
{
	return kFraming;
}

std::string PaneStart::BootstrapStub(const std::string& source)
{
	// FNV-1a of the source: the cache is its own only for this source.
	uint64_t hash = 14695981039346656037ull;
	for (unsigned char c : source) {
		hash ^= c;
		hash *= 1099511628211ull;
	}
	char key[17];
	snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
	static const char kHex[] = "0123456789abcdef";
	std::string hex;
	hex.reserve(source.size() * 2);
	for (unsigned char c : source) {
		hex += kHex[c >> 4];
		hex += kHex[c & 15];
	}
	return std::string(
		"# Scrivlet runs the text in its pane through this file. What it runs is the start-up\n"
		"# below (hex-encoded), compiled once and kept compiled in the file beside this one\n"
		"# whose name ends in \".cache\", for as long as the interpreter and the start-up\n"
		"# stay the same.\n"
		"def _scrivlet_load():\n"
		"    import sys, marshal\n"
		"    del globals()[\"_scrivlet_load\"]\n"
		"    name = __file__\n"
		"    tag = (\"%s %x ") + key + "\\n\" % (sys.implementation.cache_tag,"
		" sys.hexversion)).encode()\n"
		"    cache = name + \".cache\"\n"
		"    try:\n"
		"        with open(cache, \"rb\") as f:\n"
		"            data = f.read()\n"
		"        if data.startswith(tag):\n"
		"            return marshal.loads(data[len(tag):])\n"
		"    except (OSError, ValueError, EOFError, TypeError):\n"
		"        pass\n"
		"    code = compile(bytes.fromhex(\"" + hex + "\"), name, \"exec\", dont_inherit=True)\n"
		"    try:\n"
		"        import os\n"
		"        partial = \"%s.%d\" % (cache, os.getpid())\n"
		"        with open(partial, \"wb\") as f:\n"
		"            f.write(tag + marshal.dumps(code))\n"
		"        os.replace(partial, cache)\n"
		"    except OSError:\n"
		"        pass\n"
		"    return code\n"
		"exec(_scrivlet_load())\n";
}

bool PaneStart::Prepare(const RunJob& job, const std::vector<std::string>& arguments,
	int columns, int rows, PaneLaunch* launch, std::string* error)
{
	*error = ScriptRunner::CheckProgram("Python", job.python_path);
	if (!error->empty())
		return false;
	// The run script as Run writes it; the terminal's wrapper is none of this run's.
	RunFiles files;
	if (!ScriptRunner::Files(true, &files)) {
		*error = "The program folder could not be named, so the script cannot be run.";
		return false;
	}
	BDirectory().CreateDirectory(files.folder.c_str(), nullptr);
	if (!WriteRunScript(files.script, ScriptFile::FirstLine(job.python_path, job.options) + "\n",
			job.text)) {
		*error = "The run script " + Quoted(files.script) + " could not be written.";
		return false;
	}
	struct statvfs fs;
	if (statvfs(files.folder.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC) != 0) {
		*error = "The program folder " + Quoted(files.folder)
			+ " is on a file system mounted without permission to run programs (noexec),"
			" so the script cannot be started.";
		return false;
	}
	RunFiles own = files;
	own.bootstrap = files.folder + "/" + kPaneBootstrapName;
	own.error = files.folder + "/" + kPaneErrorName;
	bool by_name = ScriptRunner::RunsByName(job);
	if (by_name) {
		std::string bytes = ScriptFile::FirstLine(job.python_path, job.options) + "\n"
			+ PaneStart::BootstrapStub(std::string(kFraming) + RunBootstrap::Source());
		if (!Keep(own.bootstrap, bytes)) {
			*error = "The run's start-up file " + Quoted(own.bootstrap) + " could not be written.";
			return false;
		}
		unlink(own.error.c_str());
		launch->error_file = own.error;
	} else {
		ScriptRunner::AddExecute(files.script);
		launch->error_file.clear();
	}
	std::vector<std::string> command = ScriptRunner::ScriptCommand(job, own, arguments);
	launch->command.program = command[0];
	launch->command.argv = command;
	launch->command.directory = ScriptRunner::StartFolder(job);
	launch->command.columns = columns;
	launch->command.rows = rows;
	// A terminal of colours, of its own size: the size that started the editor is none
	// of the script's.
	launch->command.environment.clear();
	for (const std::string& e : ScriptRunner::LaunchEnvironment(job, by_name)) {
		if (e.compare(0, 5, "TERM=") == 0 || e.compare(0, 8, "COLUMNS=") == 0
			|| e.compare(0, 6, "LINES=") == 0)
			continue;
		launch->command.environment.push_back(e);
	}
	launch->command.environment.push_back("TERM=xterm-256color");
	launch->name = ScriptRunner::ScriptName(job);
	return true;
}
