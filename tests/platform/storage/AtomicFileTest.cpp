// AtomicFile: a save either replaces the file or leaves it exactly as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <cstring>
#include <grp.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <AtomicFile.h>
#include <SaveJournal.h>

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
	// What the home folder holds, the program folder's records and backups included
	// (as "Scrivlet/<name>").
	std::vector<std::string> Listing()
	{
		std::vector<std::string> names;
		for (const std::string& name : ListFolder(home_.Path())) {
			if (name != ".config")
				names.push_back(name);
		}
		for (const std::string& name : ListFolder(home_.ProgramFolder()))
			names.push_back("Scrivlet/" + name);
		return names;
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
	EXPECT_EQ(Listing(), std::vector<std::string>{"f"});
}

TEST_F(AtomicFileTest, NoCommitNoChange)
{
	ASSERT_TRUE(WriteFileBytes(P("f"), "old"));
	{
		AtomicFile file(P("f").c_str());
		ASSERT_EQ(file.Write("new", 3), B_OK);
	}
	EXPECT_EQ(ReadFileBytes(P("f")), "old");
	EXPECT_EQ(Listing(), std::vector<std::string>{"f"});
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
	EXPECT_EQ(Listing(), (std::vector<std::string>{"dir", "file"}));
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
	EXPECT_EQ(Listing(), std::vector<std::string>{"f"});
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
	EXPECT_EQ(Listing(), std::vector<std::string>{"f"});
}

// #pragma mark - keeping the file's identity

namespace {

ino_t InodeOf(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct stat StatOf(const std::string& path)
{
	struct stat st = {};
	stat(path.c_str(), &st);
	return st;
}

}  // namespace

TEST_F(AtomicFileTest, HardLinksAllSeeTheNewContents)
{
	ASSERT_TRUE(WriteFileBytes(P("a"), "old contents of both names"));
	ASSERT_EQ(link(P("a").c_str(), P("b").c_str()), 0);
	ino_t inode = InodeOf(P("a"));
	{
		AtomicFile file(P("a").c_str());
		ASSERT_EQ(file.InitCheck(), B_OK);
		EXPECT_TRUE(file.WritesInPlace());
		ASSERT_EQ(file.Write("new", 3), B_OK);
		// Nothing changes before the commit here either.
		EXPECT_EQ(ReadFileBytes(P("b")), "old contents of both names");
		ASSERT_EQ(file.Commit(), B_OK);
	}
	EXPECT_EQ(ReadFileBytes(P("a")), "new");
	EXPECT_EQ(ReadFileBytes(P("b")), "new");
	EXPECT_EQ(InodeOf(P("a")), inode);
	EXPECT_EQ(Listing(), (std::vector<std::string>{"a", "b"}));
	// The backup went once the write had succeeded.
	EXPECT_EQ(ListFolder(home_.ProgramFolder()), std::vector<std::string>{});
}

TEST_F(AtomicFileTest, AFileInAReadOnlyFolderIsWrittenInPlace)
{
	// Root may create entries in any folder, so the folder's mode decides, not EACCES.
	ASSERT_EQ(mkdir(P("ro").c_str(), 0755), 0);
	ASSERT_TRUE(WriteFileBytes(P("ro/f.py"), "print('old')\n"));
	ASSERT_EQ(chmod(P("ro/f.py").c_str(), 0640), 0);
	ASSERT_EQ(chmod(P("ro").c_str(), 0555), 0);
	ino_t inode = InodeOf(P("ro/f.py"));
	EXPECT_EQ(Save(P("ro/f.py"), "print('new')\n"), B_OK);
	EXPECT_EQ(ReadFileBytes(P("ro/f.py")), "print('new')\n");
	EXPECT_EQ(InodeOf(P("ro/f.py")), inode);
	EXPECT_EQ(ModeOf(P("ro/f.py")), 0640u);
	EXPECT_EQ(ListFolder(P("ro")), std::vector<std::string>{"f.py"});
	EXPECT_EQ(ListFolder(home_.ProgramFolder()), std::vector<std::string>{});
	// A new file cannot be made there, as the folder says.
	if (geteuid() != 0) {
		EXPECT_NE(Save(P("ro/new.py"), "x"), B_OK);
	}
	chmod(P("ro").c_str(), 0755);
}

TEST_F(AtomicFileTest, AnotherUsersGroupWritableFileKeepsItsOwnerAndGroup)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "making files of other users needs root";
	const uid_t owner = 4321, member = 1234;
	const gid_t group = 1235;
	ASSERT_EQ(chmod(home_.Path().c_str(), 0755), 0);
	ASSERT_EQ(mkdir(P("shared").c_str(), 0777), 0);
	ASSERT_TRUE(WriteFileBytes(P("shared/job.py"), "old"));
	ASSERT_EQ(chown(P("shared/job.py").c_str(), owner, group), 0);
	ASSERT_EQ(chmod(P("shared/job.py").c_str(), 0664), 0);

	// Root can give the new file away, so the rename keeps everything.
	EXPECT_EQ(Save(P("shared/job.py"), "saved by root"), B_OK);
	EXPECT_EQ(StatOf(P("shared/job.py")).st_uid, owner);
	EXPECT_EQ(StatOf(P("shared/job.py")).st_gid, group);
	EXPECT_EQ(ModeOf(P("shared/job.py")), 0664u);

	// A member of the group cannot: the file is written in place.
	ASSERT_EQ(mkdir(P("member").c_str(), 0755), 0);
	ASSERT_EQ(chown(P("member").c_str(), member, group), 0);
	ino_t inode = InodeOf(P("shared/job.py"));
	std::string member_home = P("member");
	std::string target = P("shared/job.py");
	int code = InChild([&] {
		setenv("HOME", member_home.c_str(), 1);
		if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(member) != 0)
			return 10;
		AtomicFile file(target.c_str());
		if (file.InitCheck() != B_OK || file.Write("saved by a member", 17) != B_OK)
			return 11;
		return file.Commit() == B_OK ? 0 : 12;
	});
	EXPECT_EQ(code, 0);
	EXPECT_EQ(ReadFileBytes(P("shared/job.py")), "saved by a member");
	EXPECT_EQ(InodeOf(P("shared/job.py")), inode);
	EXPECT_EQ(StatOf(P("shared/job.py")).st_uid, owner);
	EXPECT_EQ(StatOf(P("shared/job.py")).st_gid, group);
	EXPECT_EQ(ModeOf(P("shared/job.py")), 0664u);
	EXPECT_EQ(ListFolder(P("shared")), std::vector<std::string>{"job.py"});
	EXPECT_EQ(ListFolder(P("member/.config/Scrivlet")), std::vector<std::string>{});
}

TEST_F(AtomicFileTest, ExtendedAttributesAndAclsAreKept)
{
	ASSERT_TRUE(WriteFileBytes(P("f"), "old"));
	ASSERT_EQ(chmod(P("f").c_str(), 0640), 0);
	if (setxattr(P("f").c_str(), "user.origin", "kept", 4, 0) != 0)
		GTEST_SKIP() << "no extended attributes here: " << strerror(errno);
	// An ACL that also lets user 1234 write: owner rw, user 1234 rw, group r, mask rw,
	// other none (version 2, then tag, permissions and id of each entry).
	struct AclEntry {
		uint16_t tag, perm;
		uint32_t id;
	};
	struct {
		uint32_t version;
		AclEntry entries[5];
	} acl = {2, {{0x01, 6, ~0u}, {0x02, 6, 1234}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}}};
	bool has_acl = setxattr(P("f").c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
	mode_t mode = ModeOf(P("f"));
	ino_t inode = InodeOf(P("f"));

	ASSERT_EQ(Save(P("f"), "new"), B_OK);
	EXPECT_EQ(ReadFileBytes(P("f")), "new");
	EXPECT_NE(InodeOf(P("f")), inode);  // replaced: everything could be copied
	char value[16] = {};
	EXPECT_EQ(getxattr(P("f").c_str(), "user.origin", value, sizeof value), 4);
	EXPECT_STREQ(value, "kept");
	EXPECT_EQ(ModeOf(P("f")), mode);
	if (has_acl) {
		decltype(acl) copy = {};
		EXPECT_EQ(getxattr(P("f").c_str(), "system.posix_acl_access", &copy, sizeof copy),
			(ssize_t)sizeof acl);
		EXPECT_EQ(memcmp(&copy, &acl, sizeof acl), 0);
	}
}

TEST_F(AtomicFileTest, AFailedWriteInPlacePutsTheOldContentsBack)
{
	// A file size limit makes the rewrite fail part-way, for root too; in a child, so
	// the test process keeps its limits.
	const std::string old = "the old, good contents\n";
	ASSERT_TRUE(WriteFileBytes(P("f"), old));
	ASSERT_EQ(link(P("f").c_str(), P("g").c_str()), 0);
	std::string target = P("f");
	int code = InChild([&] {
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit limit = {100, 100};
		if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
			return 10;
		AtomicFile file(target.c_str());
		std::string big(1000, 'n');
		if (file.InitCheck() != B_OK || !file.WritesInPlace()
				|| file.Write(big.data(), big.size()) != B_OK)
			return 11;
		return file.Commit() == B_FILE_SIZE_LIMIT ? 0 : 12;
	});
	EXPECT_EQ(code, 0);
	EXPECT_EQ(ReadFileBytes(P("f")), old);
	EXPECT_EQ(ReadFileBytes(P("g")), old);
	EXPECT_EQ(ListFolder(home_.ProgramFolder()), std::vector<std::string>{});
	EXPECT_EQ(AtomicFile::LastKeptBackup(), "");
}

namespace {

// Writes the first 5 bytes it is given, then fails as a dying disk would.
int sHookCalls = 0;
ssize_t WriteFiveThenFail(int fd, const void* data, size_t size, off_t offset)
{
	if (sHookCalls++ == 0)
		return pwrite(fd, data, size < 5 ? size : 5, offset);
	errno = EIO;
	return -1;
}

}  // namespace

TEST_F(AtomicFileTest, WhenTheOldContentsCannotBePutBackTheBackupStays)
{
	const std::string old = "old contents, all of them";
	ASSERT_TRUE(WriteFileBytes(P("f"), old));
	ASSERT_EQ(link(P("f").c_str(), P("g").c_str()), 0);
	sHookCalls = 0;
	AtomicFile::SetInPlaceWriteHook(WriteFiveThenFail);
	status_t status = Save(P("f"), "brand new contents");
	AtomicFile::SetInPlaceWriteHook(nullptr);
	EXPECT_EQ(status, B_FILE_NOT_RESTORED);
	std::string backup = AtomicFile::LastKeptBackup();
	ASSERT_FALSE(backup.empty());
	EXPECT_EQ(backup.rfind(home_.ProgramFolder() + "/f.backup-", 0), 0u) << backup;
	EXPECT_EQ(ReadFileBytes(backup), old);
	EXPECT_EQ(ModeOf(backup), 0600u);
	EXPECT_NE(std::string(status_string(status)).find("backup"), std::string::npos);
	// Its record stays with it, for the next start; no other instance takes it meanwhile.
	std::vector<std::string> names = Listing();
	ASSERT_EQ(names.size(), 4u);
	EXPECT_NE(names[3].find("f.journal-"), std::string::npos);
	EXPECT_EQ(InChild([] { return SaveJournal::Recover(nullptr, nullptr); }), 0);
	EXPECT_EQ(Listing(), names);
}

TEST_F(AtomicFileTest, StaleTemporaryFilesAreRemovedAndOnlyThose)
{
	const std::string dir = home_.ProgramFolder();
	ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
	auto D = [&](const std::string& name) { return dir + "/" + name; };
	const std::vector<std::string> stale = {".Scrivlet_Script.tmp-4242-0-0",
		".Scrivlet.Prefs.tmp-1-22-333"};
	const std::vector<std::string> kept = {"Scrivlet_Script", "Scrivlet.tmp-1-2-3",
		".x.tmp-1-2", ".x.tmp-1-2-3x", ".tmp-1-2-3", ".x.tmp--2-3", "f.backup-12-3"};
	for (const std::string& name : stale)
		ASSERT_TRUE(WriteFileBytes(D(name), "half a save"));
	for (const std::string& name : kept)
		ASSERT_TRUE(WriteFileBytes(D(name), "keep"));
	ASSERT_EQ(mkdir(D(".d.tmp-1-2-3").c_str(), 0755), 0);  // not a file
	ASSERT_EQ(symlink("Scrivlet_Script", D(".l.tmp-1-2-3").c_str()), 0);  // nor a link

	// A save that is going on right now keeps its temporary file and still lands.
	AtomicFile running(D("Scrivlet_Script").c_str());
	ASSERT_EQ(running.InitCheck(), B_OK);
	ASSERT_FALSE(running.WritesInPlace());
	ASSERT_EQ(running.Write("new", 3), B_OK);

	EXPECT_EQ(AtomicFile::RemoveStaleTemporaries(dir.c_str()), 2);
	for (const std::string& name : stale)
		EXPECT_FALSE(FileExists(D(name))) << name;
	for (const std::string& name : kept)
		EXPECT_EQ(ReadFileBytes(D(name)), "keep") << name;
	EXPECT_TRUE(FileExists(D(".d.tmp-1-2-3")));
	EXPECT_TRUE(IsLink(D(".l.tmp-1-2-3")));
	EXPECT_EQ(ListFolder(dir).size(), kept.size() + 3);

	ASSERT_EQ(running.Commit(), B_OK);
	EXPECT_EQ(ReadFileBytes(D("Scrivlet_Script")), "new");
	// The default folder is the program folder; a missing one is no error.
	ASSERT_TRUE(WriteFileBytes(D(stale[0]), "again"));
	EXPECT_EQ(AtomicFile::RemoveStaleTemporaries(), 1);
	EXPECT_EQ(AtomicFile::RemoveStaleTemporaries(P("missing").c_str()), 0);
}

// Large pieces take another way into the file (through a pipe): they arrive whole, and
// a file size limit still stops them with the old file kept.
TEST_F(AtomicFileTest, LargeWritesArriveWholeAndKeepToTheLimit)
{
	std::string big(3 * 1024 * 1024 + 123, '\0');
	for (size_t i = 0; i < big.size(); i++)
		big[i] = static_cast<char>(i * 31 + i / 4099);
	ASSERT_TRUE(WriteFileBytes(P("f"), "old"));
	{
		AtomicFile file(P("f").c_str());
		ASSERT_EQ(file.Write("head", 4), B_OK);
		ASSERT_EQ(file.Write(big.data(), big.size()), B_OK);
		ASSERT_EQ(file.Write("tail", 4), B_OK);
		ASSERT_EQ(file.Commit(), B_OK);
	}
	EXPECT_TRUE(ReadFileBytes(P("f")) == "head" + big + "tail");
	std::string target = P("f");
	int code = InChild([&] {
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit limit = {1536 * 1024, 1536 * 1024};
		if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
			return 10;
		AtomicFile file(target.c_str());
		status_t status = file.Write(big.data(), big.size());
		if (status == B_OK)
			status = file.Commit();
		return status == B_FILE_SIZE_LIMIT ? 0 : 11;
	});
	EXPECT_EQ(code, 0);
	EXPECT_TRUE(ReadFileBytes(P("f")) == "head" + big + "tail");
	EXPECT_EQ(Listing(), std::vector<std::string>{"f"});
}
