// BNode and BFile.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <vector>

#include <Entry.h>
#include <File.h>
#include <Node.h>

#include "StorageTestUtil.h"
#include "TempHome.h"

namespace {

// Gives the tests the descriptor, to check how it was opened.
class InspectedFile : public BFile {
public:
	using BFile::BFile;
	int Fd() const { return fd_; }
};

// Bytes that differ from their neighbours, so a misplaced read shows.
std::string Pattern(size_t size)
{
	std::string s(size, '\0');
	// Steps of 7 give a, h, o, v, c and would repeat every 26 bytes. Adding i / 251 shifts the
	// sequence by one letter every 251 bytes, so byte 251 is 'q' instead of 'p' and reads that are
	// off by a multiple of 26 can show as well.
	for (size_t i = 0; i < size; i++)
		s[i] = (char)('a' + (i * 7 + i / 251) % 26);
	return s;
}

// The test framework builds a new fixture for each test, so names such as "f" can be used again
// without meeting another test's file.
class FileTest : public ::testing::Test {
protected:
	std::string P(const std::string& name) { return home_.Path() + "/" + name; }
	TempHome home_;
};

}  // namespace

TEST_F(FileTest, OpenModes)
{
	ASSERT_TRUE(WriteFileBytes(P("old"), "old contents"));
	// Each row gives the open mode, the expected result and what is left on disk. A refused open
	// must leave both directions false and the old bytes untouched. B_FAIL_IF_EXISTS makes a
	// missing file even without B_CREATE_FILE.
	struct Case {
		const char* name;
		uint32 mode;
		status_t status;
		bool readable, writable;
		const char* after;  // the file's bytes afterwards, nullptr: not there
	} cases[] = {
		{"missing", B_READ_ONLY, B_ENTRY_NOT_FOUND, false, false, nullptr},
		{"missing", B_READ_WRITE, B_ENTRY_NOT_FOUND, false, false, nullptr},
		{"missing", 1538, B_OK, true, true, ""},
		{"old", 1538, B_OK, true, true, ""},
		{"old", B_READ_ONLY, B_OK, true, false, "old contents"},
		{"old", B_WRITE_ONLY, B_OK, false, true, "old contents"},
		{"old", B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS, false, false,
			"old contents"},
		{"missing", B_WRITE_ONLY | B_FAIL_IF_EXISTS, B_OK, false, true, ""},
		{"old", 3, B_BAD_VALUE, false, false, "old contents"},
		{".", B_READ_ONLY, B_IS_A_DIRECTORY, false, false, nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
		// Earlier rows create "missing" or empty "old", so both are put back before each open;
		// otherwise the result would depend on the order of the rows.
		unlink(P("missing").c_str());
		ASSERT_TRUE(WriteFileBytes(P("old"), "old contents"));
		InspectedFile file(P(c.name).c_str(), c.mode);
		EXPECT_EQ(file.InitCheck(), c.status);
		EXPECT_EQ(file.IsReadable(), c.readable);
		EXPECT_EQ(file.IsWritable(), c.writable);
		if (c.status == B_OK) {
			// The program starts child processes; none may inherit this.
			EXPECT_TRUE(fcntl(file.Fd(), F_GETFD) & FD_CLOEXEC);
		}
		// "." is the folder itself: it has no bytes to compare, and its nullptr does not mean that
		// it is absent.
		if (std::string(c.name) != ".") {
			if (c.after) {
				EXPECT_EQ(ReadFileBytes(P(c.name)), c.after);
			} else {
				EXPECT_FALSE(FileExists(P(c.name)));
			}
		}
	}
}

TEST_F(FileTest, NewFilesFollowTheUmask)
{
	// The expected modes are 0644, 0600 and 0666. The mask is part of the name (in decimal: new18,
	// new63, new0), so each pass creates a file instead of opening one that already has its bits.
	for (mode_t mask : {022, 077, 0}) {
		ScopedUmask scoped(mask);
		std::string name = P("new" + std::to_string(mask));
		BFile file(name.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		EXPECT_EQ(ModeOf(name), 0666u & ~mask);
		mode_t mode = 0;
		EXPECT_EQ(file.GetPermissions(&mode), B_OK);
		EXPECT_EQ(mode, 0666u & ~mask);
	}
}

TEST_F(FileTest, AppendModeWritesAtTheEnd)
{
	ASSERT_TRUE(WriteFileBytes(P("log"), "one\n"));
	BFile file(P("log").c_str(), B_READ_WRITE | B_OPEN_AT_END);
	ASSERT_EQ(file.InitCheck(), B_OK);
	char c;
	// Reading one byte first moves the position away from the end. The write must still be
	// appended, not land at offset 1.
	ASSERT_EQ(file.Read(&c, 1), 1);
	EXPECT_EQ(file.Write("two\n", 4), 4);
	EXPECT_EQ(ReadFileBytes(P("log")), "one\ntwo\n");
}

TEST_F(FileTest, WrongDirectionAndUninitialised)
{
	ASSERT_TRUE(WriteFileBytes(P("f"), "abc"));
	char buffer[4];
	BFile reader(P("f").c_str(), B_READ_ONLY);
	// Only a negative result is asked for here, while an object without a file must answer exactly
	// B_NO_INIT.
	EXPECT_LT(reader.Write("x", 1), 0);
	BFile writer(P("f").c_str(), B_WRITE_ONLY);
	EXPECT_LT(writer.Read(buffer, 1), 0);
	BFile none;
	EXPECT_EQ(none.InitCheck(), B_NO_INIT);
	EXPECT_EQ(none.Read(buffer, 1), B_NO_INIT);
	EXPECT_EQ(none.Write("x", 1), B_NO_INIT);
	EXPECT_EQ(none.Seek(0, SEEK_SET), B_NO_INIT);
	EXPECT_EQ(none.Position(), B_NO_INIT);
	off_t size;
	EXPECT_EQ(none.GetSize(&size), B_NO_INIT);
	EXPECT_EQ(ReadFileBytes(P("f")), "abc");

	// Unset must bring an opened file back to the same answers as one that was never opened.
	reader.Unset();
	EXPECT_EQ(reader.InitCheck(), B_NO_INIT);
	EXPECT_FALSE(reader.IsReadable());
	EXPECT_EQ(reader.Read(buffer, 1), B_NO_INIT);
}

TEST_F(FileTest, OpensThroughEntriesAndRefs)
{
	ASSERT_TRUE(WriteFileBytes(P("f"), "abc"));
	BEntry entry(P("f").c_str());
	entry_ref ref(P("f").c_str());
	BFile byEntry(&entry, B_READ_ONLY);
	BFile byRef(&ref, B_READ_ONLY);
	char a[3], b[3];
	// Both objects are open on the same file, yet each has its own position: the second read
	// starts at byte 0 again.
	ASSERT_EQ(byEntry.Read(a, 3), 3);
	ASSERT_EQ(byRef.Read(b, 3), 3);
	EXPECT_EQ(std::string(a, 3), "abc");
	EXPECT_EQ(std::string(b, 3), "abc");
	// The casts pick the constructor, as a bare nullptr would fit several of them.
	EXPECT_EQ(BFile((const BEntry*)nullptr, B_READ_ONLY).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BFile((const char*)nullptr, B_READ_ONLY).InitCheck(), B_BAD_VALUE);

	BNode node(&entry);
	off_t size = 0;
	ASSERT_EQ(node.GetSize(&size), B_OK);
	EXPECT_EQ(size, 3);
	EXPECT_NE(BNode(P("missing").c_str()).InitCheck(), B_OK);
}

TEST_F(FileTest, ByteReadsAcrossTheBufferBoundary)
{
	// Three full buffers and a short rest, so the reads cross several refills and finish in one
	// that is only partly filled.
	const size_t size = 3 * BFile::kBufferSize + 123;
	const std::string data = Pattern(size);
	ASSERT_TRUE(WriteFileBytes(P("big"), data));
	BFile file(P("big").c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);

	std::string got;
	char c;
	ssize_t n;
	while ((n = file.Read(&c, 1)) == 1) {
		got.push_back(c);
		if (got.size() % 4099 == 0) {
			// Position() must count the bytes handed out, not how far the buffer has read ahead.
			ASSERT_EQ(file.Position(), (off_t)got.size());
		}
	}
	// The loop also stops on an error, so this tells the end of the file (0) from a failure
	// (negative).
	EXPECT_EQ(n, 0);
	EXPECT_EQ(got, data);
	EXPECT_EQ(file.Position(), (off_t)size);
	EXPECT_EQ(file.Read(&c, 1), 0);
}

TEST_F(FileTest, SeekAndReadAgree)
{
	const size_t size = 2 * BFile::kBufferSize + 77;
	const std::string data = Pattern(size);
	ASSERT_TRUE(WriteFileBytes(P("big"), data));
	BFile file(P("big").c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);

	// The steps form a chain, as SEEK_CUR starts where the previous read stopped. The first one
	// ends at 15, so -3 goes to 12 and reading 8 bytes ends at 20. Inserting or reordering steps
	// changes what the later ones cover.
	struct Step {
		off_t offset;
		uint32 whence;
		size_t length;  // bytes to read after the seek
	} steps[] = {
		{10, SEEK_SET, 5},
		{-3, SEEK_CUR, 8},                                   // back inside the buffer
		{(off_t)BFile::kBufferSize - 2, SEEK_SET, 5},        // across the boundary
		{(off_t)BFile::kBufferSize * 2, SEEK_CUR, 3},        // past the end: nothing
		{-20, SEEK_END, 30},                                 // short read at the end
		{0, SEEK_SET, BFile::kBufferSize + 10},              // larger than the buffer
		{-1, SEEK_CUR, 2},
		{0, SEEK_END, 1},
	};
	// Tracks the position apart from the file, by the seek rules and the bytes returned.
	off_t expected = 0;
	for (const Step& s : steps) {
		SCOPED_TRACE(std::to_string(s.offset) + " from " + std::to_string(s.whence));
		if (s.whence == SEEK_SET)
			expected = s.offset;
		else if (s.whence == SEEK_CUR)
			expected += s.offset;
		else
			expected = (off_t)size + s.offset;
		ASSERT_EQ(file.Seek(s.offset, s.whence), expected);
		ASSERT_EQ(file.Position(), expected);
		std::vector<char> buffer(s.length);
		ssize_t n = file.Read(buffer.data(), s.length);
		// The comparison has to come first: past the end, the unsigned subtraction would wrap to a
		// huge count. At 20 bytes before the end, a request for 30 gives 20.
		size_t want = expected >= (off_t)size ? 0
			: std::min(s.length, size - (size_t)expected);
		ASSERT_EQ(n, (ssize_t)want);
		// The start is clamped because substr throws when it lies beyond the string.
		EXPECT_EQ(std::string(buffer.data(), n), data.substr(std::min((size_t)expected, size), want));
		expected += n;
		EXPECT_EQ(file.Position(), expected);
	}
	// A refused seek must leave the position where it was.
	EXPECT_LT(file.Seek(-1, SEEK_SET), 0);
	EXPECT_EQ(file.Position(), expected);
	EXPECT_LT(file.Seek(0, 99), 0);
}

TEST_F(FileTest, WritesLandWhereTheReaderIs)
{
	const size_t size = BFile::kBufferSize + 500;
	std::string data = Pattern(size);
	ASSERT_TRUE(WriteFileBytes(P("f"), data));
	BFile file(P("f").c_str(), B_READ_WRITE);
	ASSERT_EQ(file.InitCheck(), B_OK);

	char buffer[10];
	ASSERT_EQ(file.Read(buffer, 10), 10);  // fills the read buffer far ahead
	// The descriptor may already be far ahead because of the buffer, but the write belongs at
	// offset 10, where the caller stopped reading. Each write is repeated in data, which holds the
	// expected file.
	ASSERT_EQ(file.Write("XY", 2), 2);
	data.replace(10, 2, "XY");
	EXPECT_EQ(file.Position(), 12);
	ASSERT_EQ(file.Read(buffer, 3), 3);
	EXPECT_EQ(std::string(buffer, 3), data.substr(12, 3));

	// Overwrite bytes the buffer already holds: a read after seeking back sees them.
	ASSERT_EQ(file.Seek(100, SEEK_SET), 100);
	ASSERT_EQ(file.Read(buffer, 1), 1);
	ASSERT_EQ(file.Seek(200, SEEK_SET), 200);
	ASSERT_EQ(file.Write("QQQ", 3), 3);
	data.replace(200, 3, "QQQ");
	ASSERT_EQ(file.Seek(199, SEEK_SET), 199);
	// Reads bytes 199 to 203: the three new ones and an old neighbour on each side, so stale or
	// shifted bytes both show.
	ASSERT_EQ(file.Read(buffer, 5), 5);
	EXPECT_EQ(std::string(buffer, 5), data.substr(199, 5));

	// Growing the file: GetSize and SEEK_END see the new end.
	ASSERT_EQ(file.Seek(0, SEEK_END), (off_t)size);
	ASSERT_EQ(file.Write("tail", 4), 4);
	data += "tail";
	off_t now = 0;
	ASSERT_EQ(file.GetSize(&now), B_OK);
	EXPECT_EQ(now, (off_t)size + 4);
	// The end is now size + 4, so going back 4 gives the old size.
	ASSERT_EQ(file.Seek(-4, SEEK_END), (off_t)size);
	ASSERT_EQ(file.Read(buffer, 10), 4);
	EXPECT_EQ(std::string(buffer, 4), "tail");
	// The file is still open here, so the written bytes must have reached it without waiting for a
	// close.
	EXPECT_EQ(ReadFileBytes(P("f")), data);
}

TEST_F(FileTest, LargeWriteIsComplete)
{
	const std::string data = Pattern(5 * 1024 * 1024 + 3);
	BFile file(P("f").c_str(), 1538);
	// The system may take fewer bytes per call than it is offered; Write must return the full
	// count after one call.
	ASSERT_EQ(file.Write(data.data(), data.size()), (ssize_t)data.size());
	EXPECT_EQ(ReadFileBytes(P("f")), data);
}

TEST_F(FileTest, WriteReportsAFullDevice)
{
	BFile full("/dev/full", B_WRITE_ONLY);
	if (full.InitCheck() != B_OK)
		GTEST_SKIP() << "/dev/full is not available";
	// /dev/full opens normally and refuses every write for lack of space, so the error has to come
	// from Write itself, for a single byte as well as for a large piece.
	EXPECT_EQ(full.Write("x", 1), B_DEVICE_FULL);
	std::string big(100000, 'x');
	EXPECT_EQ(full.Write(big.data(), big.size()), B_DEVICE_FULL);
}

// A pipe blocks open() until its other end is opened, and then every read: nothing that
// reads may wait on one, and only the write-only open of a device gets through.
TEST_F(FileTest, PipesAndDevicesNeverBlockAndAreNotReadAsFiles)
{
	ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
	// Should an open block after all, the test ends here instead of hanging.
	alarm(20);
	// With O_NONBLOCK, a pipe opens for reading at once, while a write-only open without a reader
	// fails; both must end up as the same status.
	struct Case {
		std::string path;
		uint32 mode;
		status_t status;
	} cases[] = {
		{P("fifo"), B_READ_ONLY, B_NOT_A_REGULAR_FILE},
		{P("fifo"), B_READ_WRITE, B_NOT_A_REGULAR_FILE},
		{P("fifo"), B_WRITE_ONLY, B_NOT_A_REGULAR_FILE},  // nobody reads it
		{"/dev/null", B_READ_ONLY, B_NOT_A_REGULAR_FILE},
		{"/dev/null", B_WRITE_ONLY, B_OK},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path + " mode " + std::to_string(c.mode));
		InspectedFile file(c.path.c_str(), c.mode);
		EXPECT_EQ(file.InitCheck(), c.status);
		if (c.status == B_OK) {
			// Blocking again once open, as writes expect.
			EXPECT_EQ(fcntl(file.Fd(), F_GETFL) & O_NONBLOCK, 0);
		}
	}
	// The other constructors must refuse the pipe in the same way, without blocking.
	entry_ref ref(P("fifo").c_str());
	BEntry entry(P("fifo").c_str());
	EXPECT_EQ(BFile(&ref, B_READ_ONLY).InitCheck(), B_NOT_A_REGULAR_FILE);
	EXPECT_EQ(BFile(&entry, B_READ_ONLY).InitCheck(), B_NOT_A_REGULAR_FILE);
	// A node is only asked about: it opens, and says what it is.
	BNode node(P("fifo").c_str());
	EXPECT_EQ(node.InitCheck(), B_OK);
	// Starts at -1, so the 0 below can only come from GetSize.
	off_t size = -1;
	EXPECT_EQ(node.GetSize(&size), B_OK);
	EXPECT_EQ(size, 0);
	// Cancels the pending alarm, which would otherwise end the process during a later test.
	alarm(0);

	// A regular file read-only is opened blocking, as before.
	ASSERT_TRUE(WriteFileBytes(P("plain"), "bytes"));
	InspectedFile plain(P("plain").c_str(), B_READ_ONLY);
	ASSERT_EQ(plain.InitCheck(), B_OK);
	EXPECT_EQ(fcntl(plain.Fd(), F_GETFL) & O_NONBLOCK, 0);
}
