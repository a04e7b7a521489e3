// The Python lexer against Python itself: every byte's class as tokenize and ast give it
// (tokenize_classes.py) for the hard cases, generated variants of them, and a sample of
// the standard library, with every Python 3.11 or later found here (python3 on PATH,
// python3.X, pyenv's versions). SCRIVLET_LEXER_FULL=1 runs the whole standard library
// of each and prints the mismatch rate per class.
#include <gtest/gtest.h>

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HardCases.h"
#include "LexText.h"
#include "PythonColour.h"

namespace {

// A letter's position here is its class index: '.' is 0, plain, and 'D' is 8, definition.
// kClassNames and the arrays in Tally go by the same index, so a class added or moved must change
// in the letters and the names together.
const char* const kLetters = ".ksbScn@D";
const char* const kClassNames[] = {"plain", "keyword", "soft keyword", "builtin", "string",
	"comment", "number", "decorator", "definition"};

struct Python {
	// May be a bare name such as "python3.12", which the shell then looks up on PATH when the
	// command runs.
	std::string path;
	int version;  // 311 for 3.11
	std::string stdlib;
};

std::string Quote(const std::string& s)
{
	// A single quote cannot be escaped inside single quotes, so each one closes the string, adds
	// an escaped quote and opens it again: it's becomes 'it'\''s'.
	std::string out = "'";
	for (char c : s)
		out += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return out + "'";
}

// Runs the command through the shell and returns what it wrote to standard output. The exit status
// is dropped and a failed popen gives an empty string, so callers must judge success by the text
// alone.
std::string Output(const std::string& command)
{
	std::string out;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return out;
	char buffer[1 << 16];
	size_t n;
	// Appending by count, not as a C string, keeps NUL bytes in the output.
	while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
		out.append(buffer, n);
	pclose(pipe);
	return out;
}

// Tries every candidate by running it. One that does not exist prints nothing and drops out when
// its answer is parsed, so the list may name more than is installed.
std::vector<Python> FindPythons()
{
	std::vector<std::string> candidates = {"python3", "/usr/bin/python3"};
	for (int minor = 11; minor <= 20; minor++) {
		candidates.push_back("python3." + std::to_string(minor));
		candidates.push_back("/usr/bin/python3." + std::to_string(minor));
	}
	if (const char* home = getenv("HOME")) {
		glob_t found;
		std::string pattern = std::string(home) + "/.pyenv/versions/*/bin/python3";
		if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
			for (size_t k = 0; k < found.gl_pathc; k++)
				candidates.push_back(found.gl_pathv[k]);
		globfree(&found);
	}
	std::vector<Python> pythons;
	std::set<int> seen;
	for (const std::string& candidate : candidates) {
		// With -I the interpreter ignores PYTHON variables and the user's packages, so the folder
		// it prints is its own. The version comes as one number: 3.12 prints 312. The shell's
		// complaint about a missing command goes to /dev/null.
		std::string out = Output(Quote(candidate) +
			" -I -c 'import sys, sysconfig; print(sys.version_info[0] * 100 + sys.version_info[1],"
			" sysconfig.get_paths()[\"stdlib\"])' 2>/dev/null");
		int version = 0;
		char stdlib[4096] = "";
		// Both fields must be there. The range drops 3.10, which prints 310, and anything from 4.0
		// on, which would print 400 or more.
		if (sscanf(out.c_str(), "%d %4095s", &version, stdlib) != 2 || version < 311 || version > 399)
			continue;
		// The first candidate of a version wins. A second 3.12, say one of pyenv's after the one
		// on PATH, is left out, so no version is checked twice.
		if (seen.insert(version).second)
			pythons.push_back({candidate, version, stdlib});
	}
	// Oldest first: CheckTexts takes the last element as the newest Python found.
	std::sort(pythons.begin(), pythons.end(), [](const Python& a, const Python& b) { return a.version < b.version; });
	return pythons;
}

const std::vector<Python>& Pythons()
{
	// A static local is set up once, on the first call, so the search with its many child
	// processes runs once for all the tests.
	static const std::vector<Python> pythons = FindPythons();
	return pythons;
}

std::string Name(const Python& python)
{
	return std::to_string(python.version / 100) + "." + std::to_string(python.version % 100);
}

// An entry made by looking up a path Python gave no answer for has an empty status, which is
// neither "OK" nor a reason. Callers count on that to notice silence.
struct Verdict {
	std::string status;   // "OK" or the reason Python gave for not reading it
	std::string classes;  // one a byte
};

// Python's classes for `paths`, in four processes at a time.
std::map<std::string, Verdict> Classify(const Python& python, const std::vector<std::string>& paths, int processes = 4)
{
	// Sized before any thread starts and never resized after, so each thread can write its own
	// element without a lock.
	std::vector<std::string> outputs(static_cast<size_t>(processes));
	std::vector<std::thread> threads;
	// mkdtemp writes the final name over the X's, so this has to be a writable array and not a
	// string literal.
	char dir_template[] = "/tmp/lexer-oracle-XXXXXX";
	std::string dir = mkdtemp(dir_template);
	for (int p = 0; p < processes; p++) {
		std::string list = dir + "/list" + std::to_string(p);
		std::ofstream out(list);
		// Paths are dealt out in turn: with 4 processes and 10 paths, process 1 gets numbers 1, 5
		// and 9. Neighbours in a sorted list thus go to different processes.
		for (size_t k = static_cast<size_t>(p); k < paths.size(); k += static_cast<size_t>(processes))
			out << paths[k] << "\n";
		// Closing flushes the list to disk before the child that reads it is started.
		out.close();
		std::string command = Quote(python.path) + " -I -B -W ignore " + Quote(TOKENIZE_CLASSES) +
			" --list " + Quote(list);
		// The thread takes copies of p and command, since both change or end with this round of
		// the loop. Only outputs is shared, and it outlives the joins below.
		threads.emplace_back([&outputs, p, command] { outputs[static_cast<size_t>(p)] = Output(command); });
	}
	// Everything after this needs the children finished: the lists they read are deleted and their
	// outputs parsed.
	for (std::thread& t : threads)
		t.join();
	for (int p = 0; p < processes; p++)
		unlink((dir + "/list" + std::to_string(p)).c_str());
	rmdir(dir.c_str());

	std::map<std::string, Verdict> verdicts;
	// An answer is a header line of status, detail and path. After "OK" the detail is a byte count
	// and that many class letters and a line feed follow; otherwise the detail is the reason and
	// nothing follows. "OK 3 /tmp/a.py" is thus followed by four bytes.
	for (const std::string& out : outputs) {
		size_t at = 0;
		while (at < out.size()) {
			size_t eol = out.find('\n', at);
			// A header without its line feed means the output was cut short; the paths not reached
			// stay without a verdict.
			if (eol == std::string::npos)
				break;
			std::istringstream header(out.substr(at, eol - at));
			std::string status, detail;
			header >> status >> detail;
			std::string path;
			std::getline(header, path);
			// The path is the rest of the line, so it may hold spaces; only the blanks left
			// between it and the detail are taken off.
			path = path.substr(path.find_first_not_of(' '));
			at = eol + 1;
			Verdict verdict;
			if (status == "OK") {
				size_t n = std::stoul(detail);
				verdict.status = "OK";
				verdict.classes = out.substr(at, n);
				// The body is skipped by its length, plus one for the line feed that closes it.
				at += n + 1;
			} else {
				verdict.status = detail;
			}
			verdicts[path] = verdict;
		}
	}
	return verdicts;
}

std::string ReadFile(const std::string& path)
{
	// Binary, so CRs and byte-order marks come through as they are and offsets match Python's. A
	// file that cannot be opened reads as empty.
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// Mismatches per class, over bytes Python gave a class.
struct Tally {
	long bytes[python_colour::kClassCount] = {};   // bytes Python puts in the class
	long missed[python_colour::kClassCount] = {};  // ... that the lexer puts elsewhere
	long extra[python_colour::kClassCount] = {};   // bytes the lexer puts in it wrongly
	long files = 0;
	std::vector<std::string> skipped;
	std::string report;   // the mismatches, a few per file
	// The tests pass when this is zero. It also goes up by one for a text whose number of classes
	// is not its number of bytes.
	long unknown = 0;     // ... and how many lines hold them

	void Add(const Tally& o)
	{
		for (int k = 0; k < python_colour::kClassCount; k++) {
			bytes[k] += o.bytes[k];
			missed[k] += o.missed[k];
			extra[k] += o.extra[k];
		}
		files += o.files;
		skipped.insert(skipped.end(), o.skipped.begin(), o.skipped.end());
		report += o.report;
		unknown += o.unknown;
	}
};

int ClassOf(char letter)
{
	// strchr also finds the closing NUL, which would give index 9, one past the last class; the
	// check below turns that into -1, like any letter not in the list.
	const char* at = strchr(kLetters, letter);
	return at != nullptr && letter != '\0' ? static_cast<int>(at - kLetters) : -1;
}

// Compares the lexer with Python's classes for one text.
void Compare(const std::string& name, const std::string& text, const std::string& want, Tally* tally)
{
	// The loop below reads both strings at the same offsets, so a different length ends the
	// comparison here, recorded as a failure.
	if (want.size() != text.size()) {
		tally->report += name + ": Python gave " + std::to_string(want.size()) + " classes for " +
			std::to_string(text.size()) + " bytes\n";
		tally->unknown++;
		return;
	}
	tally->files++;
	std::string got = lex_text::Classes(text);
	int shown = 0;
	size_t start = 0;
	int line_number = 1;
	while (start < text.size()) {
		// A line ends after a line feed, or a CR not before one.
		size_t end = text.find_first_of("\r\n", start);
		// Takes the line end along with the line, CR LF as one: in "a\r\nb" the first line ends at
		// offset 3. Text after the last line end forms a final line of its own.
		if (end == std::string::npos)
			end = text.size();
		else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
			end += 2;
		else
			end++;
		std::string line = text.substr(start, end - start);
		bool differs = false;
		for (size_t k = start; k < end; k++) {
			int w = ClassOf(want[k]);
			// Python gave this byte no class, so whatever the lexer says about it counts neither
			// for nor against it.
			if (w < 0)
				continue;
			tally->bytes[w]++;
			if (want[k] == got[k])
				continue;
			differs = true;
			// One wrong byte counts twice, once for each class it touches: wanted 'k' and got '.'
			// adds to missed for keyword and to extra for plain.
			tally->missed[w]++;
			tally->extra[ClassOf(got[k])]++;
		}
		if (differs) {
			// Every differing line is counted, but only the first four of a text are written out,
			// so the report stays short while the count stays exact.
			tally->unknown++;
			if (shown++ < 4) {
				// Each line end becomes exactly one visible or blank character, which keeps the
				// text in step with the class letters printed under it.
				for (char& c : line)
					c = c == '\r' ? '~' : c == '\n' ? ' ' : c;
				tally->report += name + ":" + std::to_string(line_number) + "\n  text " + line +
					"\n  want " + want.substr(start, end - start) + "\n  got  " + got.substr(start, end - start) + "\n";
			}
		}
		start = end;
		line_number++;
	}
}

std::string Table(const Tally& t)
{
	std::string out;
	char row[160];
	snprintf(row, sizeof row, "  %-13s %12s %10s %10s %9s\n", "class", "bytes", "missed", "extra", "rate");
	out += row;
	for (int k = 0; k < python_colour::kClassCount; k++) {
		// Missed and extra bytes together, as a share of the bytes Python puts in the class: 3
		// missed and 1 extra of 200 give 2.0000%. A class with no bytes shows 0 rather than
		// dividing by zero.
		double rate = t.bytes[k] > 0 ? 100.0 * static_cast<double>(t.missed[k] + t.extra[k]) / static_cast<double>(t.bytes[k]) : 0;
		snprintf(row, sizeof row, "  %-13s %12ld %10ld %10ld %8.4f%%\n", kClassNames[k], t.bytes[k], t.missed[k], t.extra[k], rate);
		out += row;
	}
	snprintf(row, sizeof row, "  %ld files; %zu files Python did not read\n", t.files, t.skipped.size());
	return out + row;
}

// A temporary folder of files.
class Files {
public:
	Files()
	{
		char dir_template[] = "/tmp/lexer-cases-XXXXXX";
		dir_ = mkdtemp(dir_template);
	}
	// The files go first because rmdir removes only an empty folder.
	~Files()
	{
		for (const std::string& p : paths_)
			unlink(p.c_str());
		rmdir(dir_.c_str());
	}
	std::string Add(const std::string& text)
	{
		// Paths are only ever added, so their number makes a fresh name each time: case0.py,
		// case1.py and on.
		std::string path = dir_ + "/case" + std::to_string(paths_.size()) + ".py";
		// The unnamed stream is closed at the end of this statement, so the file is complete
		// before its path is handed out.
		std::ofstream(path, std::ios::binary) << text;
		paths_.push_back(path);
		return path;
	}
	// In the order of the Add calls; KnownDifferencesStillDiffer matches them to its cases by
	// index.
	const std::vector<std::string>& Paths() const { return paths_; }

private:
	std::string dir_;
	std::vector<std::string> paths_;
};

// Checks named texts against every Python at least `oldest`; each must be Python that
// Python reads.
void CheckTexts(const std::vector<std::pair<std::string, std::string>>& texts, int oldest)
{
	ASSERT_FALSE(Pythons().empty()) << "no Python 3.11 or later found";
	// A newer syntax than any Python here can read is reported on the console and does not fail
	// the test.
	if (Pythons().back().version < oldest)
		printf("No Python %d.%d or later here: %zu cases not checked against Python.\n", oldest / 100, oldest % 100,
			texts.size());
	for (const Python& python : Pythons()) {
		if (python.version < oldest)
			continue;
		Files files;
		// Leads from a temporary path back to the text written there. The pointers go into
		// `texts`, which outlives this loop.
		std::map<std::string, const std::pair<std::string, std::string>*> by_path;
		for (const auto& text : texts)
			by_path[files.Add(text.second)] = &text;
		std::map<std::string, Verdict> verdicts = Classify(python, files.Paths(), 1);
		Tally tally;
		for (const auto& [path, text] : by_path) {
			// A path without an answer gets an empty verdict here, so the check below fails with
			// the case's name.
			const Verdict& verdict = verdicts[path];
			EXPECT_EQ(verdict.status, "OK") << Name(python) << " does not read " << text->first;
			if (verdict.status == "OK")
				Compare(Name(python) + " " + text->first, text->second, verdict.classes, &tally);
		}
		// Checked once after all the texts, so one failure shows the mismatches of every case for
		// this Python.
		EXPECT_EQ(tally.unknown, 0) << tally.report;
	}
}

// The same text with other line ends, or a byte-order mark.
std::vector<std::pair<std::string, std::string>> Variants(const std::vector<std::pair<std::string, std::string>>& texts)
{
	std::vector<std::pair<std::string, std::string>> out;
	for (const auto& [name, text] : texts) {
		// A text with CRs of its own is about those line ends, and replacing the line feeds around
		// them would make it another case.
		if (text.find('\r') != std::string::npos)
			continue;
		std::string crlf, cr;
		for (char c : text) {
			crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
			cr += c == '\n' ? '\r' : c;
		}
		out.push_back({name + " (CR LF)", crlf});
		out.push_back({name + " (CR)", cr});
		// A second mark would no longer be at the start of the text, so one that has it already
		// gets none.
		if (text.compare(0, 3, "\xef\xbb\xbf") != 0)
			out.push_back({name + " (byte-order mark)", "\xef\xbb\xbf" + text});
	}
	return out;
}

TEST(Tokenize, HardCasesAgreeWithPython)
{
	for (int version : {311, 312, 314}) {
		std::vector<std::pair<std::string, std::string>> texts;
		// Each case is taken up under the version it names, and CheckTexts then runs it on that
		// version and every later one. Cases with a known difference belong to the next test.
		for (const hard_cases::Case& c : hard_cases::kCases)
			if (c.oracle == version && c.differs == nullptr)
				texts.push_back({c.name, c.source});
		// Made into a vector of their own first, because a vector cannot have a range of itself
		// inserted.
		std::vector<std::pair<std::string, std::string>> variants = Variants(texts);
		texts.insert(texts.end(), variants.begin(), variants.end());
		CheckTexts(texts, version);
	}
}

// Where the lexer differs on purpose, Python still disagrees: a lexer that learnt to
// agree would have its case moved up.
TEST(Tokenize, KnownDifferencesStillDiffer)
{
	ASSERT_FALSE(Pythons().empty());
	for (const Python& python : Pythons()) {
		Files files;
		std::vector<const hard_cases::Case*> cases;
		for (const hard_cases::Case& c : hard_cases::kCases) {
			// Only cases this Python is new enough to read. The file and the case are added
			// together, which keeps both lists at the same index.
			if (c.differs != nullptr && c.oracle <= python.version) {
				files.Add(c.source);
				cases.push_back(&c);
			}
		}
		std::map<std::string, Verdict> verdicts = Classify(python, files.Paths(), 1);
		for (size_t k = 0; k < cases.size(); k++) {
			const Verdict& verdict = verdicts[files.Paths()[k]];
			// Has to stop the test: an unread text has no classes, Compare would count the wrong
			// length as a mismatch, and the case would seem to differ still.
			ASSERT_EQ(verdict.status, "OK") << Name(python) << " does not read " << cases[k]->name;
			Tally tally;
			Compare(cases[k]->name, cases[k]->source, verdict.classes, &tally);
			EXPECT_GT(tally.unknown, 0) << Name(python) << " agrees now: " << cases[k]->name;
		}
	}
}

// Numbers followed by names, soft keywords in and out of their statements, f-strings
// nested in every way: generated, each a text Python must read.
TEST(Tokenize, GeneratedCasesAgreeWithPython)
{
	std::vector<std::pair<std::string, std::string>> texts;
	struct Number {
		const char* text;
		// After a plain 1 the dot would be read as part of the number, so 1.real is an error,
		// while 0x1f.real and 1j.real are attributes.
		bool attribute;  // may take .real directly
	} numbers[] = {
		{"1", false}, {"0", false}, {"00", false}, {"1_0", false}, {"0x1f", true}, {"0o7", true},
		{"0b1", true}, {"1.", false}, {".5", true}, {"1.5", true}, {"1e5", true}, {"1.5e-3", true},
		{"1j", true}, {"1.j", true}, {"0e0", true}, {"1_0.0_1", true},
	};
	const char* followers[] = {"if y else z", "or y", "and y", "in y", "not in y", "is not y"};
	std::string numbers_text;
	for (const Number& n : numbers) {
		// The filter works for one-character numbers too: in "1" the character at index 1 is the
		// closing NUL, which is no 'x'. What is left gives lines such as "x = 1if y else z".
		for (const char* f : followers)
			// Not what reads as another number: 0or (an octal 0o), 0x1fand (0x1fa).
			if (!(n.text[strlen(n.text) - 1] == '0' && f[0] == 'o') && !(n.text[1] == 'x' && f[0] == 'a'))
				numbers_text += std::string("x = ") + n.text + f + "\n";
		if (n.attribute)
			numbers_text += std::string("x = ") + n.text + ".real\n";
	}
	texts.push_back({"numbers then names", numbers_text});

	// Several of these begin like an expression on a variable called match: (x) like a call, [x]
	// like an index, -x like a difference. Only the colon and the block after them make it a
	// statement; `plain` below has such forms without them.
	const char* subjects[] = {"x", "x.y", "(x)", "(x, y)", "[x]", "-x", "x, y", "*x, y", "{1: 2}",
		"x if y else z", "not x", "lambda: 1", "f(x)", "x[0]", "'s'", "1", "None", "(x := 1)",
		"{x}", "~x"};
	for (const char* s : subjects)
		texts.push_back({std::string("match ") + s, std::string("match ") + s + ":\n    case _:\n        pass\n"});
	// The last pattern runs over three lines, so the case is still open at two line ends.
	const char* patterns[] = {"_", "x", "1", "-1", "(1 | 2)", "[1, *_]", "{'k': _, **rest}",
		"Point(x=_)", "str()", "'s'", "None", "x if x > 1", "_ as y", "[_, (_, _)] | _",
		"C(_=1)", "a.b", "(\n        _\n    )"};
	for (const char* p : patterns)
		texts.push_back({std::string("case ") + p, std::string("match v:\n    case ") + p + ":\n        pass\n"});
	// Here match, case and type are ordinary names, some of them right at the start of a line or
	// after a colon or semicolon, where a statement could begin too.
	const char* plain[] = {"match = 1", "match.x = 1", "match[0] = 1", "match(1)", "match[x]: int = 1",
		"match: int = 1", "match, y = 1, 2", "match -= 1", "match * x", "match - x", "match[x]",
		"match (x)", "case = 1", "case(1)", "case[0] = 1", "case.x", "print(match, case, _)",
		"x = [\n    match,\n    case]", "type = 1", "type(x)", "type.x", "x = type", "type[int]",
		"_ = match\ncase = _", "if x: match = 1", "x = 1; match(x)"};
	for (const char* p : plain)
		texts.push_back({p, std::string(p) + "\n"});

	std::string nested = "x";
	std::string triple = "x";
	std::string formats = "x";
	for (int depth = 1; depth <= 4; depth++) {
		// Each round wraps the last one: depth 2 is f"{f"{x}"}". The inner string uses the outer
		// one's quotes, which Python reads only from 3.12 on. The triple form adds line feeds
		// inside the braces, the third a nested field in the format specifier.
		nested = "f\"{" + nested + "}\"";
		triple = "f\"\"\"{\n" + triple + "\n}\"\"\"";
		formats = "f'{" + formats + ":>{w}}'";
		texts.push_back({"nested " + std::to_string(depth), "s = " + nested + "\n"});
		texts.push_back({"nested triple " + std::to_string(depth), "s = " + triple + "\nx = 1\n"});
		texts.push_back({"nested format specifiers " + std::to_string(depth), "s = " + formats + "\n"});
	}
	// The type statement came with Python 3.12. The last one uses two other soft keywords as plain
	// names inside it.
	const char* typed[] = {"type X = int", "type X[T] = list[T]", "type X[T: int, *Ts, **P] = T",
		"if x: type X = int", "x = 1; type X = int", "class A: type X = int", "type match = case"};
	std::vector<std::pair<std::string, std::string>> texts_312;
	for (const char* t : typed)
		texts_312.push_back({t, std::string(t) + "\n"});
	// The start of the name decides where a text goes: those beginning with "nested" are copied to
	// the 3.12 list here and then erased from the other, in that order.
	for (auto& t : texts)
		if (t.first.compare(0, 6, "nested") == 0)
			texts_312.push_back(t);
	texts.erase(std::remove_if(texts.begin(), texts.end(),
		[](const auto& t) { return t.first.compare(0, 6, "nested") == 0; }), texts.end());
	CheckTexts(texts, 311);
	CheckTexts(texts_312, 312);
}

// A sample of the standard library, the same files in every version that has them, and
// some of them with CR LF line ends, lone CRs and a byte-order mark.
const char* const kSample[] = {
	"_pydecimal.py", "typing.py", "dataclasses.py", "argparse.py", "tokenize.py", "inspect.py",
	"ast.py", "enum.py", "functools.py", "re/_parser.py", "string.py", "textwrap.py",
	"json/decoder.py", "email/_header_value_parser.py", "test/test_patma.py",
	"test/test_fstring.py", "test/test_grammar.py", "test/test_string_literals.py",
	"test/test_type_aliases.py", "test/test_type_params.py", "test/test_unicode_identifiers.py",
	"pydoc_data/topics.py",
};
// Each of these gives up to three more texts through Variants, on top of its own run as a sample
// file.
const char* const kVariantSample[] = {"textwrap.py", "test/test_patma.py", "test/test_fstring.py"};

void CheckFiles(const Python& python, const std::vector<std::string>& paths, Tally* tally,
	const std::vector<std::pair<std::string, std::string>>& extra = {})
{
	Files files;
	std::map<std::string, std::string> names;
	// Keeps the readable name of a text that only has a temporary path, for the reports.
	for (const auto& [name, text] : extra)
		names[files.Add(text)] = name;
	std::vector<std::string> all = paths;
	all.insert(all.end(), files.Paths().begin(), files.Paths().end());
	std::map<std::string, Verdict> verdicts = Classify(python, all);
	for (const std::string& path : all) {
		// Unlike CheckTexts this does not fail on a file Python cannot read. It lists the file
		// with the reason and leaves it to the caller whether that matters.
		const Verdict& verdict = verdicts[path];
		std::string name = names.count(path) ? names[path] : path;
		if (verdict.status != "OK") {
			tally->skipped.push_back(name + " (" + (verdict.status.empty() ? "no answer" : verdict.status) + ")");
			continue;
		}
		Compare(name, ReadFile(path), verdict.classes, tally);
	}
}

TEST(Tokenize, StandardLibrarySampleAgreesWithPython)
{
	ASSERT_FALSE(Pythons().empty()) << "no Python 3.11 or later found";
	for (const Python& python : Pythons()) {
		std::vector<std::string> paths;
		struct stat st;
		for (const char* file : kSample) {
			std::string path = python.stdlib + "/" + file;
			// A version without this file just goes on without it; the count checked at the end
			// sees to it that enough were left.
			if (stat(path.c_str(), &st) == 0)
				paths.push_back(path);
		}
		std::vector<std::pair<std::string, std::string>> texts;
		for (const char* file : kVariantSample) {
			std::string path = python.stdlib + "/" + file;
			if (stat(path.c_str(), &st) == 0)
				texts.push_back({path, ReadFile(path)});
		}
		Tally tally;
		CheckFiles(python, paths, &tally, Variants(texts));
		// Variants count here as well. Without this floor a library folder lacking the files would
		// pass with nothing compared.
		EXPECT_GE(tally.files, 15) << Name(python);
		// The message is put together only if the check fails, and then skipped has a first
		// element.
		EXPECT_TRUE(tally.skipped.empty()) << Name(python) << " did not read " << tally.skipped[0];
		EXPECT_EQ(tally.unknown, 0) << Name(python) << ":\n" << tally.report;
		printf("Python %s, %ld sample files:\n%s", Name(python).c_str(), tally.files, Table(tally).c_str());
	}
}

void ListPython(const std::string& dir, std::vector<std::string>* out)
{
	DIR* d = opendir(dir.c_str());
	// A folder that cannot be opened adds nothing, and the walk goes on with the others.
	if (d == nullptr)
		return;
	while (dirent* e = readdir(d)) {
		std::string name = e->d_name;
		// The two dot entries would send the recursion round for ever; the others hold installed
		// packages and compiled files, not the library's source.
		if (name == "." || name == ".." || name == "site-packages" || name == "__pycache__" || name == "dist-packages")
			continue;
		std::string path = dir + "/" + name;
		struct stat st;
		// lstat does not follow links, so a symbolic link counts as neither folder nor file.
		// Nothing is visited twice and no link can make a loop.
		if (lstat(path.c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode))
			ListPython(path, out);
		else if (S_ISREG(st.st_mode) && name.size() > 3 && name.compare(name.size() - 3, 3, ".py") == 0)
			out->push_back(path);
	}
	closedir(d);
}

TEST(Tokenize, WholeStandardLibrary)
{
	const char* full = getenv("SCRIVLET_LEXER_FULL");
	// Only the exact value 1 turns it on; anything else skips the test.
	if (full == nullptr || strcmp(full, "1") != 0)
		GTEST_SKIP() << "SCRIVLET_LEXER_FULL=1 runs it";
	for (const Python& python : Pythons()) {
		std::vector<std::string> paths;
		ListPython(python.stdlib, &paths);
		// readdir gives names in no set order; sorted, two runs report in the same order.
		std::sort(paths.begin(), paths.end());
		Tally tally;
		CheckFiles(python, paths, &tally);
		printf("Python %s (%s), %s:\n%s", Name(python).c_str(), python.path.c_str(), python.stdlib.c_str(),
			Table(tally).c_str());
		for (const std::string& s : tally.skipped)
			printf("  not read: %s\n", s.c_str());
		EXPECT_EQ(tally.unknown, 0) << Name(python) << ": " << tally.unknown << " lines differ\n" << tally.report;
	}
}

// The lexer's builtins are what Python's builtins module holds, in every version
// from 3.11 found here; names of versions not found here are listed.
TEST(Tokenize, BuiltinsAreThoseOfPython)
{
	std::vector<std::string_view> names = python_colour::BuiltinNames();
	std::set<std::string> lexer(names.begin(), names.end());
	// Checked on the list as returned, since the set built from it sorts by itself and would hide
	// a wrong order.
	EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
	std::set<std::string> python;
	std::set<int> versions;
	ASSERT_FALSE(Pythons().empty());
	for (const Python& p : Pythons()) {
		// True, False and None are in builtins but are keywords, so they are filtered out, as are
		// names with a leading underscore.
		std::string out = Output(Quote(p.path) +
			" -I -c 'import builtins, keyword; print(\" \".join(n for n in dir(builtins)"
			" if not n.startswith(\"_\") and not keyword.iskeyword(n)))'");
		std::istringstream words(out);
		std::string word;
		std::set<std::string> mine;
		while (words >> word) {
			python.insert(word);
			mine.insert(word);
		}
		// An interpreter that failed to answer would leave the set empty, and the loop below would
		// pass without checking a name.
		EXPECT_GT(mine.size(), 100u) << Name(p);
		for (const std::string& n : mine)
			EXPECT_TRUE(lexer.count(n)) << n << " is a builtin of " << Name(p);
		versions.insert(p.version);
	}
	// Names of the versions not here.
	const std::pair<const char*, int> newer[] = {{"PythonFinalizationError", 313}};
	// The underscore filter left this name out of every answer, so it is put in by hand for the
	// check from the lexer's side.
	python.insert("__import__");
	// Only for a version that was not asked: if 3.13 is here, its own answer has to hold the name.
	for (const auto& [n, version] : newer)
		if (!versions.count(version))
			python.insert(n);
	// The other direction: a name the lexer lists must come from at least one Python, not from
	// all, as builtins differ between versions.
	for (const std::string& n : lexer)
		EXPECT_TRUE(python.count(n)) << n << " is no builtin of any Python here";
}

}  // namespace
