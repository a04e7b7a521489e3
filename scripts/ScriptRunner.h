// The script runner: writes the run, documentation and wrapper scripts into the
// program folder and starts the terminal on the wrapper.
//
// Everything here works on a copy of the window's data (RunJob), so it runs without
// the window's lock and can be tested without a window.
#pragma once

#include <string>

struct RunJob {
	bool run_mode = true;  // true: "Scrivlet_Script"; false: "PythonDoc"
	std::string shell_path;
	std::string python_path;
	std::string terminal_path;
	std::string docs_path;
	std::string options;  // the "Options:" field
	std::string text;     // the whole editor text, NUL bytes included
	std::string word;     // the word to look up (documentation mode only)
};

class ScriptRunner {
public:
	// `s` as one literal word of a POSIX shell: in single quotes, each ' written as '\''.
	static std::string Quote(const std::string& s);

	// The wrapper "Container_View": runs the script, then waits for Enter. It ends in
	// "read" with no line feed after it.
	static std::string WrapperBytes(const std::string& shell, const std::string& script_path);
	// "Scrivlet_Script": a "#!" line naming the interpreter and the options, the
	// editor text, and one line feed.
	static std::string RunScriptBytes(const std::string& python, const std::string& options,
		const std::string& text);
	// "PythonDoc": a shell script that runs the documentation command on the word.
	// `docs` is a command line and goes in as it is; the word is one quoted argument.
	static std::string DocScriptBytes(const std::string& shell, const std::string& docs,
		const std::string& word);

	// Command lines run through the shell. The Terminal setting is a command line of
	// its own (a program and its options), so it is not quoted; the file paths are.
	static std::string ChmodLine(const std::string& path);
	static std::string TerminalLine(const std::string& terminal, const std::string& wrapper);
	static std::string PythonTerminalLine(const std::string& terminal,
		const std::string& python);

	// The program folder, settings folder + "/Scrivlet", without creating anything.
	// False when the settings folder cannot be found or the path cannot be formed.
	static bool ProgramFolder(std::string* folder);

	// Creates the program folder, writes the wrapper and the script file of the job's
	// mode, and makes the wrapper executable. False, with nothing written, when the
	// paths cannot be formed; otherwise true, whether or not each write succeeded (a
	// failed write leaves the old file as it was). Safe to call from several threads.
	// Without `durable` the files are not flushed to disk (a launch rewrites them anyway).
	static bool WriteFiles(const RunJob& job, std::string* script_path,
		std::string* wrapper_path, bool durable = true);

	// WriteFiles, then with `launch` makes the script executable and runs the terminal
	// on the wrapper until that command ends. True only when the terminal command was
	// run and has ended.
	static bool Run(const RunJob& job, bool launch);

	// Runs the terminal with the interpreter in it until that command ends.
	static void RunTerm(const RunJob& job);
};
