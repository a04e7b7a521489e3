// Pref_Saver::GetLine, the line reader that script files are read with too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <File.h>
#include <Pref_Saver.h>

#include "SettingsTestUtil.h"

namespace {

const char* kUntouched = "untouched";

struct LineCase {
	const char* name;
	std::string bytes;
	long line;
	const char* expected;  // nullptr: no such line, the buffer stays as it was
};

class GetLineTest : public ::testing::TestWithParam<LineCase> {
protected:
	std::string Path() { return home_.Path() + "/file"; }
	TempHome home_;
};

}  // namespace

TEST_P(GetLineTest, BothForms)
{
	const LineCase& c = GetParam();
	ASSERT_TRUE(WriteFileBytes(Path(), c.bytes));
	BEntry entry(Path().c_str());

	char buffer[128];
	// The fill and the sentinel word make stray writes show: a line "abc" copied without its NUL
	// would read back as "abcouched".
	memset(buffer, '#', sizeof buffer);
	strcpy(buffer, kUntouched);
	Pref_Saver::GetLine(&entry, c.line, buffer, sizeof buffer);
	std::string text = kUntouched;
	bool found = Pref_Saver::GetLine(&entry, c.line, &text);
	if (c.expected == nullptr) {
		EXPECT_STREQ(buffer, kUntouched);
		EXPECT_FALSE(found);
		EXPECT_EQ(text, kUntouched);
	} else {
		EXPECT_STREQ(buffer, c.expected);
		EXPECT_TRUE(found);
		EXPECT_EQ(text, c.expected);
	}
}

INSTANTIATE_TEST_SUITE_P(Files, GetLineTest, ::testing::Values(
	LineCase{"NoLineFeedLine0", "#!/usr/bin/python3 -O", 0, "#!/usr/bin/python3 -O"},
	LineCase{"NoLineFeedLine1", "abc", 1, nullptr},
	LineCase{"EndsWithLineFeed", "abc\n", 0, "abc"},
	LineCase{"AfterTheLastLineFeed", "abc\n", 1, nullptr},
	LineCase{"MiddleLine", "one\ntwo\nthree\n", 1, "two"},
	LineCase{"LastLineWithoutLineFeed", "one\ntwo", 1, "two"},
	LineCase{"CrLfKeepsTheCr", "a\r\nb\r\n", 1, "b\r"},
	LineCase{"EmptyLine", "\n\nx", 1, ""},
	LineCase{"OnlyALineFeed", "\n", 0, ""},
	LineCase{"EmptyFile", "", 0, nullptr},
	LineCase{"NegativeLine", "abc\n", -1, nullptr},
	LineCase{"FarBeyondTheEnd", "a\nb\n", 1000, nullptr}),
	[](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(GetLine, CutsToTheBufferAndNeverWritesPastIt)
{
	TempHome home;
	std::string path = home.Path() + "/long";
	const std::string line(200000, 'x');  // longer than BFile's buffer, too
	ASSERT_TRUE(WriteFileBytes(path, "first\n" + line + "\nlast\n"));
	BEntry entry(path.c_str());
	// Size 1 has room for the NUL alone and gives "", size 6 gives five x's and the NUL.
	for (size_t size : {1, 2, 6, 128}) {
		SCOPED_TRACE(size);
		char buffer[140];
		memset(buffer, '#', sizeof buffer);
		Pref_Saver::GetLine(&entry, 1, buffer, size);
		EXPECT_EQ(std::string(buffer), line.substr(0, size - 1));
		// With size 6 the text and its NUL take buffer[0] to buffer[5], so the fill must be whole
		// from buffer[6] on.
		for (size_t i = size; i < sizeof buffer; i++)
			ASSERT_EQ(buffer[i], '#') << i;
	}
	// The whole line only up to the limit; the next line is found past a longer one.
	std::string whole = "untouched";
	// The string form gives a whole line or nothing, while the buffer form above cuts. The 200000
	// characters are over the limit, so the call fails and leaves the string alone.
	EXPECT_FALSE(Pref_Saver::GetLine(&entry, 1, &whole));
	EXPECT_EQ(whole, "untouched");
	ASSERT_TRUE(Pref_Saver::GetLine(&entry, 2, &whole));
	EXPECT_EQ(whole, "last");
	const size_t limit = Pref_Saver::LineLimit();
	// The limit counts the line without its line feed, and a line of exactly that length is still
	// read. The entry stays the same while the file changes under it, so a result kept from an
	// earlier call would fail here.
	for (size_t length : {limit - 1, limit, limit + 1}) {
		ASSERT_TRUE(WriteFileBytes(path, std::string(length, 'y') + "\nlast"));
		whole = "untouched";
		EXPECT_EQ(Pref_Saver::GetLine(&entry, 0, &whole), length <= limit) << length;
		EXPECT_EQ(whole, length <= limit ? std::string(length, 'y') : "untouched");
		EXPECT_TRUE(Pref_Saver::GetLine(&entry, 1, &whole));
		EXPECT_EQ(whole, "last");
	}
	char buffer[8] = "keep";
	// Size 0 has no room even for a terminator, so not one byte may change.
	Pref_Saver::GetLine(&entry, 1, buffer, 0);
	EXPECT_STREQ(buffer, "keep");
}

TEST(GetLine, UnreadableEntriesLeaveTheBuffer)
{
	TempHome home;
	BEntry missing((home.Path() + "/missing").c_str());
	BEntry folder(home.Path().c_str());
	BEntry none;
	// The cast gives the null the same type as the other elements, which the list needs to deduce
	// its own.
	for (BEntry* entry : {&missing, &folder, &none, (BEntry*)nullptr}) {
		char buffer[16] = "keep";
		Pref_Saver::GetLine(entry, 0, buffer, sizeof buffer);
		EXPECT_STREQ(buffer, "keep");
		std::string text = "keep";
		EXPECT_FALSE(Pref_Saver::GetLine(entry, 0, &text));
		EXPECT_EQ(text, "keep");
	}
	Pref_Saver::GetLine(&missing, 0, nullptr, 10);  // no buffer: nothing happens
	EXPECT_FALSE(Pref_Saver::GetLine(&missing, 0, (std::string*)nullptr));
}

TEST(GetLine, APipeIsNotWaitedFor)
{
	TempHome home;
	std::string path = home.Path() + "/pipe";
	// A plain open of a pipe for reading waits until someone opens it for writing, and here nobody
	// does.
	ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
	BEntry entry(path.c_str());
	alarm(20);  // a read that blocks ends the test rather than hanging it
	char buffer[16] = "keep";
	Pref_Saver::GetLine(&entry, 0, buffer, sizeof buffer);
	std::string text = "keep";
	EXPECT_FALSE(Pref_Saver::GetLine(&entry, 0, &text));
	// Cancels the pending alarm, which would otherwise end the process in the middle of a later
	// test.
	alarm(0);
	EXPECT_STREQ(buffer, "keep");
	EXPECT_EQ(text, "keep");
}
