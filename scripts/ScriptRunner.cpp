#include "ScriptRunner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <AtomicFile.h>
#include <Directory.h>
#include <File.h>
#include <FindDirectory.h>
#include <OS.h>
#include <Path.h>

#include "RunBootstrap.h"
#include "ScriptFile.h"

extern char** environ;

namespace {

const char kProgramFolderName[] = "Scrivlet";
const char kWrapperName[] = "Container_View";
const char kRunScriptName[] = "Scrivlet_Script";
const char kDocScriptName[] = "PythonDoc";
const char kStatusName[] = "Run_Status";
const char kBootstrapName[] = "Run_Bootstrap";
const char kErrorName[] = "Run_Error";

// Two runners can write at once (a Run and a Scan share the wrapper; a Run and the
// save at quit share both files). Writes take turns; no command runs while this is
// held, because a killed runner ends inside a command and must hold no lock then.
std::mutex sWriteLock;

// Replaces the file all at once: a terminal still running the old wrapper keeps
// reading the old file, and a failed write leaves the old file as it was.
// A launch rewrites its files every time, so it does not wait for the disk; the save
// at quit (no launch) keeps the last script durably.
bool WriteWhole(const std::string& path, std::initializer_list<std::string_view> pieces,
	bool durable)
{
	std::lock_guard<std::mutex> hold(sWriteLock);
	AtomicFile file(path.c_str());
	if (file.InitCheck() != B_OK)
		return false;
	file.SetDurable(durable);
	for (std::string_view piece : pieces) {
		if (file.Write(piece.data(), piece.size()) != B_OK)
			return false;
	}
	return file.Commit() == B_OK;
}

}  // namespace

std::string ScriptRunner::Quote(const std::string& s)
{
	std::string quoted;
	quoted.reserve(s.size() + 2);
	quoted += '\'';
	for (char c : s) {
		if (c == '\'')
			quoted += "'\\''";
		else
			quoted += c;
	}
	quoted += '\'';
	return quoted;
}

std::string ScriptRunner::WrapperBytes(const std::string& shell,
	const std::vector<std::string>& command, const std::string& status_path)
{
	std::string line;
	for (const std::string& word : command)
		line += (line.empty() ? "" : " ") + Quote(word);
	// Between the script and the prompt: how the script ended, when that was not 0
	// (a shell reports a signal N as 128 + N), and the status for the editor.
	return "#!" + shell + "\n" + line + "\n"
		+ "status=$?\n"
		"if [ $status -gt 128 ]; then echo \"Killed by signal $((status - 128))\";"
		" elif [ $status -ne 0 ]; then echo \"Exit status $status\"; fi\n"
		"echo $status >" + Quote(status_path) + "\n"
		"echo \"\nPress <Enter> to continue\"\nread";
}

std::string ScriptRunner::DescribeStatus(int status)
{
	if (status > 128)
		return "Killed by signal " + std::to_string(status - 128);
	if (status != 0)
		return "Exit status " + std::to_string(status);
	return std::string();
}

std::string ScriptRunner::RunScriptBytes(const std::string& python,
	const std::string& options, const std::string& text)
{
	return ScriptFile::FirstLine(python, options) + "\n" + text + "\n";
}

std::string ScriptRunner::DocScriptBytes(const std::string& shell, const std::string& docs,
	const std::string& word)
{
	const char* separator = !word.empty() && word[0] == '-' ? " -- " : " ";
	return "#!" + shell + "\n" + docs + separator + Quote(word) + "\n";
}

status_t ScriptRunner::AddExecute(const std::string& path)
{
	return ScriptFile::ChangeExecute(path.c_str(), true);
}

std::string ScriptRunner::TerminalLine(const std::string& terminal,
	const std::string& wrapper)
{
	return terminal + " " + Quote(wrapper);
}

std::string ScriptRunner::PythonTerminalLine(const std::string& terminal,
	const std::string& python)
{
	return terminal + " " + python;
}

bool ScriptRunner::ProgramFolder(std::string* folder)
{
	BPath path;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &path) != B_OK)
		return false;
	if (path.Append(kProgramFolderName) != B_OK)
		return false;
	*folder = path.Path();
	return true;
}

bool ScriptRunner::Files(bool run_mode, RunFiles* files)
{
	std::string folder;
	if (!ProgramFolder(&folder))
		return false;
	BPath script(folder.c_str(), run_mode ? kRunScriptName : kDocScriptName);
	BPath wrapper(folder.c_str(), kWrapperName);
	BPath bootstrap(folder.c_str(), kBootstrapName);
	BPath status(folder.c_str(), kStatusName);
	BPath error(folder.c_str(), kErrorName);
	for (const BPath* path : {&script, &wrapper, &bootstrap, &status, &error}) {
		if (path->InitCheck() != B_OK)
			return false;
	}
	files->folder = folder;
	files->script = script.Path();
	files->wrapper = wrapper.Path();
	files->bootstrap = bootstrap.Path();
	files->status = status.Path();
	files->error = error.Path();
	return true;
}

std::string ScriptRunner::StartFolder(const RunJob& job)
{
	if (!job.directory.empty())
		return job.directory;
	const char* home = getenv("HOME");
	return home != nullptr && home[0] == '/' ? home : "/";
}

std::string ScriptRunner::ScriptName(const RunJob& job)
{
	if (!job.file_path.empty())
		return job.file_path;
	std::string folder = StartFolder(job);
	if (folder.empty() || folder.back() != '/')
		folder += '/';
	return folder + "untitled";
}

bool ScriptRunner::RunsByName(const RunJob& job)
{
	return job.run_mode && RunBootstrap::Applies(job.options);
}

std::vector<std::string> ScriptRunner::ScriptCommand(const RunJob& job, const RunFiles& files,
	const std::vector<std::string>& arguments)
{
	std::vector<std::string> command;
	if (RunsByName(job))
		command = {files.bootstrap, files.script, files.error, ScriptName(job)};
	else
		command = {files.script};
	command.insert(command.end(), arguments.begin(), arguments.end());
	return command;
}

bool ScriptRunner::WriteFiles(const RunJob& job, RunFiles* files, bool durable, bool* written)
{
	bool ignored;
	if (written == nullptr)
		written = &ignored;
	*written = false;
	if (!Files(job.run_mode, files))
		return false;
	// Missing parents are made too; a folder that is there already is fine.
	BDirectory().CreateDirectory(files->folder.c_str(), nullptr);

	// The wrapper and the bootstrap are made anew from the settings by every launch:
	// they need not wait for the disk.
	WriteWhole(files->wrapper, {WrapperBytes(job.shell_path, ScriptCommand(job, *files),
		files->status)}, false);
	AddExecute(files->wrapper);
	if (job.run_mode) {
		WriteWhole(files->bootstrap, {RunBootstrap::Bytes(job.python_path, job.options)},
			false);
		AddExecute(files->bootstrap);
	}
	// The run script in its pieces (as RunScriptBytes puts them together), so the text
	// is written from the job's one copy of it, or from the view's own bytes.
	if (job.run_mode && job.text_is_borrowed)
		*written = WriteWhole(files->script, {ScriptFile::FirstLine(job.python_path, job.options)
			+ "\n", job.text_first, job.text_second, "\n"}, durable && job.script_durable);
	else if (job.run_mode)
		*written = WriteWhole(files->script, {ScriptFile::FirstLine(job.python_path, job.options)
			+ "\n", job.text, "\n"}, durable && job.script_durable);
	else
		*written = WriteWhole(files->script, {DocScriptBytes(job.shell_path, job.docs_path, job.word)},
			durable);
	return true;
}

namespace {

bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n';
}

// An executable regular file (or a link to one).
bool CanExecute(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program a name would run, looked up on PATH as the shell does; "" when none.
std::string FindProgram(const std::string& name)
{
	if (name.find('/') != std::string::npos)
		return CanExecute(name) ? name : std::string();
	const char* path = getenv("PATH");
	std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
	size_t start = 0;
	for (;;) {
		size_t end = dirs.find(':', start);
		std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
		std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
		if (CanExecute(candidate))
			return candidate;
		if (end == std::string::npos)
			return std::string();
		start = end + 1;
	}
}

std::string Quoted(const std::string& text)
{
	return "\xE2\x80\x9C" + text + "\xE2\x80\x9D";
}

// What the shell's 126 and 127 mean for the command line of `name`.
std::string DescribeStartFailure(const char* name, const std::string& setting, int wait_status)
{
	if (wait_status == -1)
		return std::string("The ") + name + " setting " + Quoted(setting)
			+ " could not be started: " + strerror(errno) + ".";
	if (!WIFEXITED(wait_status))
		return std::string();
	int code = WEXITSTATUS(wait_status);
	if (code == 127)
		return std::string("The ") + name + " setting " + Quoted(setting)
			+ " could not be started: the shell found no such command (status 127).";
	if (code == 126)
		return std::string("The ") + name + " setting " + Quoted(setting)
			+ " could not be started: the command is not executable (status 126).";
	return std::string();
}

// Runs a launch command line in the job's folder with its environment.
int RunLaunchLine(const RunJob& job, const std::string& line, bool by_name)
{
	std::string directory = ScriptRunner::StartFolder(job);
	std::vector<std::string> env = ScriptRunner::LaunchEnvironment(job, by_name);
	std::vector<const char*> pointers;
	for (const std::string& e : env)
		pointers.push_back(e.c_str());
	pointers.push_back(nullptr);
	return run_shell_command_in(line.c_str(), directory.c_str(), pointers.data());
}

// What the wrapper and the bootstrap note: a few bytes, read up to 64 KiB.
std::string ReadSmallFile(const std::string& path)
{
	BFile file(path.c_str(), B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return std::string();
	std::string bytes;
	char buffer[4096];
	ssize_t got;
	while (bytes.size() < 65536 && (got = file.Read(buffer, sizeof buffer)) > 0)
		bytes.append(buffer, static_cast<size_t>(got));
	return bytes;
}

// Why the wrapper could not run in the terminal: its shell, the interpreter or the
// program folder. xterm runs an -e argument it cannot execute through a shell, so the
// wrapper's path must never reach it unless the wrapper can run.
std::string CheckWrapper(const RunJob& job, const std::string& folder)
{
	if (!CanExecute(job.shell_path))
		return "The Shell setting " + Quoted(job.shell_path)
			+ " is not an executable program, so the run script cannot be started.";
	struct statvfs fs;
	if (statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC) != 0)
		return "The program folder " + Quoted(folder)
			+ " is on a file system mounted without permission to run programs (noexec),"
			" so the run script cannot be started.";
	return std::string();
}

}  // namespace

std::vector<std::string> ScriptRunner::LaunchEnvironment(const RunJob& job, bool by_name)
{
	std::vector<std::string> env;
	const char* old = nullptr;
	for (char** e = environ; e != nullptr && *e != nullptr; e++) {
		if (strncmp(*e, "PYTHONPATH=", 11) == 0)
			old = *e + 11;
		else
			env.push_back(*e);
	}
	// A run by the document's name gets its folder as sys.path[0], as a script does;
	// a folder with ":" in it would be two entries on PYTHONPATH.
	const std::string& folder = job.module_folder;
	if (folder.empty() || by_name || folder.find(':') != std::string::npos) {
		if (old != nullptr)
			env.push_back(std::string("PYTHONPATH=") + old);
		return env;
	}
	std::string value = folder;
	if (old != nullptr && old[0] != '\0')
		value += std::string(":") + old;
	env.push_back("PYTHONPATH=" + value);
	return env;
}

std::string ScriptRunner::CheckProgram(const char* name, const std::string& setting)
{
	size_t start = 0;
	while (start < setting.size() && IsBlank(setting[start]))
		start++;
	size_t end = start;
	while (end < setting.size() && !IsBlank(setting[end]))
		end++;
	std::string program = setting.substr(start, end - start);
	if (program.empty())
		return std::string("The ") + name + " setting is empty: it names no program to start.";
	// A first word with shell syntax in it is the shell's to read; its 126 or 127 then
	// tells what went wrong.
	if (program.find_first_of("'\"\\$`;&|<>(){}*?[]~=") != std::string::npos)
		return std::string();
	if (FindProgram(program).empty())
		return std::string("The ") + name + " setting " + Quoted(setting) + " names "
			+ Quoted(program) + ", which is not an executable program"
			+ (program.find('/') == std::string::npos ? " on the PATH." : ".");
	return std::string();
}

bool ScriptRunner::Run(const RunJob& job, bool launch, RunOutcome* outcome)
{
	RunOutcome local;
	RunOutcome* out = outcome != nullptr ? outcome : &local;
	RunFiles files;
	if (!WriteFiles(job, &files, !launch, &out->written) || !launch)
		return false;
	out->error = CheckProgram("Terminal", job.terminal_path);
	if (out->error.empty())
		out->error = CheckWrapper(job, files.folder);
	if (out->error.empty() && job.run_mode)
		out->error = CheckProgram("Python", job.python_path);
	if (!out->error.empty())
		return false;
	AddExecute(files.script);
	unlink(files.status.c_str());
	if (job.run_mode) {
		unlink(files.error.c_str());
		unlink((files.error + ".new").c_str());
	}
	// Returns once the terminal has ended (a killed runner ends in here instead).
	int status = RunLaunchLine(job, TerminalLine(job.terminal_path, files.wrapper),
		RunsByName(job));
	out->error = DescribeStartFailure("Terminal", job.terminal_path, status);
	out->ran = true;
	std::string digits = ReadSmallFile(files.status);
	char* end = nullptr;
	long value = strtol(digits.c_str(), &end, 10);
	if (end != digits.c_str() && value >= 0 && value < 256)
		out->script_status = static_cast<int>(value);
	if (job.run_mode)
		RunError::FromErrorFile(ReadSmallFile(files.error), &out->script_error);
	return true;
}

void ScriptRunner::RunTerm(const RunJob& job, RunOutcome* outcome)
{
	RunOutcome local;
	RunOutcome* out = outcome != nullptr ? outcome : &local;
	out->error = CheckProgram("Terminal", job.terminal_path);
	if (out->error.empty())
		out->error = CheckProgram("Python", job.python_path);
	if (!out->error.empty())
		return;
	int status = RunLaunchLine(job, PythonTerminalLine(job.terminal_path, job.python_path),
		false);
	out->error = DescribeStartFailure("Terminal", job.terminal_path, status);
	out->ran = true;
}
