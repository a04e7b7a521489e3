// Where a run's uncaught error lies in the document, and the error's last line: from
// the error file the bootstrap writes ("Run_Error"), or from a traceback as Python
// prints it (for a run whose output the editor reads itself).
#pragma once

#include <string>

#include <SupportDefs.h>

struct RunError {
	// The document's line, as the Line label counts it (the "#!" line is line 1); 0
	// when the error is not in the document.
	int32 line = 0;
	// The error's last line as Python prints it: "ZeroDivisionError: division by zero".
	std::string message;

	bool Found() const { return line > 0; }

	// The error file: the line number, a line feed, the message and a line feed. False,
	// with `*out` cleared, when the bytes are not such a file.
	static bool FromErrorFile(const std::string& bytes, RunError* out);

	// The last traceback in `output` whose frames (or SyntaxError) name `file`: its
	// innermost line in that file and its exception's first line. Colour codes are
	// ignored. False, with `*out` cleared, when there is none.
	static bool FromTraceback(const std::string& output, const std::string& file,
		RunError* out);

	// One line for the window's strip: "line 9: ZeroDivisionError: division by zero",
	// line feeds in the message turned into blanks and a very long message cut.
	std::string Describe() const;

	// One line of a traceback, `  File "<file>", line N` with or without ", in f":
	// the file and N. False for any other line.
	static bool ParseFileLine(const std::string& line, std::string* file, int32* number);
};
