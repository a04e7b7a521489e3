#include "ScriptRunner.h"

#include <mutex>

#include <AtomicFile.h>
#include <Directory.h>
#include <FindDirectory.h>
#include <OS.h>
#include <Path.h>

namespace {

const char kProgramFolderName[] = "Scrivlet";
const char kWrapperName[] = "Container_View";
const char kRunScriptName[] = "Scrivlet_Script";
const char kDocScriptName[] = "PythonDoc";

// Two runners can write at once (a Run and a Scan share the wrapper; a Run and the
// save at quit share both files). Writes take turns; no command runs while this is
// held, because a killed runner ends inside a command and must hold no lock then.
std::mutex sWriteLock;

// Replaces the file all at once: a terminal still running the old wrapper keeps
// reading the old file, and a failed write leaves the old file as it was.
// A launch rewrites its files every time, so it does not wait for the disk; the save
// at quit (no launch) keeps the last script durably.
void WriteWhole(const std::string& path, const std::string& bytes, bool durable)
{
	std::lock_guard<std::mutex> hold(sWriteLock);
	AtomicFile file(path.c_str());
	if (file.InitCheck() != B_OK)
		return;
	file.SetDurable(durable);
	if (file.Write(bytes.data(), bytes.size()) != B_OK)
		return;
	file.Commit();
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
	const std::string& script_path)
{
	return "#!" + shell + "\n" + Quote(script_path)
		+ "\necho \"\nPress <Enter> to continue\"\nread";
}

std::string ScriptRunner::RunScriptBytes(const std::string& python,
	const std::string& options, const std::string& text)
{
	return "#!" + python + " " + options + "\n" + text + "\n";
}

std::string ScriptRunner::DocScriptBytes(const std::string& shell, const std::string& docs,
	const std::string& word)
{
	return "#!" + shell + "\n" + docs + " " + Quote(word) + "\n";
}

std::string ScriptRunner::ChmodLine(const std::string& path)
{
	return "chmod +x " + Quote(path);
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

bool ScriptRunner::WriteFiles(const RunJob& job, std::string* script_path,
	std::string* wrapper_path, bool durable)
{
	const char* name = job.run_mode ? kRunScriptName : kDocScriptName;
	std::string folder;
	if (!ProgramFolder(&folder))
		return false;
	// Missing parents are made too; a folder that is there already is fine.
	BDirectory().CreateDirectory(folder.c_str(), nullptr);

	BPath script(folder.c_str(), name);
	BPath wrapper(folder.c_str(), kWrapperName);
	if (script.InitCheck() != B_OK || wrapper.InitCheck() != B_OK)
		return false;
	*script_path = script.Path();
	*wrapper_path = wrapper.Path();

	WriteWhole(*wrapper_path, WrapperBytes(job.shell_path, *script_path), durable);
	run_shell_command(ChmodLine(*wrapper_path).c_str());
	if (job.run_mode)
		WriteWhole(*script_path, RunScriptBytes(job.python_path, job.options, job.text), durable);
	else
		WriteWhole(*script_path, DocScriptBytes(job.shell_path, job.docs_path, job.word), durable);
	return true;
}

bool ScriptRunner::Run(const RunJob& job, bool launch)
{
	std::string script;
	std::string wrapper;
	if (!WriteFiles(job, &script, &wrapper, !launch) || !launch)
		return false;
	run_shell_command(ChmodLine(script).c_str());
	// Returns once the terminal has ended (a killed runner ends in here instead).
	run_shell_command(TerminalLine(job.terminal_path, wrapper).c_str());
	return true;
}

void ScriptRunner::RunTerm(const RunJob& job)
{
	run_shell_command(PythonTerminalLine(job.terminal_path, job.python_path).c_str());
}
