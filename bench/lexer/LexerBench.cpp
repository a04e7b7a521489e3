// What lexing costs per line: the editor's Python lexer against the one it replaced
// (BaselineColour), over the same lines, interleaved, in one run. Each pass lexes every
// line of the texts with the state the line before left, as the view does when it works
// out the states and draws. Prints the median and p90 of the passes and their ratio.
//
// bench_lexer [FILE...]: without files, the .py files at the top of the installed
// Python's standard library. SCRIVLET_BENCH_RUNS sets the passes (21).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>

#include "BaselineColour.h"
#include "PythonColour.h"
#include "../common/BenchStats.h"

using bench_stats::Median;
using bench_stats::Percentile;

namespace {

using Clock = std::chrono::steady_clock;

std::string Read(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

std::vector<std::string> StandardLibrary()
{
	std::vector<std::string> files;
	FILE* pipe = popen("python3 -I -c 'import sysconfig; print(sysconfig.get_paths()[\"stdlib\"])'", "r");
	char dir[4096] = "";
	if (pipe != nullptr) {
		if (fgets(dir, sizeof dir, pipe) == nullptr)
			dir[0] = '\0';
		pclose(pipe);
	}
	std::string stdlib = dir;
	while (!stdlib.empty() && stdlib.back() == '\n')
		stdlib.pop_back();
	if (DIR* d = opendir(stdlib.c_str())) {
		while (dirent* e = readdir(d)) {
			std::string name = e->d_name;
			if (name.size() > 3 && name.compare(name.size() - 3, 3, ".py") == 0)
				files.push_back(stdlib + "/" + name);
		}
		closedir(d);
	}
	std::sort(files.begin(), files.end());
	return files;
}

// Lexes every line from the state the one before left; gives the spans' count, so that
// the work is not optimised away.
template <class Span, class State, class Lex>
size_t LexAll(const std::vector<std::string_view>& lines, State state, Lex lex)
{
	std::vector<Span> spans;
	size_t seen = 0;
	for (std::string_view line : lines) {
		spans.clear();
		state = lex(line.data(), static_cast<int32_t>(line.size()), state, &spans);
		seen += spans.size();
	}
	return seen;
}

template <class Lex>
double Pass(const std::vector<std::string_view>& lines, Lex lex, size_t* spans_seen)
{
	Clock::time_point start = Clock::now();
	*spans_seen += lex(lines);
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
	std::vector<std::string> files(argv + 1, argv + argc);
	if (files.empty())
		files = StandardLibrary();
	std::string text;
	for (const std::string& f : files)
		text += Read(f);
	if (text.empty()) {
		fprintf(stderr, "bench_lexer: no text to lex\n");
		return 1;
	}
	std::vector<std::string_view> lines;
	for (size_t start = 0; start <= text.size();) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(std::string_view(text).substr(start, end - start));
		start = end + 1;
	}

	auto current = [](const std::vector<std::string_view>& all) {
		return LexAll<python_colour::Span>(all, python_colour::kNormal, python_colour::LexLine);
	};
	auto baseline = [](const std::vector<std::string_view>& all) {
		return LexAll<baseline_colour::Span>(all, baseline_colour::kNormal, baseline_colour::LexLine);
	};

	int runs = 21;
	if (const char* r = getenv("SCRIVLET_BENCH_RUNS"))
		runs = std::max(15, atoi(r));
	std::vector<double> now_ms, before_ms;
	size_t seen = 0;
	Pass(lines, current, &seen);  // warm caches and the state table
	Pass(lines, baseline, &seen);
	for (int run = 0; run < runs; run++) {
		if (run % 2 == 0) {
			now_ms.push_back(Pass(lines, current, &seen));
			before_ms.push_back(Pass(lines, baseline, &seen));
		} else {
			before_ms.push_back(Pass(lines, baseline, &seen));
			now_ms.push_back(Pass(lines, current, &seen));
		}
	}
	double mib = static_cast<double>(text.size()) / (1 << 20);
	printf("lexing %zu files, %zu lines, %.1f MiB, %d passes each (spans seen %zu)\n", files.size(),
		lines.size(), mib, runs, seen);
	printf("  %-10s %10s %10s %12s\n", "lexer", "median ms", "p90 ms", "ns per line");
	for (auto [name, v] : {std::pair<const char*, std::vector<double>*>{"now", &now_ms}, {"before", &before_ms}})
		printf("  %-10s %10.2f %10.2f %12.1f\n", name, Median(*v), Percentile(*v, 0.9),
			Median(*v) * 1e6 / static_cast<double>(lines.size()));
	printf("  now / before: %.2f (median)\n", Median(now_ms) / Median(before_ms));
	return 0;
}
