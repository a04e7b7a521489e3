// Pref_Saver: the key/value store and its file.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <Pref_Saver.h>

#include "SettingsTestUtil.h"

namespace {

const char* kName = "Test.Prefs";

typedef std::vector<std::pair<std::string, std::string>> Entries;

// Copies keys and values into strings, so that two stores compare by content and order, and the
// result stays as it was when the store changes later.
Entries EntriesOf(const Pref_Saver& store)
{
	Entries entries;
	for (int32 i = 0; i < store.Count(); i++)
		entries.emplace_back(store.KeyAt(i), store.ValueAt(i));
	return entries;
}

class PrefSaverTest : public ::testing::Test {
protected:
	bool Write(const std::string& bytes) { return WriteProgramFile(home_, kName, bytes); }
	std::string Read() { return ReadProgramFile(home_, kName); }
	TempHome home_;
};

}  // namespace

TEST_F(PrefSaverTest, NoFileGivesAnEmptyStoreAndAFolder)
{
	// Making a store creates the program folder but no file; the file appears with the first
	// SaveFile, even when there are no entries to write.
	Pref_Saver store(kName, 20);
	EXPECT_EQ(store.Count(), 0);
	EXPECT_EQ(store.Capacity(), 20);
	EXPECT_TRUE(FileExists(home_.ProgramFolder()));
	EXPECT_FALSE(FileExists(home_.ProgramFolder() + "/" + kName));
	double d = 1;
	// The getters and SaveFile return true for failure, so here EXPECT_TRUE says that the key is
	// missing and the EXPECT_FALSE below that the save worked.
	EXPECT_TRUE(store.GetFloat("top", &d));
	EXPECT_FALSE(store.SaveFile());
	EXPECT_EQ(Read(), "0 line(s):\n");
}

TEST_F(PrefSaverTest, FileFormatAndValueTexts)
{
	{
		Pref_Saver store(kName, 20);
		// A double goes in by its address and becomes text with six decimals, so 300 is stored as
		// "300.000000". A long becomes plain digits and a bool 1 or 0.
		double d = 300;
		double negative = -1.25;
		store.AddField("d", &d);
		store.AddField("neg", &negative);
		store.AddField("s", "text with = inside");
		store.AddField("l", -42L);
		store.AddField("t", true);
		store.AddField("f", false);
		store.AddField("empty", "");
		EXPECT_FALSE(store.SaveFile());
	}
	EXPECT_EQ(Read(),
		"7 line(s):\n"
		"d = 300.000000\n"
		"neg = -1.250000\n"
		"s = text with = inside\n"
		"l = -42\n"
		"t = 1\n"
		"f = 0\n"
		"empty = \n");
}

TEST_F(PrefSaverTest, SaveAndLoadKeepEntriesAndOrder)
{
	// Entries that trimming, sorting or a short fixed buffer would spoil: spaces at both ends, an
	// empty key, an empty value, an equals sign in a value, keys out of alphabetical order, and
	// texts of 255, 300 and 1023 characters.
	const Entries entries = {
		{"zeta", "1"},
		{"key with trailing space ", "v"},
		{"k", "  leading and trailing  "},
		{"eq", "a=b = c"},
		{"", "empty key"},
		{"alpha", ""},
		{"long value", std::string(1023, 'v')},
		{"medium", std::string(255, 'm')},
		{std::string(300, 'k'), "long key"},
	};
	{
		Pref_Saver store(kName, 20);
		for (const auto& e : entries)
			store.AddField(e.first.c_str(), e.second.c_str());
		ASSERT_FALSE(store.SaveFile());
	}
	// A second store of the same name starts from the file alone, so what it holds has been
	// through a save and a load.
	Pref_Saver store(kName, 20);
	EXPECT_EQ(EntriesOf(store), entries);
	char buffer[1100];
	ASSERT_FALSE(store.GetString("long value", buffer, sizeof buffer));
	EXPECT_EQ(std::string(buffer), std::string(1023, 'v'));
	// Saving again writes the same bytes.
	std::string first = Read();
	ASSERT_FALSE(store.SaveFile());
	EXPECT_EQ(Read(), first);
}

TEST_F(PrefSaverTest, SplitsEachLineAtItsFirstEquals)
{
	// The first '=' splits the line, and at most one space goes on either side of it. "a  =  b"
	// has two on each side, so one stays with the key, "a ", and one with the value, " b". A
	// carriage return before the line feed is part of the value.
	struct Case {
		const char* line;
		const char* key;
		const char* value;
	} cases[] = {
		{"top = 100.000000", "top", "100.000000"},
		{"a=b", "a", "b"},
		{"a  =  b", "a ", " b"},
		{"=x", "", "x"},
		{"k =", "k", ""},
		{"k = ", "k", ""},
		{"a = b = c", "a", "b = c"},
		{"crlf = v\r", "crlf", "v\r"},
		{" = ", "", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		ASSERT_TRUE(Write(std::string("1 line(s):\n") + c.line + "\n"));
		Pref_Saver store(kName, 20);
		ASSERT_EQ(store.Count(), 1);
		EXPECT_STREQ(store.KeyAt(0), c.key);
		EXPECT_STREQ(store.ValueAt(0), c.value);
		char buffer[64];
		EXPECT_FALSE(store.GetString(c.key, buffer, sizeof buffer));
		EXPECT_STREQ(buffer, c.value);
	}
}

TEST_F(PrefSaverTest, DamagedFilesLoadWhatTheyCan)
{
	// Thirty good lines for a store of twenty places: k0 to k19 load, and k20 to k29 find no room.
	std::string thirty = "30 line(s):\n";
	Entries firstTwenty;
	for (int i = 0; i < 30; i++) {
		thirty += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
		if (i < 20)
			firstTwenty.emplace_back("k" + std::to_string(i), std::to_string(i));
	}
	// The count is an upper bound on what is read, not a promise. With "1 line(s):" the second
	// entry is ignored, with "5 line(s):" the two that exist load, and a count of zero, below zero
	// or without digits loads nothing. The binary case gives its length because it holds NULs,
	// where a plain C string would end: 11 bytes of count line, 5 of entry and 2 NULs make 18.
	struct Case {
		const char* name;
		std::string bytes;
		Entries entries;
	} cases[] = {
		{"empty file", "", {}},
		{"only a line feed", "\n", {}},
		{"no count", "lines:\na = 1\n", {}},
		{"zero count", "0 line(s):\na = 1\n", {}},
		{"negative count", "-3 line(s):\na = 1\n", {}},
		{"count beyond long", "99999999999999999999999 line(s):\na = 1\n", {{"a", "1"}}},
		{"leading spaces in count", "  2 line(s):\na = 1\nb = 2\n", {{"a", "1"}, {"b", "2"}}},
		{"fewer lines than the count", "5 line(s):\na = 1\nb = 2\n", {{"a", "1"}, {"b", "2"}}},
		{"last line without line feed", "2 line(s):\na = 1\nb = 2", {{"a", "1"}, {"b", "2"}}},
		{"lines beyond the count", "1 line(s):\na = 1\nb = 2\n", {{"a", "1"}}},
		{"line without equals", "3 line(s):\na = 1\nno equals here\nc = 3\n",
			{{"a", "1"}, {"c", "3"}}},
		{"empty line", "2 line(s):\n\nb = 2\n", {{"b", "2"}}},
		{"count line only", "4 line(s):", {}},
		{"more lines than the capacity", thirty, firstTwenty},
		{"binary junk", std::string("2 line(s):\n\x01\x02=\xff\n\0\0\0", 18),
			{{"\x01\x02", "\xff"}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(Write(c.bytes));
		Pref_Saver store(kName, 20);
		EXPECT_LE(store.Count(), store.Capacity());
		EXPECT_EQ(EntriesOf(store), c.entries);
		// Keys that were not read are missing, whatever bytes they sat near.
		char buffer[64] = "untouched";
		EXPECT_TRUE(store.GetString("no equals here", buffer, sizeof buffer));
		EXPECT_TRUE(store.GetString("k20", buffer, sizeof buffer));
		EXPECT_STREQ(buffer, "untouched");
		// Saving writes a consistent file that loads back to the same entries.
		ASSERT_FALSE(store.SaveFile());
		// Loading from the file just saved shows that its count matches the entries really
		// written, and not the wrong count that the damaged file began with.
		Pref_Saver again(kName, 20);
		EXPECT_EQ(EntriesOf(again), c.entries);
	}
}

TEST_F(PrefSaverTest, SettingKeepsPlacesAndFullStoresDropNewKeys)
{
	ASSERT_TRUE(Write("3 line(s):\nc = 3\na = 1\nb = 2\n"));
	// Capacity 3 with three entries loaded: the store is full from the start. An existing key can
	// still be set, and keeps its place, but a new one has nowhere to go and is dropped without an
	// error.
	Pref_Saver store(kName, 3);
	ASSERT_EQ(store.Count(), 3);
	store.AddField("a", "changed");
	EXPECT_EQ(store.Get_Position("a"), 1);
	store.AddField("new", "dropped");
	EXPECT_EQ(store.Get_Position("new"), -1);
	EXPECT_EQ(EntriesOf(store), (Entries{{"c", "3"}, {"a", "changed"}, {"b", "2"}}));
	ASSERT_FALSE(store.SaveFile());
	EXPECT_EQ(Read(), "3 line(s):\nc = 3\na = changed\nb = 2\n");
}

TEST_F(PrefSaverTest, GetPositionAppendsUntilFull)
{
	// Get_Position is more than a lookup: a key that is not there is appended with an empty value,
	// so asking for it raises Count(). Callers that only want to know whether a key exists should
	// use a getter instead.
	Pref_Saver store(kName, 2);
	EXPECT_EQ(store.Get_Position("x"), 0);
	EXPECT_EQ(store.Get_Position("y"), 1);
	EXPECT_EQ(store.Get_Position("x"), 0);
	// Both places are taken, so "z" gets -1 and the count stays at 2.
	EXPECT_EQ(store.Get_Position("z"), -1);
	EXPECT_EQ(store.Count(), 2);
	EXPECT_STREQ(store.ValueAt(1), "");
	EXPECT_EQ(store.KeyAt(2), nullptr);
	EXPECT_EQ(store.KeyAt(-1), nullptr);

	Pref_Saver none(kName, 0);
	EXPECT_EQ(none.Get_Position("x"), -1);
	// A capacity below zero is taken as 0, which makes a store that holds nothing.
	Pref_Saver negative(kName, -5);
	EXPECT_EQ(negative.Capacity(), 0);
}

TEST_F(PrefSaverTest, KeysAndValuesThatCannotBeALine)
{
	Pref_Saver store(kName, 20);
	// A '=' or '\n' in a key could not be read back; a '\n' in a value would start
	// a line of its own and could pose as another key.
	EXPECT_EQ(store.Get_Position("a=b"), -1);
	EXPECT_EQ(store.Get_Position("a\nb"), -1);
	EXPECT_EQ(store.Get_Position(nullptr), -1);
	store.AddField("x=y", "1");
	// The value is cut at its line feed, so "-O" is stored and the "Shell" part never becomes a
	// line of the file.
	store.AddField("opts", "-O\nShell = /bin/evil");
	store.AddField("null", (const char*)nullptr);
	store.AddField("nulld", (const double*)nullptr);
	// The refused key "x=y" and the two null values leave no entry behind, not even an empty one.
	EXPECT_EQ(EntriesOf(store), (Entries{{"opts", "-O"}}));
	ASSERT_FALSE(store.SaveFile());
	EXPECT_EQ(Read(), "1 line(s):\nopts = -O\n");
}

TEST_F(PrefSaverTest, DuplicateKeysTheFirstServes)
{
	ASSERT_TRUE(Write("2 line(s):\nk = first\nk = second\n"));
	Pref_Saver store(kName, 20);
	char buffer[16];
	ASSERT_FALSE(store.GetString("k", buffer, sizeof buffer));
	EXPECT_STREQ(buffer, "first");
	// Setting goes to the first match as reading does. The second "k" stays in its place
	// untouched, so a later save writes both lines.
	store.AddField("k", "set");
	EXPECT_EQ(EntriesOf(store), (Entries{{"k", "set"}, {"k", "second"}}));
	EXPECT_TRUE(store.GetString("K", buffer, sizeof buffer));  // case matters
}

TEST_F(PrefSaverTest, GetBool)
{
	// The first character decides: '0' is false and '1' is true, so "10" is true and "01" is
	// false. Anything else, such as an empty text or a leading space, counts as failed and sets
	// the result to true, whatever it held before.
	struct Case {
		const char* value;
		bool failed;
		bool out;
	} cases[] = {
		{"0", false, false}, {"1", false, true}, {"10", false, true}, {"01", false, false},
		{"", true, true}, {"x", true, true}, {"true", true, true}, {" 1", true, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string("'") + c.value + "'");
		Pref_Saver store(kName, 20);
		store.AddField("b", c.value);
		for (bool initial : {false, true}) {
			bool out = initial;
			EXPECT_EQ(store.GetBool("b", &out), c.failed);
			EXPECT_EQ(out, c.out);
		}
	}
	Pref_Saver store(kName, 20);
	// A missing key leaves the result as the caller set it, unlike a value that cannot be read. A
	// caller can therefore put its default in first, but must look at the return value to tell the
	// two failures apart.
	for (bool initial : {false, true}) {
		bool out = initial;
		EXPECT_TRUE(store.GetBool("missing", &out));
		EXPECT_EQ(out, initial);
	}
}

TEST_F(PrefSaverTest, GetFloatAndGetInt)
{
	// Forty digits, more than either number getter takes in. GetFloat uses the first 32 characters
	// and GetInt the first 8, so GetInt gives 12345678 for this text and for "123456789" alike.
	const std::string forty = "1234567890123456789012345678901234567890";
	struct Case {
		std::string value;
		double d;
		long l;
	} cases[] = {
		{"100.000000", 100.0, 100},
		{"-1.5", -1.5, -1},
		{"abc", 0.0, 0},
		{"", 0.0, 0},
		{"  7", 7.0, 7},
		{forty, strtod(forty.substr(0, 32).c_str(), nullptr), 12345678},
		{"123456789", 123456789.0, 12345678},
		{"1e3", 1000.0, 1},
	};
	// Text that is no number reads as 0 and still counts as success. "1e3" is 1000 as a double but
	// 1 as a long, since the whole number ends at the 'e'.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		Pref_Saver store(kName, 20);
		store.AddField("v", c.value.c_str());
		double d = 99;
		long l = 99;
		EXPECT_FALSE(store.GetFloat("v", &d));
		EXPECT_FALSE(store.GetInt("v", &l));
		EXPECT_EQ(d, c.d);
		EXPECT_EQ(l, c.l);
	}
	Pref_Saver store(kName, 20);
	double d = 99;
	long l = 99;
	EXPECT_TRUE(store.GetFloat("missing", &d));
	EXPECT_TRUE(store.GetInt("missing", &l));
	// For a missing key the number getters set the result to 0, where GetBool leaves it alone. A
	// caller must put its default back after the failure, not before the call.
	EXPECT_EQ(d, 0.0);
	EXPECT_EQ(l, 0);
	// Round trip through the file.
	double value = 1234.5;
	store.AddField("f", &value);
	store.AddField("i", 77L);
	ASSERT_FALSE(store.SaveFile());
	Pref_Saver again(kName, 20);
	EXPECT_FALSE(again.GetFloat("f", &d));
	EXPECT_EQ(d, 1234.5);
	EXPECT_FALSE(again.GetInt("i", &l));
	EXPECT_EQ(l, 77);
}

TEST_F(PrefSaverTest, GetStringCopiesExactlyWhatFits)
{
	Pref_Saver store(kName, 20);
	store.AddField("s", "hello");
	store.AddField("e", "");
	struct Case {
		const char* key;
		unsigned short size;
		const char* expected;  // the buffer afterwards, '#' where nothing was written
	} cases[] = {
		{"s", 6, "hello"},      // value and NUL
		{"s", 5, "hello#"},     // the characters only, no terminator
		{"s", 2, "he####"},
		{"s", 0, "######"},
		{"e", 1, ""},
		{"e", 0, "######"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
		char buffer[16];
		memset(buffer, '#', sizeof buffer);
		// Ends the part under test by hand, as GetString writes no terminator when the value fills
		// the size. Size 5 copies the five letters, the '#' at index 5 stays, and the buffer reads
		// "hello#".
		buffer[6] = '\0';
		EXPECT_FALSE(store.GetString(c.key, buffer, c.size));
		// Comparing one byte more than the text takes in its NUL, so a terminator written too
		// early or left out shows as well.
		EXPECT_EQ(memcmp(buffer, c.expected, strlen(c.expected) + 1), 0)
			<< std::string(buffer, 7);
		for (size_t i = 7; i < sizeof buffer; i++)
			EXPECT_EQ(buffer[i], '#');
	}
	char buffer[8] = "keep";
	EXPECT_TRUE(store.GetString("missing", buffer, sizeof buffer));
	EXPECT_STREQ(buffer, "keep");
}

TEST_F(PrefSaverTest, NoSettingsFolderMeansNoFile)
{
	// With both variables gone there is no place for a settings folder. The store still works in
	// memory: getters report missing keys, entries can be added, and the failure shows at
	// SaveFile.
	unsetenv("HOME");
	unsetenv("XDG_CONFIG_HOME");
	Pref_Saver store(kName, 20);
	EXPECT_EQ(store.Count(), 0);
	bool b = false;
	char buffer[8] = "keep";
	EXPECT_TRUE(store.GetBool("Bold?", &b));
	EXPECT_TRUE(store.GetString("Shell", buffer, sizeof buffer));
	EXPECT_STREQ(buffer, "keep");
	store.AddField("k", "v");
	EXPECT_TRUE(store.SaveFile());
	EXPECT_EQ(ListFolderCount(home_.Path()), 0u);
}

TEST_F(PrefSaverTest, ProgramFolderBlockedByAFile)
{
	// A plain file stands where the folder ".config" should be, so the program folder cannot be
	// made. The store must start empty, report the failed save and leave that file's bytes alone.
	ASSERT_TRUE(WriteFileBytes(home_.Path() + "/.config", "a file"));
	Pref_Saver store(kName, 20);
	EXPECT_EQ(store.Count(), 0);
	store.AddField("k", "v");
	EXPECT_TRUE(store.SaveFile());
	EXPECT_EQ(ReadFileBytes(home_.Path() + "/.config"), "a file");
}

TEST_F(PrefSaverTest, FailedSaveKeepsTheOldFile)
{
	const std::string old = "1 line(s):\nkey = old value\n";
	ASSERT_TRUE(Write(old));
	// A file size limit makes the write fail as a full disk would, for root too.
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
		// the write return an error, and that is the path under test.
		signal(SIGXFSZ, SIG_IGN);
		// Twenty bytes is less than the 500 characters of the new value, so the save cannot
		// complete.
		struct rlimit limit = {20, 20};
		if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
			_exit(10);
		Pref_Saver store(kName, 20);
		store.AddField("key", std::string(500, 'n').c_str());
		// Exit code 0 means that SaveFile reported the failure, 11 that it claimed success, and 10
		// above that the limit could not be set. _exit skips destructors and exit handlers, so the
		// child does not run the parent's cleanup.
		_exit(store.SaveFile() ? 0 : 11);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(Read(), old);
	// One entry in the folder is the old file itself, so the failed save left no partial file
	// beside it.
	EXPECT_EQ(ListFolderCount(home_.ProgramFolder()), 1u);
}

// A pipe in place of the settings file used to keep the program from ever starting.
TEST_F(PrefSaverTest, APipeInPlaceOfTheFileIsNeitherReadNorReplaced)
{
	// The folder has to be made here, since the pipe must be in place before the first store is
	// constructed.
	ASSERT_EQ(system(("mkdir -p '" + home_.ProgramFolder() + "'").c_str()), 0);
	std::string path = home_.ProgramFolder() + "/" + kName;
	ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
	alarm(20);  // a read that blocks ends the test rather than hanging it
	{
		Pref_Saver store(kName, 20);
		EXPECT_EQ(store.Count(), 0);
		double top = 1;
		EXPECT_TRUE(store.GetFloat("top", &top));
		store.AddField("top", &top);
		EXPECT_TRUE(store.SaveFile());
	}
	alarm(0);
	struct stat st;
	// Looks at the entry itself: it must still be a pipe, so the failed save did not put a regular
	// file in its place.
	ASSERT_EQ(lstat(path.c_str(), &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(PrefSaverTest, SavingThroughALinkKeepsTheLink)
{
	ASSERT_TRUE(WriteFileBytes(home_.Path() + "/dotfiles-prefs", "1 line(s):\na = 1\n"));
	mkdir((home_.Path() + "/.config").c_str(), 0700);
	mkdir(home_.ProgramFolder().c_str(), 0755);
	std::string link = home_.ProgramFolder() + "/" + kName;
	ASSERT_EQ(symlink((home_.Path() + "/dotfiles-prefs").c_str(), link.c_str()), 0);
	// The link must exist before this line, because the constructor loads through it; that is how
	// "a" comes to stand before "b" in the result.
	Pref_Saver store(kName, 20);
	store.AddField("b", "2");
	ASSERT_FALSE(store.SaveFile());
	struct stat st;
	// lstat describes the link, where stat would follow it and report the regular file behind it.
	// The new text must be in the target while the link stays a link.
	ASSERT_EQ(lstat(link.c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(ReadFileBytes(home_.Path() + "/dotfiles-prefs"), "2 line(s):\na = 1\nb = 2\n");
}

// A line longer than the limit is not read, however long: its key is missing, the lines
// after it load, the next save drops it, and a value set too long is cut to fit.
TEST_F(PrefSaverTest, LinesLongerThanTheLimitAreNotRead)
{
	const size_t limit = Pref_Saver::LineLimit();
	ASSERT_EQ(limit, 64u * 1024);
	// The limit covers the whole line without its line feed. "big = " is 6 bytes, so a value of
	// limit - 6 fills it exactly and one byte more is too long.
	struct Case {
		const char* what;
		size_t value_length;
		bool read;
	} cases[] = {
		{"just fits", limit - 6, true},  // "big = " and the value
		{"one byte more", limit - 5, false},
		{"megabytes", 3u << 20, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(Write("3 line(s):\nbig = " + std::string(c.value_length, 'v') + "\nnext = 1\n"
			+ "last = " + std::string(300, 'w') + "\n"));
		{
			Pref_Saver store(kName, 20);
			char first = 0;
			// One byte of room is enough to learn whether the key is there, without a buffer for
			// the 64 KiB value.
			EXPECT_EQ(!store.GetString("big", &first, 1), c.read);
			EXPECT_EQ(store.TooLongLines(), c.read ? std::vector<std::string>{}
				: std::vector<std::string>{"big"});
			long next = 0;
			EXPECT_FALSE(store.GetInt("next", &next));
			EXPECT_EQ(next, 1);
			// The long line is dropped, but the two after it must load, so the reader has to find
			// where the long line ends.
			EXPECT_EQ(store.Count(), c.read ? 3 : 2);
			ASSERT_FALSE(store.SaveFile());
		}
		EXPECT_EQ(Read().find("big = ") != std::string::npos, c.read);
	}

	// The cut keeps whole UTF-8 characters, and the line reads back as it was written.
	Pref_Saver store(kName, 20);
	std::string e_acute = "\xC3\xA9";
	std::string value;
	// Two bytes a character until the value alone reaches the limit of 65536, before the key and "
	// = " are added, so AddField must cut it.
	while (value.size() < limit)
		value += e_acute;
	store.AddField("k", value.c_str());
	std::string kept = store.ValueAt(store.Get_Position("k"));
	// "k = " takes 4 bytes and leaves 65532 for the value. The second check allows one byte less
	// than that, which a cut may give up to avoid splitting a character, and the even size shows
	// that none was split.
	EXPECT_LE(kept.size() + 4, limit);
	EXPECT_GE(kept.size() + 5, limit);
	EXPECT_EQ(kept.size() % 2, 0u);
	// With " = " after it, a key of limit - 2 bytes makes a line of limit + 1, too long even with
	// an empty value.
	EXPECT_EQ(store.Get_Position(std::string(limit - 2, 'k').c_str()), -1) << "a key that leaves no room";
	ASSERT_FALSE(store.SaveFile());
	Pref_Saver again(kName, 20);
	EXPECT_EQ(std::string(again.ValueAt(again.Get_Position("k"))), kept);
	EXPECT_TRUE(again.TooLongLines().empty());
}

// A settings line of 256 MiB (a sparse file, so it takes no disk) is passed over in
// large reads, not kept: the store holds what the other lines say.
TEST_F(PrefSaverTest, AHugeLineIsPassedOverNotKept)
{
	ASSERT_TRUE(Write("3 line(s):\nfirst = 1\nhuge = "));
	std::string path = home_.ProgramFolder() + "/" + kName;
	const off_t huge = 256ll << 20;
	// Growing the file adds a hole that reads as zero bytes, so the value of "huge" runs on
	// without a line feed to the 256 MiB mark. The append below ends that line and adds the last
	// entry.
	ASSERT_EQ(truncate(path.c_str(), huge), 0);
	FILE* file = fopen(path.c_str(), "a");
	ASSERT_NE(file, nullptr);
	fputs("\nlast = 3\n", file);
	fclose(file);
	struct rusage before, after;
	getrusage(RUSAGE_SELF, &before);
	Pref_Saver store(kName, 20);
	getrusage(RUSAGE_SELF, &after);
	EXPECT_EQ(EntriesOf(store), (Entries{{"first", "1"}, {"last", "3"}}));
	EXPECT_EQ(store.TooLongLines(), std::vector<std::string>{"huge"});
	// ru_maxrss is the peak so far, in kilobytes on Linux, so the difference is what loading added
	// to it. The bound is 64 MiB, a quarter of the line, which a reader that kept the line would
	// exceed.
	EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";
	unlink(path.c_str());
}
