// BackgroundSync: a child flushes files and only then removes what stood in for them,
// holding the descriptors it was given until it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <BackgroundSync.h>

#include "StorageTestUtil.h"
#include "TempHome.h"

TEST(BackgroundSync, RemovesOnlyOnceAllIsFlushedAndHoldsWhatItIsGiven)
{
	TempHome home;
	auto P = [&](const std::string& name) { return home.Path() + "/" + name; };
	ASSERT_TRUE(WriteFileBytes(P("kept"), "the file now safe"));
	ASSERT_TRUE(WriteFileBytes(P("stand-in"), "what stood in for it"));
	ASSERT_TRUE(WriteFileBytes(P("lock"), ""));
	int lock = open(P("lock").c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_GE(lock, 0);
	ASSERT_EQ(flock(lock, LOCK_EX), 0);

	// A missing file has nothing to flush; the folder is flushed too.
	ASSERT_EQ(BackgroundSync::Start({P("kept"), P("missing"), home.Path()}, {P("stand-in")}, {lock}), B_OK);
	close(lock);
	EXPECT_EQ(BackgroundSync::WaitForLast(), B_OK);
	EXPECT_FALSE(FileExists(P("stand-in")));
	// The lock went with the child.
	int again = open(P("lock").c_str(), O_RDONLY | O_CLOEXEC);
	EXPECT_EQ(flock(again, LOCK_EX | LOCK_NB), 0);
	close(again);
	EXPECT_EQ(ReadFileBytes(P("kept")), "the file now safe");

	// What cannot be flushed (a pipe) keeps the stand-in.
	ASSERT_TRUE(WriteFileBytes(P("stand-in"), "still needed"));
	ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
	ASSERT_EQ(BackgroundSync::Start({P("pipe")}, {P("stand-in")}, {}), B_OK);
	EXPECT_EQ(BackgroundSync::WaitForLast(), B_IO_ERROR);
	EXPECT_EQ(ReadFileBytes(P("stand-in")), "still needed");
}
