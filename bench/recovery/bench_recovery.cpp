// What keeping the unsaved text for after a crash costs, for a document of 1 KiB and one
// of 50 MiB.
//
// 1. The window's thread, per change, in process: what UnsavedText adds to each edit
//    (TextEdited, then Changed), the first change after a save (it copies the text for
//    the snapshot) apart from the ones that follow. The sizes take turns, round after
//    round; medians and p90 in microseconds.
// 2. Through X, on the real program: a typing session at the end of the document (a
//    letter, then Backspace, each pressed through XTest and timed until the text area is
//    next drawn, XDamage), Scrivlet and FLTK's own editor (which keeps nothing) each on
//    an Xvfb of its own, taking turns key by key. The keys from the first on, while the
//    snapshot of 50 MiB is being written, and all of them: medians, p90 and the slowest,
//    with the ratio to FLTK's editor. Then the bytes Scrivlet's writer thread put on disk
//    over the session (/proc's write_bytes of that thread), per minute of typing.
//
// bench_recovery BUILD_DIR [ROUNDS] [SECONDS]
#include <X11/keysym.h>

#include <dirent.h>

#include <memory>
#include <thread>

#include <RecoveryFormat.h>
#include <ScriptFile.h>
#include <UnsavedText.h>

#include "../screen/XBench.h"
#include "../textview/SampleText.h"

using namespace xbench;

namespace {

const int kWidth = 900, kHeight = 600;

double Us(Clock::time_point from, Clock::time_point to)
{
	return std::chrono::duration<double, std::micro>(to - from).count();
}

// 1. In process. The three kinds of document: 1 KiB, and 50 MiB both as a text its
// file holds (just opened or saved: the first snapshot is read from the file) and as one
// no file holds (a big paste into a new text: the first snapshot is copied here).
void WindowThread(int rounds)
{
	char home_name[] = "/tmp/scrivlet-bench-recovery-XXXXXX";
	std::string home = mkdtemp(home_name);
	setenv("HOME", home.c_str(), 1);
	unsetenv("XDG_CONFIG_HOME");
	struct Kind {
		const char* label;
		size_t size;
		bool from_file;
	} kinds[] = {
		{"1 KiB, from its file", 1024, true},
		{"50 MiB, from its file", 50u << 20, true},
		{"50 MiB, copied", 50u << 20, false},
	};
	const int n = sizeof kinds / sizeof kinds[0];
	std::vector<double> first[n], later[n];
	const int keys = 200;
	for (int round = 0; round < rounds; round++) {
		for (int which = 0; which < n; which++) {
			std::string text = MakeText(kinds[which].size);
			std::string path = home + "/doc.py";
			WriteFile(path, text);
			TextSource source;
			source.path = path;
			source.stamp = ScriptFile::Stamp(path.c_str());
			source.length = static_cast<int64>(text.size());
			UnsavedMeta meta;
			meta.file = path;
			// As the view copies its text: its two pieces, into a new string.
			UnsavedText unsaved([&](std::string* out) {
				size_t half = text.size() / 2;
				out->clear();
				out->reserve(text.size());
				out->append(text, 0, half);
				out->append(text, half, std::string::npos);
			});
			unsaved.Clean(kinds[which].from_file ? &source : nullptr);
			unsaved.Flush();
			for (int k = 0; k <= keys; k++) {
				bool letter = k % 2 == 0;
				Clock::time_point t0 = Clock::now();
				if (letter) {
					text.push_back('x');
					unsaved.TextEdited(static_cast<int32>(text.size() - 1), 0, "x", 1);
				} else {
					text.pop_back();
					unsaved.TextEdited(static_cast<int32>(text.size()), 1, "", 0);
				}
				meta.caret_start = meta.caret_end = static_cast<int32>(text.size());
				unsaved.Changed(true, meta);
				double us = Us(t0, Clock::now());
				(k == 0 ? first[which] : later[which]).push_back(us);
			}
			unsaved.Flush();
			unsaved.Clean();
			unsaved.Flush();
		}
	}
	printf("\n1. The window's thread per change (us): what keeping the unsaved text adds, %d rounds\n",
		rounds);
	printf("  %-24s %14s %14s %14s %14s\n", "document", "first, median", "first, p90",
		"later, median", "later, p90");
	for (int which = 0; which < n; which++) {
		printf("  %-24s %14.1f %14.1f %14.2f %14.2f\n", kinds[which].label,
			Median(first[which]), Percentile(first[which], 0.9), Median(later[which]),
			Percentile(later[which], 0.9));
	}
	fflush(stdout);
	RemoveTree(home);
}

// The writer thread of a running Scrivlet, and the bytes it has put on disk so far.
long WriterBytes(pid_t pid)
{
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	long bytes = -1;
	if (DIR* dir = opendir(tasks.c_str())) {
		while (dirent* entry = readdir(dir)) {
			std::string task = tasks + "/" + entry->d_name;
			if (ReadFile(task + "/comm") != "unsaved text\n")
				continue;
			std::istringstream io(ReadFile(task + "/io"));
			std::string line;
			while (std::getline(io, line)) {
				if (line.rfind("write_bytes:", 0) == 0)
					bytes = atol(line.c_str() + 12);
			}
		}
		closedir(dir);
	}
	return bytes;
}

bool TimeKey(App& app, KeySym sym, double* ms)
{
	Server* s = app.server;
	s->Drain(30);
	Clock::time_point t0 = Clock::now();
	s->Press(sym, true);
	XFlush(s->display());
	Drawn d;
	bool seen = s->FirstDamage(app.TextRect(), 2000, &d);
	s->Press(sym, false);
	XFlush(s->display());
	if (seen)
		*ms = Ms(t0, d.when);
	return seen;
}

void Typing(const std::string& build, size_t size, int seconds)
{
	char dir_name[] = "/tmp/scrivlet-bench-recovery-XXXXXX";
	std::string dir = mkdtemp(dir_name);
	std::string file = dir + "/doc.py";
	WriteFile(file, MakeText(size));
	std::vector<Program> programs = {
		{"Scrivlet", {build + "/scrivlet", "%f"}, true, {}},
		{"FLTK editor, no wrap", {build + "/bench/startup/bare_fltk", "%f"}},
	};
	std::vector<std::unique_ptr<Server>> servers;
	std::vector<App> apps;
	for (const Program& program : programs) {
		auto server = std::make_unique<Server>();
		if (!server->Start()) {
			fprintf(stderr, "bench_recovery: cannot start Xvfb\n");
			return;
		}
		App app = Launch(server.get(), program, file, kWidth, kHeight);
		if (app.window == 0) {
			fprintf(stderr, "bench_recovery: %s shows no window\n", program.label.c_str());
			return;
		}
		servers.push_back(std::move(server));
		apps.push_back(app);
	}
	for (App& app : apps) {
		WaitIdle(app);
		app.UpdateGeometry();
		app.Focus();
		app.server->Tap(XK_End, {XK_Control_L});
		WaitIdle(app);
	}
	long before = WriterBytes(apps[0].pid), settled = -1;
	std::vector<double> early[2], all[2];
	Clock::time_point start = Clock::now(), steady;
	int key = 0, steady_key = 0;
	while (Ms(start, Clock::now()) < seconds * 1000.0) {
		// The first snapshot is written by then: what follows is the edits alone.
		if (settled < 0 && Ms(start, Clock::now()) > 3000) {
			settled = WriterBytes(apps[0].pid);
			steady = Clock::now();
			steady_key = key;
		}
		for (size_t i = 0; i < apps.size(); i++) {
			double ms;
			if (TimeKey(apps[i], key % 2 == 0 ? XK_x : XK_BackSpace, &ms)) {
				all[i].push_back(ms);
				if (key < 20)
					early[i].push_back(ms);
			}
		}
		key++;
	}
	double minutes = Ms(start, Clock::now()) / 60000.0;
	// What is still on its way is written within a second.
	std::this_thread::sleep_for(std::chrono::milliseconds(1500));
	long after = WriterBytes(apps[0].pid);

	printf("\n2. %s: %d keys each over %.0f s at the end of the document (ms)\n",
		size >= (1u << 20) ? "50 MiB" : "1 KiB", key, minutes * 60);
	printf("  %-22s %10s %10s %10s %12s %10s %10s\n", "program", "first 20", "p90", "slowest",
		"all, median", "p90", "slowest");
	for (size_t i = 0; i < apps.size(); i++) {
		printf("  %-22s %10.2f %10.2f %10.2f %12.2f %10.2f %10.2f\n", apps[i].program.label.c_str(),
			Median(early[i]), Percentile(early[i], 0.9),
			early[i].empty() ? 0 : *std::max_element(early[i].begin(), early[i].end()),
			Median(all[i]), Percentile(all[i], 0.9),
			all[i].empty() ? 0 : *std::max_element(all[i].begin(), all[i].end()));
	}
	printf("  Scrivlet / FLTK editor: median %.2f, p90 %.2f\n", Median(all[0]) / Median(all[1]),
		Percentile(all[0], 0.9) / Percentile(all[1], 0.9));
	if (before >= 0 && after >= 0 && settled >= 0) {
		double steady_minutes = Ms(steady, Clock::now()) / 60000.0 - 1.5 / 60;
		printf("  written for the unsaved text (as the disk counts it, whole pages): the first "
			"snapshot and its first seconds %ld bytes; then %.0f bytes per minute of typing "
			"(%.0f keys a minute)\n", settled - before, (after - settled) / steady_minutes,
			(key - steady_key) / steady_minutes);
	} else {
		printf("  written for the unsaved text: the writer thread was not found\n");
	}
	fflush(stdout);
	for (App& app : apps)
		app.Kill();
	RemoveTree(dir);
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: bench_recovery BUILD_DIR [ROUNDS] [SECONDS]\n");
		return 2;
	}
	std::string build = argv[1];
	int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 15;
	int seconds = argc > 3 ? std::max(5, atoi(argv[3])) : 60;
	WindowThread(rounds);
	Typing(build, 1024, seconds);
	Typing(build, 50u << 20, seconds);
	return 0;
}
