#include "PaneStart.h"

#include <cstring>

#include <sys/statvfs.h>
#include <unistd.h>

#include <AtomicFile.h>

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

bool Write(const std::string& path, const std::string& bytes)
{
	AtomicFile file(path.c_str());
	if (file.InitCheck() != B_OK)
		return false;
	file.SetDurable(false);
	return file.Write(bytes.data(), bytes.size()) == B_OK && file.Commit() == B_OK;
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

bool PaneStart::Prepare(const RunJob& job, const std::vector<std::string>& arguments,
	int columns, int rows, PaneLaunch* launch, std::string* error)
{
	*error = ScriptRunner::CheckProgram("Python", job.python_path);
	if (!error->empty())
		return false;
	RunFiles files;
	if (!ScriptRunner::WriteFiles(job, &files, false)) {
		*error = "The program folder could not be named, so the script cannot be run.";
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
			+ kFraming + RunBootstrap::Source();
		if (!Write(own.bootstrap, bytes) || ScriptRunner::AddExecute(own.bootstrap) != B_OK) {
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
