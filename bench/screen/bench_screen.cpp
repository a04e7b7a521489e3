// Keys, Page Down, a resize and Find as a person sees them: each program runs on an X
// server of its own (Xvfb), in the same 900x600 window with the same file; a key is
// pressed through XTest and timed until the first drawing of the window's text area that
// follows it (XDamage), a burst or a resize until the drawing settles. The programs take
// turns key by key (interleaved rounds), so that load on the machine falls on all alike;
// medians and p90 in ms, and each program's ratio to FLTK's own editor without wrap.
//
// bench_screen BUILD_DIR [ROUNDS] [SCENARIO...]
// Scenarios: keys (difflib.py, middle and end), big (50 MiB: a key at the end, Page
// Down), resize, find, scripts (CJK and emoji against ASCII; SCRIVLET_BENCH_OTHER names a
// second build's scrivlet to compare with), caret (Down and Up, and a letter, in the
// middle of difflib.py; against SCRIVLET_BENCH_OTHER too). Without one, all of them.
#include <X11/keysym.h>

#include <cstring>
#include <map>
#include <memory>

#include "../textview/SampleText.h"
#include "XBench.h"

using namespace xbench;

namespace {

const int kWidth = 900, kHeight = 600;

struct Figures {
	std::map<std::string, std::vector<double>> by_label;
};

void Print(const char* title, const std::vector<App*>& apps, const std::vector<std::vector<double>>& times,
	const char* reference_label, const char* unit = "ms")
{
	printf("\n%s\n", title);
	printf("  %-28s %10s %10s %8s %8s %6s\n", "program", "median", "p90", "/ ref", "/ ref p90", "n");
	double ref_median = 0, ref_p90 = 0;
	for (size_t i = 0; i < apps.size(); i++) {
		if (apps[i]->program.label == reference_label && !times[i].empty()) {
			ref_median = Median(times[i]);
			ref_p90 = Percentile(times[i], 0.9);
		}
	}
	for (size_t i = 0; i < apps.size(); i++) {
		if (times[i].empty()) {
			printf("  %-28s %10s\n", apps[i]->program.label.c_str(), "n/a");
			continue;
		}
		double m = Median(times[i]), p = Percentile(times[i], 0.9);
		printf("  %-28s %8.2f%-2s %8.2f%-2s %8.2f %8.2f %6zu\n", apps[i]->program.label.c_str(), m,
			unit, p, unit, ref_median > 0 ? m / ref_median : 0, ref_p90 > 0 ? p / ref_p90 : 0,
			times[i].size());
	}
	fflush(stdout);
}

struct Setup {
	std::vector<std::unique_ptr<Server>> servers;
	std::vector<App> apps;

	~Setup()
	{
		for (App& app : apps)
			app.Kill();
	}

	bool Start(const std::vector<Program>& programs, const std::string& file)
	{
		for (const Program& program : programs) {
			auto server = std::make_unique<Server>();
			if (!server->Start()) {
				fprintf(stderr, "bench_screen: cannot start Xvfb\n");
				return false;
			}
			App app = Launch(server.get(), program, file, kWidth, kHeight);
			if (app.window == 0) {
				fprintf(stderr, "bench_screen: %s shows no window\n", program.label.c_str());
				app.Kill();
				return false;
			}
			servers.push_back(std::move(server));
			apps.push_back(app);
		}
		for (App& app : apps) {
			WaitIdle(app);
			app.UpdateGeometry();
			app.Focus();
			if (app.w != kWidth || app.h != kHeight)
				fprintf(stderr, "bench_screen: %s's window is %dx%d\n", app.program.label.c_str(),
					app.w, app.h);
		}
		return true;
	}

	std::vector<App*> Pointers()
	{
		std::vector<App*> p;
		for (App& app : apps)
			p.push_back(&app);
		return p;
	}
};

// With SCRIVLET_BENCH_SHOTS set to a folder, each program's screen goes there as a PNG
// (ImageMagick's import), to see what was measured.
void Shots(Setup& setup, const std::string& name)
{
	const char* dir = getenv("SCRIVLET_BENCH_SHOTS");
	if (dir == nullptr)
		return;
	for (size_t i = 0; i < setup.apps.size(); i++) {
		std::string command = "import -display " + setup.apps[i].server->name()
			+ " -window root '" + dir + "/" + name + "-" + std::to_string(i) + ".png'";
		if (system(command.c_str())) {
		}
	}
}

// A key, from the press to the first drawing in the text area; the key is let go after.
bool TimeKey(App& app, KeySym sym, double* ms)
{
	Server* s = app.server;
	s->Drain(40);
	Clock::time_point t0 = Clock::now();
	s->Press(sym, true);
	XFlush(s->display());
	Drawn d;
	bool seen = s->FirstDamage(app.TextRect(), 2000, &d);
	s->Press(sym, false);
	XFlush(s->display());
	if (seen)
		*ms = Ms(t0, d.when);
	s->Drain(40);
	return seen;
}

void Go(App& app, KeySym sym, const std::vector<KeySym>& modifiers = {})
{
	app.server->Tap(sym, modifiers);
	WaitIdle(app);
}

std::string Difflib()
{
	std::string path = "/usr/lib/python3.11/difflib.py";
	FILE* p = popen("/usr/bin/python3 -c 'import difflib; print(difflib.__file__)' 2>/dev/null", "r");
	if (p != nullptr) {
		char line[4096];
		if (fgets(line, sizeof line, p) != nullptr) {
			path = line;
			while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
				path.pop_back();
		}
		pclose(p);
	}
	return path;
}

// A line in the middle of difflib.py, in code.
const int kMiddleLine = 1022;

// The programs a key is timed in; FLTK's editor opens at `line` (none: at the top).
std::vector<Program> KeyPrograms(const std::string& build, bool big, int line = -1)
{
	std::string bare = build + "/bench/startup/bare_fltk";
	std::vector<Program> programs = {
		{"Scrivlet (wrap, colour)", {build + "/scrivlet", "%f"}, true, {}},
		{"Scrivlet (no wrap, colour)", {build + "/scrivlet", "%f"}, true, {"wrap text = 0"}},
		{"FLTK editor, no wrap", {bare, "%f"}},
	};
	if (!big)
		programs.push_back({"FLTK editor, wrap", {bare, "--wrap", "%f"}});
	if (line >= 0) {
		for (Program& p : programs) {
			if (p.argv[0] == bare)
				p.argv.insert(p.argv.end() - 1, {"--line", std::to_string(line)});
		}
	}
	programs.push_back({"plain Xlib", {build + "/bench/screen/xlib_floor"}});
	return programs;
}

// Types a letter and takes it back with Backspace, round after round, each program in
// turn; both keys are timed.
void TimeTyping(Setup& setup, int rounds, const std::string& where,
	const char* reference = "FLTK editor, no wrap")
{
	std::vector<App*> apps = setup.Pointers();
	std::vector<std::vector<double>> letter(apps.size()), back(apps.size());
	std::vector<Usage> before;
	for (App* app : apps)
		before.push_back(ThreadUsage(app->pid));
	for (int round = 0; round < rounds; round++) {
		for (size_t i = 0; i < apps.size(); i++) {
			double ms;
			if (TimeKey(*apps[i], XK_x, &ms))
				letter[i].push_back(ms);
			if (TimeKey(*apps[i], XK_BackSpace, &ms))
				back[i].push_back(ms);
		}
	}
	Print(("a letter typed " + where).c_str(), apps, letter, reference);
	Print(("Backspace " + where).c_str(), apps, back, reference);
	printf("  per key, all threads (pulses and all):");
	for (size_t i = 0; i < apps.size(); i++) {
		Usage after = ThreadUsage(apps[i]->pid);
		double keys = 2.0 * rounds;
		printf("%s %s %.2f ms CPU, %.1f switches", i ? ";" : "", apps[i]->program.label.c_str(),
			(after.cpu_ms - before[i].cpu_ms) / keys, (after.switches - before[i].switches) / keys);
	}
	printf("\n");
}

// Every program to the end of difflib.py's middle line (FLTK's editor opens there).
void ToMiddleLineEnd(Setup& setup)
{
	for (App& app : setup.apps) {
		if (app.program.scrivlet) {
			// Go to Line counts from 2, as the Line label does.
			app.server->Tap(XK_l, {XK_Control_L});
			WaitIdle(app);
			app.server->Type(std::to_string(kMiddleLine + 1));
			app.server->Tap(XK_Return);
			WaitIdle(app);
		}
		Go(app, XK_End);
	}
}

void Keys(const std::string& build, int rounds)
{
	std::string file = Difflib();
	std::vector<Program> programs = KeyPrograms(build, false, kMiddleLine);
	Setup setup;
	if (!setup.Start(programs, file))
		return;
	printf("\n== keys: %s (%d rounds)\n", file.c_str(), rounds);
	ToMiddleLineEnd(setup);
	Shots(setup, "keys-middle");
	TimeTyping(setup, rounds, "in the middle of difflib.py (at a line's end)");
	for (App& app : setup.apps)
		Go(app, XK_End, {XK_Control_L});
	Shots(setup, "keys-end");
	TimeTyping(setup, rounds, "at the end of difflib.py");
}

void Big(const std::string& build, int rounds)
{
	char dir_name[] = "/tmp/scrivlet-screen-XXXXXX";
	std::string dir = mkdtemp(dir_name);
	std::string file = dir + "/big.py";
	std::string text = MakeText(50u << 20);
	WriteFile(file, text);
	int middle = static_cast<int>(std::count(text.begin(), text.end(), '\n') / 2);
	text.clear();
	{
		std::vector<Program> programs = KeyPrograms(build, true, middle);
		Setup setup;
		if (!setup.Start(programs, file)) {
			RemoveTree(dir);
			return;
		}
		printf("\n== 50 MiB (%d rounds)\n", rounds);
		for (App& app : setup.apps) {
			if (app.program.scrivlet) {
				app.server->Tap(XK_l, {XK_Control_L});
				WaitIdle(app);
				app.server->Type(std::to_string(middle + 1));
				app.server->Tap(XK_Return);
				WaitIdle(app);
			}
		}
		Shots(setup, "big-middle");

		// Page Down: a burst of keys from the middle, until the drawing settles.
		const int burst = 20;
		std::vector<App*> apps = setup.Pointers();
		std::vector<std::vector<double>> per_key(apps.size());
		for (int round = 0; round < rounds; round++) {
			for (size_t i = 0; i < apps.size(); i++) {
				App& app = *apps[i];
				if (app.program.label == "plain Xlib")
					continue;
				app.server->Drain(40);
				Clock::time_point t0 = Clock::now();
				for (int k = 0; k < burst; k++)
					app.server->Tap(XK_Page_Down);
				int drawn = 0;
				Clock::time_point last = app.server->Settle(app.TextRect(), 300, 20000, t0, &drawn);
				if (drawn > 0)
					per_key[i].push_back(Ms(t0, last) / burst);
			}
		}
		Print("Page Down, a burst of 20 from the middle of 50 MiB: per key, until drawn", apps,
			per_key, "FLTK editor, no wrap");
		Shots(setup, "big-paged");

		for (App& app : setup.apps)
			Go(app, XK_End, {XK_Control_L});
		Shots(setup, "big-end");
		TimeTyping(setup, rounds, "at the end of 50 MiB");
	}
	RemoveTree(dir);
}

void Resize(const std::string& build, int rounds)
{
	std::string file = Difflib();
	std::vector<Program> programs = KeyPrograms(build, false, kMiddleLine);
	programs.pop_back();  // the Xlib window does not lay anything out
	Setup setup;
	if (!setup.Start(programs, file))
		return;
	printf("\n== resize: %s (%d rounds)\n", file.c_str(), rounds);
	for (App& app : setup.apps) {
		if (app.program.scrivlet) {
			app.server->Tap(XK_l, {XK_Control_L});
			WaitIdle(app);
			app.server->Type(std::to_string(kMiddleLine + 1));
			app.server->Tap(XK_Return);
			WaitIdle(app);
		}
	}
	std::vector<App*> apps = setup.Pointers();
	std::vector<std::vector<double>> times(apps.size());
	for (int round = 0; round < rounds; round++) {
		for (size_t i = 0; i < apps.size(); i++) {
			App& app = *apps[i];
			for (int step = 0; step < 2; step++) {
				int w = step == 0 ? kWidth - 80 : kWidth;
				int h = step == 0 ? kHeight - 60 : kHeight;
				app.server->Drain(40);
				Clock::time_point t0 = Clock::now();
				XResizeWindow(app.server->display(), app.window, static_cast<unsigned>(w),
					static_cast<unsigned>(h));
				XFlush(app.server->display());
				int drawn = 0;
				Clock::time_point last = app.server->Settle(Rect{0, 0, 1 << 16, 1 << 16}, 200,
					10000, t0, &drawn);
				if (drawn > 0)
					times[i].push_back(Ms(t0, last));
			}
		}
	}
	Print("a resize (by 80x60 and back) until the drawing settles", apps, times,
		"FLTK editor, no wrap");
}

// Find: Enter in the find bar, from one match of a word to the next one, 95 % of 50 MiB
// further on, until the drawing settles; beside memmem on the same bytes.
void Find(const std::string& build, int rounds)
{
	char dir_name[] = "/tmp/scrivlet-screen-XXXXXX";
	std::string dir = mkdtemp(dir_name);
	std::string file = dir + "/big.py";
	std::string text = MakeText(50u << 20);
	const std::string word = "needle_word";
	size_t near_start = text.find('\n', text.size() / 40) + 1;
	text.insert(near_start, word + " = 1\n");
	size_t near_end = text.find('\n', text.size() - text.size() / 40) + 1;
	text.insert(near_end, word + " = 2\n");
	WriteFile(file, text);

	std::vector<double> memmem_ms, scrivlet_ms[2];
	{
		Setup setup;
		Program scrivlet = {"Scrivlet", {build + "/scrivlet", "%f"}, true, {}};
		if (!setup.Start({scrivlet}, file)) {
			RemoveTree(dir);
			return;
		}
		printf("\n== find: 50 MiB (%d rounds)\n", rounds);
		App& app = setup.apps[0];
		Go(app, XK_f, {XK_Control_L});
		app.server->Type(word);
		WaitIdle(app);
		for (int match_case = 0; match_case < 2; match_case++) {
			if (match_case == 1) {
				// "Match case" is the bar's first box, on its last row just above the
				// status line; then Ctrl+F puts the keyboard back in the find field.
				Display* d = app.server->display();
				XTestFakeMotionEvent(d, 0, app.x + 12, app.y + app.h - 15 - 62 + 42 + 8, CurrentTime);
				XTestFakeButtonEvent(d, 1, True, CurrentTime);
				XTestFakeButtonEvent(d, 1, False, CurrentTime);
				XFlush(d);
				WaitIdle(app);
				Go(app, XK_f, {XK_Control_L});
			}
			for (int round = 0; round < rounds; round++) {
				// From the match near the start to the one near the end (the way back,
				// round the end, is short and not timed).
				for (int leg = 0; leg < 2; leg++) {
					app.server->Drain(40);
					Clock::time_point t0 = Clock::now();
					app.server->Tap(XK_Return);
					int drawn = 0;
					Clock::time_point last = app.server->Settle(app.TextRect(), 150, 20000, t0, &drawn);
					if (leg == 1 && drawn > 0)
						scrivlet_ms[match_case].push_back(Ms(t0, last) - 0);
				}
			}
		}
	}
	for (int round = 0; round < rounds; round++) {
		Clock::time_point t0 = Clock::now();
		const void* found = memmem(text.data() + near_start + word.size(),
			text.size() - near_start - word.size(), word.data(), word.size());
		memmem_ms.push_back(Ms(t0, Clock::now()));
		if (found == nullptr)
			printf("memmem found nothing\n");
	}
	double m = Median(memmem_ms);
	printf("\nFind Next over 95 %% of 50 MiB, Enter until the drawing settles (ms)\n");
	printf("  %-28s %10.2f %10.2f\n", "memmem on the same bytes", m, Percentile(memmem_ms, 0.9));
	const char* labels[] = {"Scrivlet, case ignored", "Scrivlet, match case"};
	for (int c = 0; c < 2; c++) {
		if (scrivlet_ms[c].empty())
			continue;
		double s = Median(scrivlet_ms[c]);
		printf("  %-28s %10.2f %10.2f   %.2fx memmem\n", labels[c], s,
			Percentile(scrivlet_ms[c], 0.9), m > 0 ? s / m : 0);
	}
	RemoveTree(dir);
}

// Text in scripts that the font lacks (CJK, Hangul, emoji, drawn from fallback fonts) beside
// the same screens in ASCII, in this build and, with SCRIVLET_BENCH_OTHER naming another
// build's scrivlet (the code before a change), in that one: a key at a line's end, and a
// screenful (Page Down and Page Up in turn, each until the drawing settles).
void Scripts(const std::string& build, int rounds)
{
	char dir_name[] = "/tmp/scrivlet-scripts-XXXXXX";
	std::string dir = mkdtemp(dir_name);
	std::string ascii, cjk;
	for (int i = 0; i < 2000; i++) {
		ascii += "name_" + std::to_string(i % 97) + " = 'a short string of text'  # and words\n";
		cjk += "name_" + std::to_string(i % 97)
			+ " = '\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6'  "
			  "# \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
			  "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89\n";
	}
	std::string ascii_file = dir + "/ascii.py", cjk_file = dir + "/cjk.py";
	FILE* f = fopen(ascii_file.c_str(), "w");
	if (f != nullptr) {
		fputs(ascii.c_str(), f);
		fclose(f);
	}
	f = fopen(cjk_file.c_str(), "w");
	if (f != nullptr) {
		fputs(cjk.c_str(), f);
		fclose(f);
	}
	struct Entry {
		Program program;
		std::string file;
	};
	std::vector<Entry> entries = {
		{{"this build, ASCII", {build + "/scrivlet", "%f"}, true}, ascii_file},
		{{"this build, CJK and emoji", {build + "/scrivlet", "%f"}, true}, cjk_file},
	};
	const char* other = getenv("SCRIVLET_BENCH_OTHER");
	if (other != nullptr && *other != '\0') {
		entries.push_back({{"other build, ASCII", {other, "%f"}, true}, ascii_file});
		entries.push_back({{"other build, CJK and emoji", {other, "%f"}, true}, cjk_file});
	}
	Setup setup;
	for (const Entry& e : entries) {
		auto server = std::make_unique<Server>();
		if (!server->Start())
			return;
		App app = Launch(server.get(), e.program, e.file, kWidth, kHeight);
		if (app.window == 0) {
			fprintf(stderr, "bench_screen: %s shows no window\n", e.program.label.c_str());
			app.Kill();
			return;
		}
		setup.servers.push_back(std::move(server));
		setup.apps.push_back(app);
	}
	for (App& app : setup.apps) {
		WaitIdle(app);
		app.UpdateGeometry();
		app.Focus();
		for (int i = 0; i < 10; i++)
			Go(app, XK_Down);
		Go(app, XK_End);
	}
	printf("\n== scripts: ASCII against CJK and emoji (%d rounds)\n", rounds);
	Shots(setup, "scripts");
	TimeTyping(setup, rounds, "at a line's end", "this build, ASCII");
	std::vector<App*> apps = setup.Pointers();
	std::vector<std::vector<double>> screen(apps.size());
	for (int round = 0; round < rounds; round++) {
		for (size_t i = 0; i < apps.size(); i++) {
			App& app = *apps[i];
			app.server->Drain(40);
			Clock::time_point t0 = Clock::now();
			app.server->Tap(round % 2 == 0 ? XK_Page_Down : XK_Page_Up);
			int drawn = 0;
			Clock::time_point last = app.server->Settle(app.TextRect(), 150, 20000, t0, &drawn);
			if (drawn > 0)
				screen[i].push_back(Ms(t0, last));
		}
	}
	Print("a screenful (Page Down, Page Up), until drawn", apps, screen, "this build, ASCII");
	RemoveTree(dir);
}

// The caret moved a line (Down, Up) and a letter typed, in the middle of difflib.py, with
// the caret's line tinted: this build against FLTK's editor and, with SCRIVLET_BENCH_OTHER
// naming another build's scrivlet (the code before a change), against that one.
void Caret(const std::string& build, int rounds)
{
	std::string file = Difflib();
	std::string bare = build + "/bench/startup/bare_fltk";
	std::vector<Program> programs = {
		{"this build (wrap, colour)", {build + "/scrivlet", "%f"}, true, {}},
		{"FLTK editor, no wrap", {bare, "--line", std::to_string(kMiddleLine), "%f"}},
	};
	const char* other = getenv("SCRIVLET_BENCH_OTHER");
	if (other != nullptr && *other != '\0')
		programs.push_back({"other build (wrap, colour)", {other, "%f"}, true, {}});
	Setup setup;
	if (!setup.Start(programs, file))
		return;
	printf("\n== caret: %s (%d rounds)\n", file.c_str(), rounds);
	ToMiddleLineEnd(setup);
	Shots(setup, "caret");
	std::vector<App*> apps = setup.Pointers();
	std::vector<std::vector<double>> down(apps.size()), up(apps.size());
	for (int round = 0; round < rounds; round++) {
		for (size_t i = 0; i < apps.size(); i++) {
			double ms;
			if (TimeKey(*apps[i], XK_Down, &ms))
				down[i].push_back(ms);
			if (TimeKey(*apps[i], XK_Up, &ms))
				up[i].push_back(ms);
		}
	}
	Print("Down, in the middle of difflib.py", apps, down, "FLTK editor, no wrap");
	Print("Up, in the middle of difflib.py", apps, up, "FLTK editor, no wrap");
	TimeTyping(setup, rounds, "in the middle of difflib.py (at a line's end)");
}

}  // namespace

int main(int argc, char** argv)
{
	std::string build = argc > 1 ? argv[1] : "build";
	int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 21;
	std::vector<std::string> scenarios;
	for (int i = 3; i < argc; i++)
		scenarios.push_back(argv[i]);
	auto wanted = [&](const char* name) {
		return scenarios.empty() || std::find(scenarios.begin(), scenarios.end(), name) != scenarios.end();
	};
	setvbuf(stdout, nullptr, _IOLBF, 0);
	signal(SIGPIPE, SIG_IGN);
	if (wanted("keys"))
		Keys(build, rounds);
	if (wanted("big"))
		Big(build, rounds);
	if (wanted("resize"))
		Resize(build, rounds);
	if (wanted("find"))
		Find(build, rounds);
	if (wanted("scripts"))
		Scripts(build, rounds);
	if (wanted("caret"))
		Caret(build, rounds);
	return 0;
}
