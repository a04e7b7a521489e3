// Start-up as a person sees it: from exec to the window's first drawn text, each start in
// a fresh HOME, Scrivlet beside a bare FLTK window holding a text editor (and a plain
// Xlib window, and IDLE where it is installed). Each program has an X server of its own
// (Xvfb) whose drawing is watched through XDamage; the programs take turns, round by
// round. Medians and p90 of ROUNDS starts.
//
// Two starts:
//  - empty: nothing in HOME at all, so Scrivlet opens the window it opens the first time;
//    the bare window gets the same size. Drawn: the first frame that covers the text area.
//  - a file: difflib.py opened from the command line, both windows 900x600. Drawn: the
//    first frame after which the text's first rows show ink.
//  - empty again, in the C locale (LANG and LC_* unset, as a bare shell or a service
//    starts programs): there X's Compose table is a few hundred lines where C.UTF-8's is
//    thousands, and the toolkit's window reads it before it maps (about 9 ms here), while
//    Scrivlet reads it only after its first frame. Its ratio to the bare window differs
//    most between these two locales, so both are measured.
// For each: ms to the window mapped (what this benchmark used to time), to the first
// frame, to the text drawn; and the RSS once idle.
//
// bench_startup BUILD_DIR [ROUNDS]
// SCRIVLET_BENCH_OTHER names another build's scrivlet to start beside this one (the code
// before a change), in every round.
#include <cstring>
#include <memory>

#include "../screen/XBench.h"

using namespace xbench;

namespace {

struct Start {
	double mapped = -1, frame = -1, text = -1;
	long rss = -1;
};

// One start of `program` on `server`; `prefs` false: HOME left empty.
Start StartOnce(Server* server, const Program& program, const std::string& file, int width,
	int height, bool prefs, bool want_text)
{
	Start result;
	App app = Launch(server, program, file, width, height, prefs);
	if (app.window == 0) {
		app.Kill();
		return result;
	}
	result.mapped = Ms(app.exec, app.mapped);
	Rect text = app.TextRect();
	// The first rows of text, past where a caret would be.
	Rect probe{text.x + 10, text.y + 2, std::min(300, text.w - 10), 45};
	Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
	Drawn d;
	while (server->Next(deadline, &d, nullptr)) {
		if (!text.Meets(d.area))
			continue;
		if (result.frame < 0)
			result.frame = Ms(app.exec, d.when);
		if (!want_text || (probe.Meets(d.area) && server->Inked(probe))) {
			result.text = Ms(app.exec, d.when);
			break;
		}
	}
	usleep(300000);
	result.rss = RssKiB(app.pid);
	app.Kill();
	return result;
}

void Report(const char* title, const std::vector<std::string>& labels,
	const std::vector<std::vector<Start>>& starts)
{
	printf("\n%s\n", title);
	printf("  %-26s %9s %9s %9s %9s %9s %9s\n", "program", "mapped", "frame", "text", "text p90",
		"/ bare", "RSS KiB");
	double bare = 0;
	std::vector<double> medians;
	for (size_t p = 0; p < labels.size(); p++) {
		std::vector<double> text;
		for (const Start& s : starts[p])
			if (s.text >= 0)
				text.push_back(s.text);
		medians.push_back(Median(text));
		if (labels[p].rfind("bare FLTK", 0) == 0)
			bare = Median(text);
	}
	for (size_t p = 0; p < labels.size(); p++) {
		std::vector<double> mapped, frame, text, rss;
		for (const Start& s : starts[p]) {
			if (s.mapped >= 0)
				mapped.push_back(s.mapped);
			if (s.frame >= 0)
				frame.push_back(s.frame);
			if (s.text >= 0)
				text.push_back(s.text);
			if (s.rss >= 0)
				rss.push_back(static_cast<double>(s.rss));
		}
		if (text.empty()) {
			printf("  %-26s %9s\n", labels[p].c_str(), "no window");
			continue;
		}
		printf("  %-26s %9.1f %9.1f %9.1f %9.1f %9.2f %9.0f\n", labels[p].c_str(), Median(mapped),
			Median(frame), Median(text), Percentile(text, 0.9), bare > 0 ? Median(text) / bare : 0,
			Median(rss));
	}
	fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
	std::string build = argc > 1 ? argv[1] : "build";
	int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 21;
	setvbuf(stdout, nullptr, _IOLBF, 0);
	std::string difflib = "/usr/lib/python3.11/difflib.py";
	if (FILE* p = popen("/usr/bin/python3 -c 'import difflib; print(difflib.__file__)' 2>/dev/null", "r")) {
		char line[4096];
		if (fgets(line, sizeof line, p) != nullptr) {
			difflib = line;
			difflib.erase(difflib.find_last_not_of("\r\n") + 1);
		}
		pclose(p);
	}
	bool have_idle = system("/usr/bin/python3 -c 'import idlelib.pyshell, tkinter' >/dev/null 2>&1") == 0;

	std::vector<std::unique_ptr<Server>> servers;
	auto server = [&]() -> Server* {
		servers.push_back(std::make_unique<Server>());
		if (!servers.back()->Start()) {
			fprintf(stderr, "bench_startup: cannot start Xvfb\n");
			exit(1);
		}
		return servers.back().get();
	};

	// The size of Scrivlet's first window, from a start with nothing in HOME.
	Server* probe_server = server();
	int width = 0, height = 0;
	{
		App app = Launch(probe_server, Program("Scrivlet", {build + "/scrivlet"}, true), "", 0, 0,
			false);
		width = app.w;
		height = app.h;
		app.Kill();
	}
	if (width <= 0) {
		fprintf(stderr, "bench_startup: Scrivlet shows no window\n");
		return 1;
	}

	struct Entry {
		std::string label;
		Program program;
		Server* server;
	};
	auto entries = [&](int w, int h, bool file) {
		std::string size = std::to_string(w) + "x" + std::to_string(h);
		std::vector<Entry> list = {
			{"Scrivlet", Program("Scrivlet", {build + "/scrivlet", "%f"}, true), nullptr},
		};
		const char* other = getenv("SCRIVLET_BENCH_OTHER");
		if (other != nullptr && *other != '\0')
			list.push_back({"Scrivlet, other build", Program("Scrivlet", {other, "%f"}, true), nullptr});
		std::vector<Entry> rest = {
			{"bare FLTK window + editor",
				Program("bare", {build + "/bench/startup/bare_fltk", "--size", size, "%f"}), nullptr},
			{"plain Xlib window", Program("xlib", {build + "/bench/screen/xlib_floor", "--size", size}),
				nullptr},
		};
		list.insert(list.end(), rest.begin(), rest.end());
		if (have_idle && !file)
			list.push_back({"IDLE (first frame)", Program("IDLE", {"/usr/bin/python3", "-m", "idlelib"}),
				nullptr});
		for (Entry& e : list)
			e.server = server();
		return list;
	};

	printf("Start-up, exec to the first drawn text, fresh HOME each start; ms, medians of %d\n"
		"interleaved rounds (p90 of the text column); RSS once idle.\n", rounds);
	const char* const locale_names[] = {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"};
	for (int pass = 0; pass < 3; pass++) {
		bool file = pass == 1;
		bool c_locale = pass == 2;
		// The programs take the locale from this process's environment.
		std::vector<std::pair<std::string, std::string>> saved;
		if (c_locale) {
			for (const char* name : locale_names) {
				if (const char* value = getenv(name))
					saved.emplace_back(name, value);
				unsetenv(name);
			}
		}
		int w = file ? 900 : width, h = file ? 600 : height;
		std::vector<Entry> list = entries(w, h, file);
		std::vector<std::vector<Start>> starts(list.size());
		for (int round = 0; round < rounds; round++) {
			for (size_t p = 0; p < list.size(); p++) {
				bool is_scrivlet = list[p].program.scrivlet;
				// The empty start of Scrivlet has nothing in HOME; the others never look.
				bool prefs = file || !is_scrivlet;
				bool want_text = file && list[p].label.rfind("IDLE", 0) != 0;
				if (list[p].label == "plain Xlib window")
					want_text = true;
				starts[p].push_back(StartOnce(list[p].server, list[p].program, file ? difflib : "",
					w, h, prefs, want_text));
			}
		}
		std::vector<std::string> labels;
		for (const Entry& e : list)
			labels.push_back(e.label);
		const char* lang = getenv("LANG");
		std::string locale = c_locale ? "the C locale" : std::string("LANG=") + (lang != nullptr ? lang : "");
		std::string title = file ? "difflib.py opened from the command line, 900x600, " + locale
				+ "; text: its first rows drawn"
			: "empty start, nothing in HOME, " + std::to_string(w) + "x" + std::to_string(h)
				+ " (Scrivlet's first window), " + locale + "; text: the first frame over the text area";
		Report(title.c_str(), labels, starts);
		for (const auto& [name, value] : saved)
			setenv(name.c_str(), value.c_str(), 1);
	}
	return 0;
}
