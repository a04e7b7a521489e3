// find_directory, BPath, entry_ref, BEntry and BDirectory.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <unistd.h>

#include <Directory.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Path.h>

#include "StorageTestUtil.h"
#include "TempHome.h"

// find_directory

struct SettingsDirCase {
	// Becomes the suffix of the generated test's name, so it has to be unique in the table and
	// made of letters, digits or underscores, as GoogleTest requires.
	const char* name;
	const char* home;  // "<temp>" is replaced by the temporary HOME, nullptr unsets
	// nullptr and "" are different cases: the first removes the variable, the second leaves it set
	// but empty.
	const char* xdg;
	status_t status;
	const char* expected;  // "<temp>" as above; ignored on failure
};

class FindDirectoryTest : public ::testing::TestWithParam<SettingsDirCase> {
protected:
	// Replaces the first "<temp>" (6 characters) with the temporary folder and returns other text
	// unchanged: with a home of /tmp/h, "<temp>/xdg" gives "/tmp/h/xdg". The text must not be
	// nullptr, since a std::string is built from it; callers check that first.
	std::string Expand(const char* text)
	{
		std::string s = text;
		size_t at = s.find("<temp>");
		if (at != std::string::npos)
			s.replace(at, 6, home_.Path());
		return s;
	}
	// As a fixture member it is built before the test body and outlives the ScopedEnv objects
	// there, so their overrides of HOME are undone while the temporary home still exists.
	TempHome home_;
};

TEST_P(FindDirectoryTest, SettingsFolder)
{
	const SettingsDirCase& c = GetParam();
	// A null and an empty entry both end up as "" here, which is why the ScopedEnv lines look at
	// the table entry again to tell unset from empty.
	std::string home = c.home ? Expand(c.home) : "";
	std::string xdg = c.xdg ? Expand(c.xdg) : "";
	ScopedEnv homeEnv("HOME", c.home ? home.c_str() : nullptr);
	ScopedEnv xdgEnv("XDG_CONFIG_HOME", c.xdg ? xdg.c_str() : nullptr);

	// Starts with a valid path, so that the failure branch proves find_directory clears an old
	// value instead of leaving it for the caller to use.
	BPath path("/stale/value");
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), c.status);
	if (c.status == B_OK) {
		ASSERT_NE(path.Path(), nullptr);
		EXPECT_EQ(std::string(path.Path()), Expand(c.expected));
		// Asking does not make the folder.
		EXPECT_FALSE(FileExists(path.Path()));
	} else {
		EXPECT_NE(path.InitCheck(), B_OK);
		EXPECT_EQ(path.Path(), nullptr);
	}
}

// The rules in the table: an absolute XDG_CONFIG_HOME wins, even without HOME. A relative or empty
// one is passed over in favour of HOME plus "/.config". HOME must itself be absolute, otherwise
// the result is B_ENTRY_NOT_FOUND. A slash at the end of HOME is not doubled.
INSTANTIATE_TEST_SUITE_P(Rules, FindDirectoryTest, ::testing::Values(
	SettingsDirCase{"HomeOnly", "<temp>", nullptr, B_OK, "<temp>/.config"},
	SettingsDirCase{"HomeWithSlash", "<temp>/", nullptr, B_OK, "<temp>/.config"},
	SettingsDirCase{"XdgAbsolute", "<temp>", "<temp>/xdg", B_OK, "<temp>/xdg"},
	SettingsDirCase{"XdgRelativeIgnored", "<temp>", "xdg", B_OK, "<temp>/.config"},
	SettingsDirCase{"XdgEmptyIgnored", "<temp>", "", B_OK, "<temp>/.config"},
	SettingsDirCase{"XdgWithoutHome", nullptr, "<temp>/xdg", B_OK, "<temp>/xdg"},
	SettingsDirCase{"NoHome", nullptr, nullptr, B_ENTRY_NOT_FOUND, ""},
	SettingsDirCase{"EmptyHome", "", nullptr, B_ENTRY_NOT_FOUND, ""},
	SettingsDirCase{"RelativeHome", "home/user", nullptr, B_ENTRY_NOT_FOUND, ""},
	SettingsDirCase{"RelativeHomeRelativeXdg", "home", "cfg", B_ENTRY_NOT_FOUND, ""}),
	[](const ::testing::TestParamInfo<SettingsDirCase>& info) { return info.param.name; });

TEST(FindDirectory, CreateMakesMissingFoldersPrivate)
{
	TempHome home;
	// Three levels are missing, so the mode checks below cover the parents made on the way as well
	// as the settings folder itself.
	std::string xdg = home.Path() + "/a/b/config";
	ScopedEnv env("XDG_CONFIG_HOME", xdg.c_str());
	BPath path;
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
	EXPECT_EQ(std::string(path.Path()), xdg);
	EXPECT_EQ(ModeOf(home.Path() + "/a"), 0700u);
	EXPECT_EQ(ModeOf(home.Path() + "/a/b"), 0700u);
	EXPECT_EQ(ModeOf(xdg), 0700u);
	// Already there is fine too.
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
}

TEST(FindDirectory, CreateFailsWhereAFileIsInTheWay)
{
	TempHome home;
	ASSERT_TRUE(WriteFileBytes(home.Path() + "/.config", "not a folder"));
	BPath path;
	// Without the create flag the path is just worked out, so the file in the way goes unnoticed;
	// asking to create is what brings the error out.
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, false), B_OK);
	EXPECT_NE(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
	EXPECT_EQ(ReadFileBytes(home.Path() + "/.config"), "not a folder");
}

TEST(FindDirectory, BadArguments)
{
	TempHome home;
	BPath path;
	EXPECT_EQ(find_directory((directory_which)1000, &path), B_BAD_VALUE);
	EXPECT_EQ(path.Path(), nullptr);
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
}

// BPath

struct PathCase {
	const char* dir;
	const char* leaf;
	bool normalize;
	// Without normalize, repeated and trailing slashes go but "." and ".." stay.
	const char* path;  // nullptr: SetTo fails
	const char* leafName;
};

class PathSetToTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathSetToTest, CleansThePath)
{
	const PathCase& c = GetParam();
	BPath path(c.dir, c.leaf, c.normalize);
	// A failed path must give nullptr for both its text and its leaf; leafName is not looked at in
	// these rows.
	if (c.path == nullptr) {
		EXPECT_NE(path.InitCheck(), B_OK);
		EXPECT_EQ(path.Path(), nullptr);
		EXPECT_EQ(path.Leaf(), nullptr);
		return;
	}
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_STREQ(path.Path(), c.path);
	EXPECT_STREQ(path.Leaf(), c.leafName);
}

// The root's leaf is "", not nullptr, and an absolute leaf is refused rather than joined. With
// normalize, ".." stops at the root: "/a/b" with "../../.." goes to "/a", then "/", and the third
// step stays at "/".
INSTANTIATE_TEST_SUITE_P(Cases, PathSetToTest, ::testing::Values(
	PathCase{"/a/b", nullptr, false, "/a/b", "b"},
	PathCase{"//a///b//", nullptr, false, "/a/b", "b"},
	PathCase{"/", nullptr, false, "/", ""},
	PathCase{"///", nullptr, false, "/", ""},
	PathCase{"/a", "b/c", false, "/a/b/c", "c"},
	PathCase{"/a/", "/b", false, nullptr, nullptr},
	PathCase{"/a/./b/../c", nullptr, false, "/a/./b/../c", "c"},
	PathCase{"/a/./b/../c", nullptr, true, "/a/c", "c"},
	PathCase{"/a/b", "../../..", true, "/", ""},
	PathCase{"/a/b", "./c/.", true, "/a/b/c", "c"},
	PathCase{"", nullptr, false, nullptr, nullptr},
	PathCase{nullptr, "x", false, nullptr, nullptr}));

TEST(Path, RelativePathsStartAtTheWorkingDirectory)
{
	TempHome home;
	ScopedCwd cwd(home.Path());
	ASSERT_TRUE(cwd.Ok());
	// The working directory is reported with its links resolved, so the expected text has to start
	// from the resolved home too, in case the temporary folder is reached through a link. realpath
	// allocates the result, hence the copy and the free.
	char* real = realpath(home.Path().c_str(), nullptr);
	ASSERT_NE(real, nullptr);
	std::string base = real;
	free(real);
	EXPECT_EQ(std::string(BPath("x/y").Path()), base + "/x/y");
	EXPECT_EQ(std::string(BPath("..", nullptr, true).Path()), BPath(base.c_str(), "..", true).Path());
}

TEST(Path, LengthLimitIsTheHostsNotTheOld1024)
{
	// Each round adds 101 characters, so the loop ends at 1515, well over 1024. The single names
	// stay at 100 characters, which keeps the limit on one name out of this check.
	std::string longPath;
	while (longPath.size() < 1500)
		longPath += "/" + std::string(100, 'd');
	BPath ok(longPath.c_str());
	ASSERT_EQ(ok.InitCheck(), B_OK);
	EXPECT_EQ(std::string(ok.Path()), longPath);

	while (longPath.size() < PATH_MAX + 10)
		longPath += "/" + std::string(100, 'd');
	EXPECT_EQ(BPath(longPath.c_str()).InitCheck(), B_NAME_TOO_LONG);
	// The limit on a single name is checked on both sides: NAME_MAX + 1 characters fail although
	// the whole path is short, and exactly NAME_MAX pass.
	EXPECT_EQ(BPath(("/" + std::string(NAME_MAX + 1, 'n')).c_str()).InitCheck(), B_NAME_TOO_LONG);
	EXPECT_EQ(BPath(("/" + std::string(NAME_MAX, 'n')).c_str()).InitCheck(), B_OK);
}

TEST(Path, Append)
{
	BPath path("/a");
	EXPECT_EQ(path.Append("b//c/"), B_OK);
	EXPECT_STREQ(path.Path(), "/a/b/c");
	EXPECT_EQ(path.Append("../d", true), B_OK);
	EXPECT_STREQ(path.Path(), "/a/b/d");
	// Errors leave the path as it was.
	EXPECT_EQ(path.Append("/abs"), B_BAD_VALUE);
	EXPECT_EQ(path.Append(nullptr), B_BAD_VALUE);
	EXPECT_EQ(path.Append(std::string(NAME_MAX + 1, 'x').c_str()), B_NAME_TOO_LONG);
	EXPECT_STREQ(path.Path(), "/a/b/d");
	EXPECT_EQ(path.InitCheck(), B_OK);

	BPath empty;
	EXPECT_EQ(empty.Append("x"), B_NO_INIT);
	EXPECT_EQ(empty.Path(), nullptr);
}

TEST(Path, SetToItsOwnText)
{
	// The arguments point into the path's own storage.
	BPath path("/folder/sub");
	// SetTo has to build the new text before it releases the old one, or it would read freed
	// memory here. The second call does the same with a pointer into the middle of the text.
	EXPECT_EQ(path.SetTo(path.Path(), "leaf"), B_OK);
	EXPECT_STREQ(path.Path(), "/folder/sub/leaf");
	EXPECT_EQ(path.SetTo("/x", path.Leaf()), B_OK);
	EXPECT_STREQ(path.Path(), "/x/leaf");
}

TEST(Path, GetParentCopyAndUnset)
{
	BPath path("/a/b");
	BPath parent;
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/a");
	// Source and result are the same object, so the parent must be worked out before the result is
	// overwritten. Going up from "/" fails and leaves the result unset.
	ASSERT_EQ(parent.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/");
	EXPECT_EQ(parent.GetParent(&parent), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(parent.Path(), nullptr);
	EXPECT_EQ(BPath().GetParent(&parent), B_NO_INIT);
	EXPECT_EQ(path.GetParent(nullptr), B_BAD_VALUE);

	// Unsetting the original afterwards shows that the copy holds its own text.
	BPath copy(path);
	path.Unset();
	EXPECT_EQ(path.Path(), nullptr);
	EXPECT_EQ(path.InitCheck(), B_NO_INIT);
	EXPECT_STREQ(copy.Path(), "/a/b");
	path = copy;
	EXPECT_TRUE(path == copy);
}

// entry_ref

TEST(EntryRef, NamesAnEntryByItsAbsolutePath)
{
	// An empty ref gives "" for its path but nullptr for its name, so callers must check the name
	// before using it as a string.
	entry_ref empty;
	EXPECT_STREQ(empty.path(), "");
	EXPECT_EQ(empty.name, nullptr);

	// Made on the heap so it can be deleted while the copies live on; text shared with them would
	// then dangle.
	entry_ref* ref = new entry_ref("/folder//script.py");
	EXPECT_STREQ(ref->path(), "/folder/script.py");
	EXPECT_STREQ(ref->name, "script.py");
	entry_ref copy(*ref);
	entry_ref assigned;
	assigned = *ref;
	EXPECT_TRUE(copy == *ref);
	EXPECT_FALSE(copy != *ref);
	delete ref;
	// Each copy owns its text.
	EXPECT_STREQ(copy.name, "script.py");
	EXPECT_STREQ(assigned.path(), "/folder/script.py");
	EXPECT_TRUE(copy != empty);
	assigned = empty;
	EXPECT_EQ(assigned.name, nullptr);
	EXPECT_TRUE(assigned == empty);
	// Assigning to itself must not free the text before it is copied.
	copy = copy;
	EXPECT_STREQ(copy.name, "script.py");

	EXPECT_STREQ(entry_ref(nullptr).path(), "");
	EXPECT_STREQ(entry_ref("").path(), "");
}

// BEntry

class EntryTest : public ::testing::Test {
protected:
	std::string P(const std::string& name) { return home_.Path() + "/" + name; }
	TempHome home_;
};

TEST_F(EntryTest, MayNameSomethingThatIsNotThereYet)
{
	BEntry entry(P("new.py").c_str());
	ASSERT_EQ(entry.InitCheck(), B_OK);
	// Exists looks at the file system on each call: the same object answers false here and true
	// once the file has been written, without another SetTo.
	EXPECT_FALSE(entry.Exists());
	ASSERT_TRUE(WriteFileBytes(P("new.py"), "x"));
	EXPECT_TRUE(entry.Exists());

	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(entry.GetName(name), B_OK);
	EXPECT_STREQ(name, "new.py");
	BPath path;
	ASSERT_EQ(entry.GetPath(&path), B_OK);
	EXPECT_EQ(std::string(path.Path()), P("new.py"));
	entry_ref ref;
	ASSERT_EQ(entry.GetRef(&ref), B_OK);
	EXPECT_EQ(std::string(ref.path()), P("new.py"));

	BEntry fromRef(&ref);
	EXPECT_TRUE(fromRef.Exists());
	EXPECT_EQ(std::string(BPath(&fromRef).Path()), P("new.py"));
	EXPECT_EQ(std::string(BPath(&ref).Path()), P("new.py"));
}

TEST_F(EntryTest, UninitialisedAndBadArguments)
{
	BEntry entry;
	char name[B_FILE_NAME_LENGTH];
	BPath path;
	// Starts with a path, so the check below can see that a failed GetRef empties it.
	entry_ref ref("/x");
	EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
	EXPECT_FALSE(entry.Exists());
	EXPECT_EQ(entry.GetName(name), B_NO_INIT);
	EXPECT_EQ(entry.GetPath(&path), B_NO_INIT);
	EXPECT_EQ(entry.GetRef(&ref), B_NO_INIT);
	EXPECT_STREQ(ref.path(), "");
	// The null argument is reported even though the entry is uninitialised as well, so the
	// argument check comes before the B_NO_INIT one.
	EXPECT_EQ(entry.GetName(nullptr), B_BAD_VALUE);
	// The cast picks the overload, since SetTo also takes an entry_ref pointer.
	EXPECT_EQ(entry.SetTo((const char*)nullptr), B_BAD_VALUE);
	entry_ref empty;
	EXPECT_EQ(entry.SetTo(&empty), B_BAD_VALUE);
	EXPECT_EQ(BPath((const BEntry*)nullptr).InitCheck(), B_BAD_VALUE);
}

TEST_F(EntryTest, GetNameNeverOverruns)
{
	// The longest name a file system allows fills the buffer exactly.
	std::string leaf(NAME_MAX, 'n');
	BEntry entry(P(leaf).c_str());
	ASSERT_EQ(entry.InitCheck(), B_OK);
	// GetName is given no size and relies on the caller having B_FILE_NAME_LENGTH bytes. The 8
	// extra bytes filled with '#' would show a write past that.
	char buffer[B_FILE_NAME_LENGTH + 8];
	memset(buffer, '#', sizeof buffer);
	ASSERT_EQ(entry.GetName(buffer), B_OK);
	EXPECT_EQ(std::string(buffer), leaf);
	for (size_t i = B_FILE_NAME_LENGTH; i < sizeof buffer; i++)
		EXPECT_EQ(buffer[i], '#');
}

TEST_F(EntryTest, TraverseFollowsLinksAtTheLeaf)
{
	ASSERT_EQ(mkdir(P("real").c_str(), 0755), 0);
	ASSERT_TRUE(WriteFileBytes(P("real/target.py"), "t"));
	// The target is relative to the folder holding the link, not to the working directory.
	ASSERT_EQ(symlink("real/target.py", P("rel").c_str()), 0);          // relative
	ASSERT_EQ(symlink(P("rel").c_str(), P("chain").c_str()), 0);         // link to a link
	ASSERT_EQ(symlink("real/missing.py", P("dangling").c_str()), 0);
	ASSERT_EQ(symlink("loop2", P("loop1").c_str()), 0);
	ASSERT_EQ(symlink("loop1", P("loop2").c_str()), 0);
	// A followed link gives a resolved path, so those rows are compared with the resolved home;
	// the others keep the path as it was given.
	char* realHome = realpath(home_.Path().c_str(), nullptr);
	ASSERT_NE(realHome, nullptr);
	std::string base = realHome;
	free(realHome);

	// A dangling link exists when it is not followed, because the link itself is there; followed,
	// it names the missing target and does not exist. Links that point at each other end in
	// B_LINK_LIMIT. A plain file keeps its path even with traverse set.
	struct Case {
		const char* name;
		bool traverse;
		status_t status;
		std::string path;
		bool exists;
	} cases[] = {
		{"rel", false, B_OK, P("rel"), true},
		{"rel", true, B_OK, base + "/real/target.py", true},
		{"chain", true, B_OK, base + "/real/target.py", true},
		{"dangling", false, B_OK, P("dangling"), true},
		{"dangling", true, B_OK, base + "/real/missing.py", false},
		{"loop1", true, B_LINK_LIMIT, "", false},
		{"real/target.py", true, B_OK, P("real/target.py"), true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.name) + (c.traverse ? " traversed" : ""));
		BEntry entry(P(c.name).c_str(), c.traverse);
		EXPECT_EQ(entry.InitCheck(), c.status);
		EXPECT_EQ(entry.Exists(), c.exists);
		if (c.status == B_OK) {
			BPath path;
			ASSERT_EQ(entry.GetPath(&path), B_OK);
			EXPECT_EQ(std::string(path.Path()), c.path);
		}
	}
}

// BDirectory

class DirectoryTest : public ::testing::Test {
protected:
	std::string P(const std::string& name) { return home_.Path() + "/" + name; }
	TempHome home_;
	// Fixes the umask so the modes don't depend on who runs the tests: 0777 without 022 is the
	// 0755 expected below.
	ScopedUmask mask_{022};
};

TEST_F(DirectoryTest, CreateMakesMissingParents)
{
	BDirectory made;
	// An uninitialised BDirectory will do for an absolute path. When parents are missing, the last
	// folder becomes 0700 along with them.
	EXPECT_EQ(BDirectory().CreateDirectory(P("a/b/c").c_str(), &made), B_OK);
	EXPECT_EQ(made.InitCheck(), B_OK);
	EXPECT_EQ(ModeOf(P("a")), 0700u);
	EXPECT_EQ(ModeOf(P("a/b")), 0700u);
	EXPECT_EQ(ModeOf(P("a/b/c")), 0700u);
	// Only the last one: the usual mode.
	EXPECT_EQ(BDirectory().CreateDirectory(P("a/d").c_str(), nullptr), B_OK);
	EXPECT_EQ(ModeOf(P("a/d")), 0755u);
	EXPECT_EQ(BDirectory().CreateDirectory(P("a/b").c_str(), nullptr), B_FILE_EXISTS);
}

TEST_F(DirectoryTest, CreateRelativeToTheDirectory)
{
	BDirectory dir(home_.Path().c_str());
	ASSERT_EQ(dir.InitCheck(), B_OK);
	EXPECT_EQ(dir.CreateDirectory("x/y", nullptr), B_OK);
	EXPECT_EQ(BDirectory(P("x/y").c_str()).InitCheck(), B_OK);
	// A relative path needs a directory to start from, so here the uninitialised object fails.
	EXPECT_EQ(BDirectory().CreateDirectory("x", nullptr), B_NO_INIT);
	EXPECT_EQ(dir.CreateDirectory(nullptr, nullptr), B_BAD_VALUE);
}

TEST_F(DirectoryTest, FilesInTheWay)
{
	ASSERT_TRUE(WriteFileBytes(P("file"), "data"));
	EXPECT_EQ(BDirectory(P("file").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	EXPECT_EQ(BDirectory(P("missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	// Anything already at the last name gives B_FILE_EXISTS, be it a file or a folder. A file
	// further up the path gives B_NOT_A_DIRECTORY instead, also when more than one level is
	// missing below it.
	EXPECT_EQ(BDirectory().CreateDirectory(P("file").c_str(), nullptr), B_FILE_EXISTS);
	EXPECT_EQ(BDirectory().CreateDirectory(P("file/sub").c_str(), nullptr), B_NOT_A_DIRECTORY);
	EXPECT_EQ(BDirectory().CreateDirectory(P("file/sub/deeper").c_str(), nullptr),
		B_NOT_A_DIRECTORY);
	EXPECT_EQ(ReadFileBytes(P("file")), "data");
}
