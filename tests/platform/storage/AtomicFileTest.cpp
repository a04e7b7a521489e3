// AtomicFile: a save either replaces the file or leaves it exactly as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <AtomicFile.h>

#include "StorageTestUtil.h"
#include "TempHome.h"

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
	std::string P(const std::string& name) { return home_.Path() + "/" + name; }
	std::string RealP(const std::string& name)
	{
		char* real = realpath(home_.Path().c_str(), nullptr);
		std::string base = real ? real : "";
		free(real);
		return base + "/" + name;
	}
	status_t Save(const std::string& path, const std::string& bytes)
	{
		AtomicFile file(path.c_str());
		status_t status = file.InitCheck();
		if (status == B_OK)
			status = file.Write(bytes.data(), bytes.size());
		if (status == B_OK)
			status = file.Commit();
		return status;
	}
	TempHome home_;
	ScopedUmask mask_{022};
};

}  // namespace

TEST_F(AtomicFileTest, CommitReplacesTheFile)
{
	ASSERT_TRUE(WriteFileBytes(P("f"), "old bytes, longer than the new ones"));
	{
		AtomicFile file(P("f").c_str());
		ASSERT_EQ(file.InitCheck(), B_OK);
		EXPECT_EQ(std::string(file.TargetPath()), P("f"));
		ASSERT_EQ(file.Write("new", 3), B_OK);
		ASSERT_EQ(file.Write(" bytes", 6), B_OK);
		// Nothing changes before the commit.
		EXPECT_EQ(ReadFileBytes(P("f")), "old bytes, longer than the new ones");
		ASSERT_EQ(file.Commit(), B_OK);
		EXPECT_EQ(file.Commit(), B_NOT_ALLOWED);
		EXPECT_EQ(file.Write("x", 1), B_NOT_ALLOWED);
	}
	EXPECT_EQ(ReadFileBytes(P("f")), "new bytes");
	EXPECT_EQ(ListFolder(home_.Path()), std::vector<std::string>{"f"});
}

TEST_F(AtomicFileTest, NoCommitNoChange)
{
	ASSERT_TRUE(WriteFileBytes(P("f"), "old"));
	{
		AtomicFile file(P("f").c_str());
		ASSERT_EQ(file.Write("new", 3), B_OK);
	}
	EXPECT_EQ(ReadFileBytes(P("f")), "old");
	EXPECT_EQ(ListFolder(home_.Path()), std::vector<std::string>{"f"});
}

TEST_F(AtomicFileTest, Permissions)
{
	// A new file: 0666 less the umask.
	ASSERT_EQ(Save(P("new"), "x"), B_OK);
	EXPECT_EQ(ModeOf(P("new")), 0644u);
	// An existing file keeps its bits, whatever the umask.
	ASSERT_TRUE(WriteFileBytes(P("script.py"), "old"));
	ASSERT_EQ(chmod(P("script.py").c_str(), 0751), 0);
	ASSERT_EQ(Save(P("script.py"), "new"), B_OK);
	EXPECT_EQ(ModeOf(P("script.py")), 0751u);
	ASSERT_EQ(chmod(P("script.py").c_str(), 0600), 0);
	ASSERT_EQ(Save(P("script.py"), "newer"), B_OK);
	EXPECT_EQ(ModeOf(P("script.py")), 0600u);
	EXPECT_EQ(ReadFileBytes(P("script.py")), "newer");
}

TEST_F(AtomicFileTest, LinksStayAndTheirTargetsAreReplaced)
{
	ASSERT_EQ(mkdir(P("real").c_str(), 0755), 0);
	ASSERT_TRUE(WriteFileBytes(P("real/prefs"), "old"));
	ASSERT_EQ(chmod(P("real/prefs").c_str(), 0640), 0);
	ASSERT_EQ(symlink("real/prefs", P("link").c_str()), 0);
	ASSERT_EQ(symlink(P("link").c_str(), P("link2").c_str()), 0);
	ASSERT_EQ(symlink("real/later", P("dangling").c_str()), 0);

	struct Case {
		const char* link;
		const char* target;
	} cases[] = {{"link", "real/prefs"}, {"link2", "real/prefs"}, {"dangling", "real/later"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.link);
		AtomicFile file(P(c.link).c_str());
		ASSERT_EQ(file.InitCheck(), B_OK);
		EXPECT_EQ(std::string(file.TargetPath()), RealP(c.target));
		std::string bytes = std::string("through ") + c.link;
		ASSERT_EQ(file.Write(bytes.data(), bytes.size()), B_OK);
		ASSERT_EQ(file.Commit(), B_OK);
		EXPECT_TRUE(IsLink(P(c.link)));
		EXPECT_EQ(ReadFileBytes(P(c.target)), bytes);
	}
	EXPECT_EQ(ModeOf(P("real/prefs")), 0640u);
	EXPECT_EQ(ListFolder(P("real")), (std::vector<std::string>{"later", "prefs"}));
}

TEST_F(AtomicFileTest, TargetsThatCannotBeReplaced)
{
	ASSERT_TRUE(WriteFileBytes(P("file"), "keep"));
	ASSERT_EQ(mkdir(P("dir").c_str(), 0755), 0);
	ASSERT_TRUE(WriteFileBytes(P("dir/inside"), "keep too"));
	struct Case {
		std::string path;
		status_t status;
	} cases[] = {
		{P("file/sub"), B_NOT_A_DIRECTORY},    // a path under a regular file
		{P("missing/sub"), B_ENTRY_NOT_FOUND},
		{P("dir"), B_IS_A_DIRECTORY},
		{"/dev/null", B_NOT_ALLOWED},
		{"", B_BAD_VALUE},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		AtomicFile file(c.path.c_str());
		EXPECT_EQ(file.InitCheck(), c.status);
		EXPECT_EQ(file.Write("x", 1), c.status);
		EXPECT_EQ(file.Commit(), c.status);
	}
	EXPECT_EQ(AtomicFile(nullptr).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(ReadFileBytes(P("file")), "keep");
	EXPECT_EQ(ReadFileBytes(P("dir/inside")), "keep too");
	EXPECT_EQ(ListFolder(home_.Path()), (std::vector<std::string>{"dir", "file"}));
	EXPECT_EQ(ListFolder(P("dir")), std::vector<std::string>{"inside"});
}

TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFile)
{
	// A file size limit makes write() fail part-way, as a full disk would; it holds
	// for root too. It is set in a child so the test process keeps its limits.
	const std::string old = "the old, good contents\n";
	ASSERT_TRUE(WriteFileBytes(P("f"), old));
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit limit = {100, 100};
		if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
			_exit(10);
		AtomicFile file(P("f").c_str());
		if (file.InitCheck() != B_OK)
			_exit(11);
		std::string big(1000, 'n');
		status_t written = file.Write(big.data(), big.size());
		if (written == B_OK)
			_exit(12);
		if (file.Write("more", 4) != written)  // the failure sticks
			_exit(13);
		if (file.Commit() != written)
			_exit(14);
		_exit(0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(ReadFileBytes(P("f")), old);
	EXPECT_EQ(ListFolder(home_.Path()), std::vector<std::string>{"f"});
}

TEST_F(AtomicFileTest, FailedRenameKeepsWhatIsThere)
{
	// The target turns into a folder while the new contents are written.
	AtomicFile file(P("f").c_str());
	ASSERT_EQ(file.InitCheck(), B_OK);
	ASSERT_EQ(file.Write("new", 3), B_OK);
	ASSERT_EQ(mkdir(P("f").c_str(), 0755), 0);
	ASSERT_TRUE(WriteFileBytes(P("f/inside"), "keep"));
	EXPECT_NE(file.Commit(), B_OK);
	EXPECT_EQ(ReadFileBytes(P("f/inside")), "keep");
	EXPECT_EQ(ListFolder(home_.Path()), std::vector<std::string>{"f"});
}
