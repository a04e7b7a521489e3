#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include <BackgroundSync.h>
#include <LeakCheck.h>

#include "ScrivletApp.h"

#ifndef SCRIVLET_VERSION
#define SCRIVLET_VERSION "1.0.0"
#endif

namespace {

const char* kUsage = "Usage: scrivlet [FILE]\n";

const char* kHelp =
	"Usage: scrivlet [FILE]\n"
	"Scrivlet, a small editor for Python scripts.\n"
	"\n"
	"FILE is opened as File > Open opens a file. A FILE that does not exist yet\n"
	"starts an empty document that File > Save writes under that name.\n"
	"\n"
	"  --help     show this help and exit\n"
	"  --version  show the version and exit\n";

}  // namespace

// The options are read before anything opens the display, so --help and --version work
// without one.
int main(int argc, char** argv)
{
	const char* file = nullptr;
	bool options_done = false;
	for (int i = 1; i < argc; i++) {
		const char* arg = argv[i];
		if (!options_done && strcmp(arg, "--") == 0) {
			options_done = true;
			continue;
		}
		if (!options_done && arg[0] == '-' && arg[1] != '\0') {
			if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
				fputs(kHelp, stdout);
				return 0;
			}
			if (strcmp(arg, "--version") == 0) {
				printf("Scrivlet %s\n", SCRIVLET_VERSION);
				return 0;
			}
			fprintf(stderr, "scrivlet: unknown option \xE2\x80\x9C%s\xE2\x80\x9D\n%s", arg, kUsage);
			return 2;
		}
		if (file != nullptr) {
			fprintf(stderr, "scrivlet: one file at a time\n%s", kUsage);
			return 2;
		}
		file = arg;
	}

	// A write past the file size limit (ulimit -f) then fails with EFBIG, and the save is
	// reported as failed like any other, instead of the signal ending the program.
	signal(SIGXFSZ, SIG_IGN);

	ScrivletApp* app = new ScrivletApp(file);
	app->Run();
	delete app;
	// Runner threads may still wait for their terminals; they must not see the
	// program's static objects torn down under them, and the terminals stay open.
	fflush(nullptr);
	check_leaks_before_exit();
	// What Exit left for after the end (the flush of the last script to disk).
	BackgroundSync::StartScheduled();
	_exit(0);
}
