// The arguments of a run in the window: split as a shell splits words, quotes kept, with
// bash itself as the oracle for what its quoting means.
#include <RunArguments.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

struct SplitCase {
	const char* text;
	Words words;
};

TEST(RunArgumentsTest, SplitsWordsAndKeepsQuotedText)
{
	const SplitCase cases[] = {
		{"", {}},
		{"   \t\n ", {}},
		{"one", {"one"}},
		{"  one   two\tthree\nfour ", {"one", "two", "three", "four"}},
		{"'two words'", {"two words"}},
		{"\"two words\"", {"two words"}},
		{"''", {""}},
		{"a '' b", {"a", "", "b"}},
		{"\"\"", {""}},
		{"it\\'s", {"it's"}},
		{"\"it's\"", {"it's"}},
		{"'say \"hi\"'", {"say \"hi\""}},
		{"\"say \\\"hi\\\"\"", {"say \"hi\""}},
		{"a\\ b", {"a b"}},
		{"\"back\\\\slash\"", {"back\\slash"}},
		{"\"keep \\n and \\t\"", {"keep \\n and \\t"}},
		{"'\\'", {"\\"}},
		{"\"\\$HOME \\`x\\`\"", {"$HOME `x`"}},
		{"$HOME ~ *.py `date` $(date)", {"$HOME", "~", "*.py", "`date`", "$(date)"}},
		{"a;b|c&d>e<f", {"a;b|c&d>e<f"}},
		{"#not-a-comment x", {"#not-a-comment", "x"}},
		{"con\"cat\"'en'ated", {"concatenated"}},
		{"line\\\ncontinued", {"linecontinued"}},
		{"\"line\\\ncontinued\"", {"linecontinued"}},
		{"caf\xC3\xA9 '\xE2\x9C\x93 ok'", {"caf\xC3\xA9", "\xE2\x9C\x93 ok"}},
		{"-n --flag=\"a b\"", {"-n", "--flag=a b"}},
		{"C:\\", {"C:\\"}},
	};
	for (const SplitCase& c : cases) {
		Words words = {"left alone?"};
		std::string error;
		ASSERT_TRUE(RunArguments::Split(c.text, &words, &error)) << c.text << ": " << error;
		EXPECT_EQ(words, c.words) << c.text;
	}
}

struct ErrorCase {
	const char* text;
	const char* error;
};

TEST(RunArgumentsTest, UnbalancedQuotesSayWhereAndChangeNothing)
{
	const ErrorCase cases[] = {
		{"'open", "The single quote at character 1 of the arguments is never closed."},
		{"a b 'c", "The single quote at character 5 of the arguments is never closed."},
		{"\"open", "The double quote at character 1 of the arguments is never closed."},
		{"caf\xC3\xA9 \"x", "The double quote at character 6 of the arguments is never closed."},
		{"\"a\\\"", "The double quote at character 1 of the arguments is never closed."},
		{"'a' \"b' c", "The double quote at character 5 of the arguments is never closed."},
	};
	for (const ErrorCase& c : cases) {
		Words words = {"kept"};
		std::string error;
		EXPECT_FALSE(RunArguments::Split(c.text, &words, &error)) << c.text;
		EXPECT_EQ(error, c.error) << c.text;
		EXPECT_EQ(words, Words{"kept"}) << c.text;
	}
}

// bash's words for `text` with nothing expanded: NUL-separated, or nullopt-like false
// when bash rejects the quoting.
bool BashWords(const std::string& text, Words* words)
{
	char path[] = "/tmp/scrivlet-args-XXXXXX";
	int fd = mkstemp(path);
	if (fd < 0)
		return false;
	FILE* file = fdopen(fd, "w");
	fwrite(text.data(), 1, text.size(), file);
	fclose(file);
	// The words come from eval of the text itself; globbing is off, and the alphabet
	// below holds nothing bash would expand or take for an operator.
	std::string command = std::string("bash -c 'set -f; eval \"set -- $(cat \"$0\")\""
		" 2>/dev/null || exit 3; for w in \"$@\"; do printf \"%s\\0\" \"$w\"; done' ")
		+ path;
	FILE* pipe = popen(command.c_str(), "r");
	std::string out;
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
		out.append(buffer, got);
	int status = pclose(pipe);
	unlink(path);
	if (status != 0)
		return false;
	words->clear();
	size_t start = 0;
	for (size_t i = 0; i < out.size(); i++) {
		if (out[i] == '\0') {
			words->push_back(out.substr(start, i - start));
			start = i + 1;
		}
	}
	return true;
}

TEST(RunArgumentsTest, SplitsAsBashDoesOnRandomQuoting)
{
	// Quotes, backslashes and blanks in every order; letters keep words apart.
	const std::string alphabet = "ab '\"\\\t";
	std::mt19937 random(17);
	int compared = 0;
	for (int round = 0; round < 300; round++) {
		std::string text;
		size_t length = 1 + random() % 12;
		for (size_t i = 0; i < length; i++)
			text += alphabet[random() % alphabet.size()];
		Words ours, theirs;
		std::string error;
		bool we_split = RunArguments::Split(text, &ours, &error);
		bool bash_split = BashWords(text, &theirs);
		ASSERT_EQ(we_split, bash_split) << "[" << text << "] " << error;
		if (we_split) {
			EXPECT_EQ(ours, theirs) << "[" << text << "]";
			compared++;
		}
	}
	EXPECT_GT(compared, 100);
}

}  // namespace
