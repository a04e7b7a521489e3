// Jumps into long Python files, as the view shows them against a lex of the whole text
// from its first line: every .py file of more than 4,400 lines in the given folders, a
// jump to every 97th line past line 4,400, from the end up, in a fresh view of each
// file. Per file, the screens with a line in another colour than the full lex gives,
// straight after the open and once the states are known, and the screens shown plain
// for want of their states; beside them, what lexing each screen from a guess would
// show: from 400 lines above it, in the state of code (as the view did before).
//
// SCRIVLET_BENCH_FOLDERS (folders parted by ':') names the folders; by default the
// installed Python's standard library. Run under an X server (tests/with-xvfb).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include <PythonStyler.h>

#include "TextViewWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

void FindFiles(const std::string& folder, std::vector<std::string>* files)
{
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return;
	while (dirent* entry = readdir(dir)) {
		std::string name = entry->d_name;
		if (name == "." || name == ".." || name == "site-packages" || name == "__pycache__")
			continue;
		std::string path = folder + "/" + name;
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode))
			FindFiles(path, files);
		else if (S_ISREG(st.st_mode) && name.size() > 3 && name.compare(name.size() - 3, 3, ".py") == 0)
			files->push_back(path);
	}
	closedir(dir);
}

std::vector<std::string> SplitLines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	for (;;) {
		size_t feed = text.find('\n', start);
		lines.push_back(text.substr(start, feed == std::string::npos ? std::string::npos : feed - start));
		if (feed == std::string::npos)
			return lines;
		start = feed + 1;
	}
}

// The style of each byte of a line lexed from `state`; the state after it.
uint32 StyleBytes(PythonStyler& styler, const std::string& line, uint32 state, std::vector<uint8>* bytes)
{
	std::vector<text_style_span> spans;
	state = styler.StyleLine(line.data(), static_cast<int32>(line.size()), state, &spans);
	bytes->assign(line.size(), 0);
	for (const text_style_span& span : spans)
		for (int32 i = span.start; i < span.end && i < static_cast<int32>(bytes->size()); i++)
			(*bytes)[static_cast<size_t>(i)] = span.style;
	return state;
}

struct Count {
	int files = 0, screens = 0;
	int wrong_at_once = 0, plain_at_once = 0, wrong_known = 0;
	int guess_wrong = 0, guess_all_string = 0;
	double known_ms = 0;
};

}  // namespace

TEST(ColourBench, JumpsIntoLongFiles)
{
	std::vector<std::string> folders;
	const char* given = getenv("SCRIVLET_BENCH_FOLDERS");
	std::string list = given != nullptr ? given
		: ShellOutput("python3 -c 'import sysconfig; print(sysconfig.get_paths()[\"stdlib\"])'");
	std::stringstream in(list);
	for (std::string folder; std::getline(in, folder, ':');)
		if (!folder.empty())
			folders.push_back(folder);
	std::vector<std::string> files;
	for (const std::string& folder : folders)
		FindFiles(folder, &files);

	printf("%-58s %6s %7s %9s %7s %9s | %11s %10s\n", "file", "lines", "screens", "wrong now",
		"plain", "wrong ok", "guess wrong", "all string");
	Count total;
	for (const std::string& path : files) {
		std::string text = ReadFile(path);
		std::vector<std::string> lines = SplitLines(text);
		int count = static_cast<int>(lines.size());
		if (count <= 4400)
			continue;
		PythonStyler styler;
		std::vector<std::vector<uint8>> expected(lines.size());
		std::vector<uint32> states(lines.size() + 1, 0);
		for (size_t i = 0; i < lines.size(); i++)
			states[i + 1] = StyleBytes(styler, lines[i], states[i], &expected[i]);

		Count file;
		Clock::time_point opened = Clock::now();
		TextViewWindow w(text, new PythonStyler(), PythonStyler::Styles(), python_colour::kClassCount,
			"colour bench");
		std::vector<int> targets;
		for (int line = count - 1; line > 4400; line -= 97)
			targets.push_back(line);
		for (int pass = 0; pass < 2; pass++) {
			if (pass == 1) {
				ASSERT_TRUE(w.WaitForStates(60000));
				file.known_ms = std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
			}
			for (int target : targets) {
				w.Locked([&](BTextView* v) { v->GoToLine(target); return 0; });
				RunOnMain([] { Fl::flush(); });
				// What the view shows of each line on screen, and whether all of it is plain.
				int top = 0, rows = 0;
				std::vector<std::vector<uint8>> shown = w.Displayed([&](TextDisplay* d) {
					top = d->TopLine();
					rows = d->VisibleRows();
					std::vector<std::vector<uint8>> got;
					for (int line = top; line < std::min(top + rows, count); line++) {
						int start = d->Lines().Start(line);
						std::vector<uint8> bytes(lines[static_cast<size_t>(line)].size());
						for (size_t i = 0; i < bytes.size(); i++)
							bytes[i] = d->StyleAt(start + static_cast<int>(i));
						got.push_back(bytes);
					}
					return got;
				});
				bool wrong = false, plain = false;
				for (size_t k = 0; k < shown.size(); k++) {
					const std::vector<uint8>& want = expected[static_cast<size_t>(top) + k];
					if (shown[k] == want)
						continue;
					bool all_plain = std::all_of(shown[k].begin(), shown[k].end(), [](uint8 s) { return s == 0; });
					(all_plain && pass == 0 ? plain : wrong) = true;
				}
				if (pass == 0) {
					file.screens++;
					file.wrong_at_once += wrong;
					file.plain_at_once += plain && !wrong;
				} else {
					file.wrong_known += wrong;
				}
				if (pass == 1) {
					// The same screen from a guess 400 lines above it.
					uint32 state = 0;
					std::vector<uint8> bytes;
					for (int line = std::max(0, top - 400); line < top; line++)
						state = StyleBytes(styler, lines[static_cast<size_t>(line)], state, &bytes);
					bool guess_wrong = false;
					for (int line = top; line < std::min(top + rows, count); line++) {
						state = StyleBytes(styler, lines[static_cast<size_t>(line)], state, &bytes);
						const std::vector<uint8>& want = expected[static_cast<size_t>(line)];
						if (bytes == want)
							continue;
						guess_wrong = true;
						bool code = std::any_of(want.begin(), want.end(),
							[](uint8 s) { return s != python_colour::kString; });
						bool all_string = !bytes.empty() && std::all_of(bytes.begin(), bytes.end(),
							[](uint8 s) { return s == python_colour::kString; });
						file.guess_all_string += code && all_string;
					}
					file.guess_wrong += guess_wrong;
				}
			}
		}
		std::string name = path.size() > 58 ? "..." + path.substr(path.size() - 55) : path;
		printf("%-58s %6d %7d %9d %7d %9d | %11d %10d   states known after %.0f ms\n", name.c_str(),
			count, file.screens, file.wrong_at_once, file.plain_at_once, file.wrong_known,
			file.guess_wrong, file.guess_all_string, file.known_ms);
		total.files++;
		total.screens += file.screens;
		total.wrong_at_once += file.wrong_at_once;
		total.plain_at_once += file.plain_at_once;
		total.wrong_known += file.wrong_known;
		total.guess_wrong += file.guess_wrong;
		total.guess_all_string += file.guess_all_string;
	}
	printf("\n%d files, %d screens past line 4400: a wrong line on %d straight after the open "
		"(%d shown plain), on %d once the states are known; from a guess 400 lines above, "
		"on %d (%.1f%%), with %d code lines shown all as string\n", total.files, total.screens,
		total.wrong_at_once, total.plain_at_once, total.wrong_known, total.guess_wrong,
		total.screens > 0 ? 100.0 * total.guess_wrong / total.screens : 0.0, total.guess_all_string);
	EXPECT_EQ(total.wrong_at_once + total.wrong_known, 0);
}
