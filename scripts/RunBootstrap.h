// The bootstrap "Run_Bootstrap": a small Python program through which a run goes by the
// document's own name. The wrapper runs it as a command with the run script, the error
// file and the document's name; it runs the run script's text as the interpreter would
// run the document's file itself (see RunBootstrap.cpp).
#pragma once

#include <string>

class RunBootstrap {
public:
	// The Python program, without a "#!" line.
	static const char* Source();

	// The file's bytes: the run script's own "#!" line (so the interpreter gets the
	// same options, through env -S when there are several words), a line feed and the
	// program.
	static std::string Bytes(const std::string& python, const std::string& options);

	// Whether the interpreter, given these options, runs the file named after them as
	// its main program, so that the bootstrap can stand in for the run script. Not for
	// -c and -m, "-" (standard input), a first word that is not an option (a program
	// of its own), or an option that takes the word after it and has none in the
	// options (it would take the script's path): those runs start the run script
	// itself, as they always did.
	static bool Applies(const std::string& options);
};
