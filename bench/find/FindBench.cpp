// Finding in a 50 MiB text, as the find bar does it, side by side with the plain library
// searches it could have used; rounds interleaved, medians of 21, ratios printed.
// Run by hand: build/bench/find/bench_find.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

#include <TextSearch.h>
#include "../common/BenchStats.h"

using bench_stats::Median;

namespace {

// CLOCK_MONOTONIC does not jump when the wall clock is set, so the difference of two readings is a
// true duration; one reading alone tells nothing.
long long NowNs()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Python-like lines, 50 MiB, with one rare name near the end.
std::string MakeText()
{
	const char* lines[] = {
		"def handle_item(self, item, index):\n",
		"    value = self.table.get(item.key, None)\n",
		"    if value is None and index > 0:\n",
		"        return Result(item, index, \"missing\")\n",
		"    total += value * index  # running sum\n",
	};
	std::string text;
	const size_t size = 50u << 20;
	// The loop below overshoots the size by less than one line (under 50 bytes) and the insert
	// adds 23, so the 128 spare bytes keep the text from being moved while it grows.
	text.reserve(size + 128);
	for (size_t i = 0; text.size() < size; i++)
		text += lines[i % 5];
	// A forward search has to pass almost the whole text before it meets the name, so its time is
	// that of a full scan.
	text.insert(text.size() - 1000, "needle_in_haystack = 1\n");
	return text;
}

// Both sides must give the same kind of number, a position (npos for none) or a count, because
// main compares them to see that they did the same work.
struct Pair {
	const char* name;
	std::function<size_t()> ours;
	std::function<size_t()> library;
};

}  // namespace

int main()
{
	const std::string text = MakeText();
	const char* data = text.data();
	size_t length = text.size();
	SearchOptions exact;
	exact.match_case = true;
	// Left at its defaults, which the any-case row relies on.
	SearchOptions folded;
	SearchOptions words;
	words.whole_word = true;
	words.match_case = true;

	// A backward search starts at the end of the text. A miss becomes npos, as std::string gives
	// it, so that the two results can be compared.
	auto find = [&](const std::string& pattern, bool forward, const SearchOptions& options) {
		SearchMatch match;
		size_t from = forward ? 0 : length;
		return FindText(data, length, pattern, from, forward, options, &match) ? match.start
			: std::string::npos;
	};
	// The casts matter: std::tolower is undefined for a negative char other than EOF.
	auto fold_equal = [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); };

	// "def handle_nothing" is nowhere in the text, though "def handle_" stands in each fifth line,
	// so the backward row scans everything and meets many partial matches.
	std::vector<Pair> pairs = {
		{"forward, match case (vs std::string::find)",
			[&] { return find("needle_in_haystack", true, exact); },
			[&] { return text.find("needle_in_haystack"); }},
		{"forward, any case (vs std::search, folding)",
			[&] { return find("NEEDLE_in_HAYSTACK", true, folded); },
			[&] {
				std::string p = "NEEDLE_in_HAYSTACK";
				auto it = std::search(text.begin(), text.end(), p.begin(), p.end(), fold_equal);
				return it == text.end() ? std::string::npos : size_t(it - text.begin());
			}},
		{"backward, match case (vs std::string::rfind)",
			[&] { return find("def handle_nothing", false, exact); },
			[&] { return text.rfind("def handle_nothing"); }},
		{"forward, whole word \"ite\", none (vs find and check)",
			[&] { return find("ite", true, words); },
			[&] {
				auto word = [](char c) { return std::isalnum((unsigned char)c) || c == '_'; };
				size_t at = 0;
				while ((at = text.find("ite", at)) != std::string::npos) {
					// The bounds are tested before the neighbours are read. Here "ite" occurs only
					// within "item", where the m after it refuses the match, so the loop runs to
					// the end and returns npos.
					if ((at == 0 || !word(text[at - 1])) && (at + 3 >= length || !word(text[at + 3])))
						return at;
					at++;
				}
				return at;
			}},
		{"replace all \"index\" -> \"position\" (vs find and append)",
			[&] {
				std::string out;
				size_t first, last;
				return ReplaceAllText(data, length, "index", "position", exact, &out, &first, &last);
			},
			[&] {
				std::string out;
				size_t count = 0, pos = 0, at;
				while ((at = text.find("index", pos)) != std::string::npos) {
					out.append(text, pos, at - pos);
					out += "position";
					// 5 is the length of "index"; change the two together, or the copy keeps or
					// loses bytes.
					pos = at + 5;
					count++;
				}
				out.append(text, pos, std::string::npos);
				return count;
			}},
	};

	printf("Text: %.1f MiB. Medians of 21 interleaved rounds.\n", length / 1048576.0);
	for (const Pair& pair : pairs) {
		std::vector<double> ours, library;
		size_t a = 0, b = 0;
		// Round -1 warms the caches and is not recorded, which leaves 21 measured rounds.
		for (int round = -1; round < 21; round++) {
			long long t0 = NowNs();
			a = pair.ours();
			long long t1 = NowNs();
			b = pair.library();
			long long t2 = NowNs();
			if (round >= 0) {
				ours.push_back((t1 - t0) / 1e6);
				library.push_back((t2 - t1) / 1e6);
			}
		}
		double mo = Median(ours), ml = Median(library);
		printf("%-62s ours %8.2f ms  library %8.2f ms  ratio %.2f%s\n", pair.name, mo, ml,
			mo / ml, a == b ? "" : "  (results differ)");
	}
	return 0;
}
