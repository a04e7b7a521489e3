// The script runner: writes the run, documentation and wrapper scripts into the
// program folder and starts the terminal on the wrapper.
//
// Everything here works on a copy of the window's data (RunJob), so it runs without
// the window's lock and can be tested without a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

#include "RunError.h"

struct RunJob {
	bool run_mode = true;  // true: "Scrivlet_Script"; false: "PythonDoc"
	std::string shell_path;
	std::string python_path;
	std::string terminal_path;
	std::string docs_path;
	std::string options;  // the "Options:" field
	std::string text;     // the whole editor text, NUL bytes included
	// Or, when `text_is_borrowed`, the text as these two pieces one after the other, in
	// memory that stays as it is while the call lasts (the save at quit, which holds
	// the window's lock meanwhile, writes from the view's own bytes).
	bool text_is_borrowed = false;
	std::string_view text_first, text_second;
	// The save at quit may leave the last script's flush to the disk to later
	// (BackgroundSync); a launch never waits for the disk anyway.
	bool script_durable = true;
	std::string word;     // the word to look up (documentation mode only)
	// The document's file, by which a run goes (__file__, sys.argv[0], tracebacks);
	// empty when it has none: "untitled" in the folder where the run starts.
	std::string file_path;
	// Where the terminal starts (empty: the home folder), and the folder put first on
	// PYTHONPATH for what does not go by the document's name (the documentation
	// lookup, the Python terminal, a run with -m or -c; empty: PYTHONPATH as it is):
	// the document's own folder, so the modules beside it are found and relative paths
	// mean what they say.
	std::string directory;
	std::string module_folder;
};

// The files of a launch in the program folder.
struct RunFiles {
	std::string folder;     // the program folder
	std::string script;     // "Scrivlet_Script" (run mode) or "PythonDoc"
	std::string wrapper;    // "Container_View"
	std::string bootstrap;  // "Run_Bootstrap": runs the run script under the document's name
	std::string status;     // "Run_Status": the wrapper notes how the script ended
	std::string error;      // "Run_Error": the bootstrap notes an uncaught error
};

// What a launch came to.
struct RunOutcome {
	bool written = false;  // the run script is in place, whole
	bool ran = false;    // the terminal command was run and has ended
	std::string error;   // why it could not start or failed to start, for the user
	// The script's wait status as the wrapper's shell reported it ($?: 128 + N for a
	// signal N), or -1 when the wrapper did not get that far (yet).
	int script_status = -1;
	// The uncaught exception or SyntaxError in the document that ended the run, as the
	// bootstrap noted it; not Found() when there was none.
	RunError script_error;
};

class ScriptRunner {
public:
	// `s` as one literal word of a POSIX shell: in single quotes, each ' written as '\''.
	static std::string Quote(const std::string& s);

	// The wrapper "Container_View": runs `command` (a program and its arguments, each
	// quoted), says how it ended when that was not 0 and notes that in `status_path`,
	// then waits for Enter. It ends in "read" with no line feed after it.
	static std::string WrapperBytes(const std::string& shell,
		const std::vector<std::string>& command, const std::string& status_path);
	// "Exit status N" or "Killed by signal S" for a shell's $? that is not 0, else "".
	static std::string DescribeStatus(int status);
	// "Scrivlet_Script": a "#!" line naming the interpreter and the options, the
	// editor text, and one line feed.
	static std::string RunScriptBytes(const std::string& python, const std::string& options,
		const std::string& text);
	// "PythonDoc": a shell script that runs the documentation command on the word.
	// `docs` is a command line and goes in as it is; the word is one quoted argument,
	// after "--" when it begins with a dash, so the tool never takes it for an option.
	static std::string DocScriptBytes(const std::string& shell, const std::string& docs,
		const std::string& word);

	// Command lines run through the shell. The Terminal setting is a command line of
	// its own (a program and its options), so it is not quoted; the file paths are.
	// Adds execute permission as "chmod +x" does (for everyone the umask allows),
	// without a command line.
	static status_t AddExecute(const std::string& path);
	static std::string TerminalLine(const std::string& terminal, const std::string& wrapper);
	static std::string PythonTerminalLine(const std::string& terminal,
		const std::string& python);

	// The program folder, settings folder + "/Scrivlet", without creating anything.
	// False when the settings folder cannot be found or the path cannot be formed.
	static bool ProgramFolder(std::string* folder);
	// The paths of a launch's files, without creating anything; false as above.
	static bool Files(bool run_mode, RunFiles* files);

	// Where the job's programs start: its directory, else the home folder ("/" when
	// HOME is no absolute path).
	static std::string StartFolder(const RunJob& job);
	// The name a run goes by: the document's file, or "untitled" in StartFolder.
	static std::string ScriptName(const RunJob& job);

	// The program and arguments that run the job's script file (each one word, not
	// quoted), as the wrapper runs them. In run mode, when the options let it
	// (RunBootstrap::Applies): the bootstrap, the run script, the error file, the
	// script's name, then `arguments` (sys.argv[1:]); otherwise the script file itself
	// and `arguments`. The bootstrap and the script carry "#!" lines, so the kernel
	// starts the interpreter with the options.
	static std::vector<std::string> ScriptCommand(const RunJob& job, const RunFiles& files,
		const std::vector<std::string>& arguments = std::vector<std::string>());

	// The environment of a launch of the job: this process's, with the job's module
	// folder first on PYTHONPATH, unless the launch runs the script `by_name` (the
	// bootstrap then makes that folder sys.path[0], as the interpreter does for a
	// script) or the folder cannot be named on PYTHONPATH (a ":" in it would part it).
	static std::vector<std::string> LaunchEnvironment(const RunJob& job, bool by_name);
	// Whether a launch of the job runs its script by the document's name (run mode and
	// options that RunBootstrap::Applies to).
	static bool RunsByName(const RunJob& job);

	// Creates the program folder, writes the wrapper, the bootstrap (run mode) and the
	// script file of the job's mode, and makes the wrapper and the bootstrap
	// executable. False, with nothing written, when the paths cannot be formed;
	// otherwise true, whether or not each write succeeded (a failed write leaves the old
	// file as it was); `*written` says whether the script file is in place. Safe to call
	// from several threads. The wrapper and the bootstrap, made anew by every launch,
	// are not flushed to disk, nor is the script without `durable` (a launch rewrites
	// it anyway) or the job's `script_durable`.
	static bool WriteFiles(const RunJob& job, RunFiles* files, bool durable = true,
		bool* written = nullptr);

	// WriteFiles, then with `launch` makes the script executable and runs the terminal
	// on the wrapper until that command ends. Before it starts anything it checks that
	// the terminal program, the shell and the interpreter can run and that the program
	// folder allows running programs; `outcome->error` says what stood in the way, or
	// what the shell reported when the terminal command could not start. True only when
	// the terminal command was run and has ended.
	static bool Run(const RunJob& job, bool launch, RunOutcome* outcome = nullptr);

	// Runs the terminal with the interpreter in it until that command ends, with the
	// same checks.
	static void RunTerm(const RunJob& job, RunOutcome* outcome = nullptr);

	// Why `setting` (a command line whose first word is a program) cannot be started,
	// or "" when its program is there and executable. `name` is the setting's name.
	static std::string CheckProgram(const char* name, const std::string& setting);
};
