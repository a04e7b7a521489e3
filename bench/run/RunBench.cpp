// How long a Run takes to show the script's first line, beside starting the same
// script with the interpreter directly.
//
// The runner goes through the fake terminal (tests/fake-terminal) with a script that
// prints a CLOCK_MONOTONIC timestamp as its first line; the latency is that timestamp
// minus the time of the call. The direct run starts "/usr/bin/python3 script.py" with
// posix_spawn, no shell, its output in a file, and is measured the same way.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <ScriptRunner.h>
#include <TempHome.h>

#include "Stamp.h"
#include "../common/BenchStats.h"

extern char** environ;

using bench_stats::Median;

namespace {

const int kRounds = 20;
const char kPython[] = "/usr/bin/python3";
const char kScript[] = "import time\nprint(time.monotonic_ns(), flush=True)";

bool Spawn(const std::vector<std::string>& command, const std::string& output)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	std::vector<const char*> argv;
	for (const std::string& word : command)
		argv.push_back(word.c_str());
	argv.push_back(nullptr);
	pid_t pid;
	int error = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()),
		environ);
	posix_spawn_file_actions_destroy(&actions);
	if (error != 0)
		return false;
	int status;
	return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunDirect(const std::string& script, const std::string& output)
{
	return Spawn({kPython, script}, output);
}

}  // namespace

int main()
{
	if (access(kPython, X_OK) != 0) {
		fprintf(stderr, "%s is needed\n", kPython);
		return 1;
	}
	TempHome home;
	std::string term_dir = home.Path() + "/term";
	std::string output = term_dir + "/output";
	if (mkdir(term_dir.c_str(), 0755) != 0)
		return 1;
	setenv("FAKE_TERM_DIR", term_dir.c_str(), 1);

	RunJob job;
	job.run_mode = true;
	job.shell_path = "/bin/bash";
	job.python_path = kPython;
	job.terminal_path = ScriptRunner::Quote(std::string(SCRIVLET_TESTS_DIR) + "/fake-terminal");
	job.text = kScript;

	std::vector<double> run_first, run_total, direct_first;
	for (int round = -1; round < kRounds; round++) {  // round -1 warms the caches
		unlink(output.c_str());
		long long start = NowNs();
		bool launched = ScriptRunner::Run(job, true);
		long long end = NowNs();
		long long stamp = FirstStamp(output);
		if (!launched || stamp < 0) {
			fprintf(stderr, "the run printed no timestamp\n");
			return 1;
		}
		if (round >= 0) {
			run_first.push_back((stamp - start) / 1e6);
			run_total.push_back((end - start) / 1e6);
		}
	}

	// The share of the files and the wrapper's chmod in that.
	std::vector<double> write_files;
	for (int round = 0; round < kRounds; round++) {
		RunFiles files;
		long long start = NowNs();
		ScriptRunner::WriteFiles(job, &files);
		write_files.push_back((NowNs() - start) / 1e6);
	}

	std::string script = home.Path() + "/direct.py";
	std::string direct_output = home.Path() + "/direct.out";
	WriteFileBytes(script, kScript);
	for (int round = -1; round < kRounds; round++) {
		long long start = NowNs();
		if (!RunDirect(script, direct_output)) {
			fprintf(stderr, "%s %s failed\n", kPython, script.c_str());
			return 1;
		}
		long long stamp = FirstStamp(direct_output);
		if (stamp < 0) {
			fprintf(stderr, "the direct run printed no timestamp\n");
			return 1;
		}
		if (round >= 0)
			direct_first.push_back((stamp - start) / 1e6);
	}

	// What going by the document's name costs: the run script started as the wrapper
	// starts it (the bootstrap, by its "#!" line) beside the run script itself, taking
	// turns.
	RunFiles files;
	job.file_path = home.Path() + "/doc.py";
	ScriptRunner::WriteFiles(job, &files);
	chmod(files.script.c_str(), 0755);
	std::vector<std::string> by_name = ScriptRunner::ScriptCommand(job, files);
	std::vector<double> named_first, plain_first;
	std::string stamp_file = home.Path() + "/stamp.out";
	for (int round = -1; round < 2 * kRounds; round++) {
		for (int which = 0; which < 2; which++) {
			long long start = NowNs();
			if (!Spawn(which == 0 ? by_name : std::vector<std::string>{files.script}, stamp_file))
				return 1;
			long long stamp = FirstStamp(stamp_file);
			if (round >= 0 && stamp >= 0)
				(which == 0 ? named_first : plain_first).push_back((stamp - start) / 1e6);
		}
	}

	double run = Median(run_first);
	double direct = Median(direct_first);
	printf("median of %d rounds\n", kRounds);
	printf("Run (fake terminal) to first line: %8.2f ms\n", run);
	printf("Run until the terminal ended:      %8.2f ms\n", Median(run_total));
	printf("  of which WriteFiles:             %8.2f ms\n", Median(write_files));
	printf("python3 script.py to first line:   %8.2f ms\n", direct);
	printf("overhead of Run:                   %8.2f ms\n", run - direct);
	printf("run script by the document's name: %8.2f ms (median of %d, in turns)\n",
		Median(named_first), 2 * kRounds);
	printf("run script itself:                 %8.2f ms\n", Median(plain_first));
	printf("  ratio:                           %8.2f\n", Median(named_first) / Median(plain_first));
	return 0;
}
