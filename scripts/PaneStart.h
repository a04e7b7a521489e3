// How a run in the window starts: as Run starts its script (the same interpreter and
// options, the same start folder and environment, the document's name for __file__,
// sys.argv[0] and tracebacks), on a terminal of its own, with the arguments given.
//
// Its bootstrap is Run's, kept compiled (BootstrapStub), after a few lines that set the
// script's errors apart: what
// it writes to sys.stderr goes to the same terminal as its output, in the order written,
// framed by a private escape sequence (ErrorMark) that the pane shows in the error
// colour and every other terminal ignores. What programs it starts write to their
// standard error shows in order too, but not in the error colour: the terminal cannot
// tell those bytes from the others.
#pragma once

#include <string>
#include <vector>

#include "ScriptRunner.h"
#include "TerminalProcess.h"

struct PaneLaunch {
	TerminalCommand command;
	std::string name;        // the name the run goes by (ScriptRunner::ScriptName)
	std::string error_file;  // where the bootstrap notes an uncaught error ("" when none)
};

class PaneStart {
public:
	// The OSC code of the escape sequences around the script's errors.
	static constexpr int kErrorMark = 5379;
	// The lines before the bootstrap that frame what the script writes to sys.stderr.
	static const char* ErrorFraming();
	// A file that runs `source` (Python) as if it were its own text, under its own name,
	// from a compiled copy kept beside it ("<its name>.cache", made at the first run): the
	// interpreter compiles the start-up once rather than at every run. Without the "#!"
	// line.
	static std::string BootstrapStub(const std::string& source);

	// Writes the run script as Run does ("Scrivlet_Script") and the pane's own bootstrap
	// ("Pane_Bootstrap", with its error file "Pane_Error"; written only when it changes),
	// and makes the command for a terminal of `columns` by `rows`. False, with `error` for the user and nothing started, when the program
	// folder cannot be named or allows no programs, or the Python setting names no
	// program that can run.
	static bool Prepare(const RunJob& job, const std::vector<std::string>& arguments,
		int columns, int rows, PaneLaunch* launch, std::string* error);
};
