// Opening and saving the user's script files.
#include <ScriptFile.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <TempHome.h>

#include "ScriptTestUtil.h"

namespace {

const std::string kPython = "/usr/bin/python3";

std::string Bytes(const char* data, size_t size)
{
	return std::string(data, size);
}

}  // namespace

TEST(ScriptSplit, Cases)
{
	const std::string long_options = " " + std::string(2000, 'o');
	const std::string mid_options = " -X " + std::string(296, 'm');
	struct Case {
		const char* what;
		std::string bytes;
		bool shebang;
		std::string options, text;
	} cases[] = {
		{"option word", "#!/usr/bin/python3 -u\nprint(1)\n", true, " -u", "print(1)\n"},
		{"several options", "#!/p -O -u\nx", true, " -O -u", "x"},
		{"saved options keep their blank", "#!/p  -u\nx", true, "  -u", "x"},
		{"trailing blank clears", "#!/usr/bin/python3 \nline 2\n", true, "", "line 2\n"},
		{"no blank clears", "#!/usr/bin/python3\nline 2", true, "", "line 2"},
		{"blank right after #!", "#! /usr/bin/python3 -u\nx", true, " /usr/bin/python3 -u", "x"},
		{"blank right after #! and nothing more", "#! \nx", true, "", "x"},
		// env's program is part of the interpreter; the options are what follows it.
		{"env line", "#!/usr/bin/env python3\nx", true, "", "x"},
		{"env line with an option", "#!/usr/bin/env python3 -O\nx", true, " -O", "x"},
		{"env -S line", "#!/usr/bin/env -S python3 -X dev -O\nx", true, " -X dev -O", "x"},
		{"env -S as saved", "#!/usr/bin/env -S /usr/bin/python3  -X dev\nx", true, "  -X dev", "x"},
		{"env -S and nothing more", "#!/usr/bin/env -S python3\nx", true, "", "x"},
		{"env alone", "#!/usr/bin/env\nx", true, "", "x"},
		{"another env path", "#!/bin/env python3 -u\nx", true, " -u", "x"},
		{"a name ending in env is not env", "#!/usr/bin/myenv python3\nx", true, " python3", "x"},
		{"env's words are parted by blanks", "#!/usr/bin/env python3\t-O -u\nx", true, " -u", "x"},
		{"first line only, with line feed", "#!/p -u\n", true, " -u", ""},
		{"first line only, no line feed", "#!/p -u", true, " -u", ""},
		{"just #!", "#!", true, "", ""},
		{"last character kept", "#!/p\nabc", true, "", "abc"},
		{"trailing line feeds kept", "#!/p\nabc\n\n", true, "", "abc\n\n"},
		{"CR LF ends the #! line", "#!/p -u\r\nx\r\n", true, " -u", "x\n"},
		{"a CR alone ends the #! line", "#!/p -u\rx\ry", true, " -u", "x\ny"},
		{"not #!: shown whole", "print(1)\n#!/p -u\n", false, "", "print(1)\n#!/p -u\n"},
		{"# alone", "#\n!x", false, "", "#\n!x"},
		{"#! not at the start", " #!/p -u\nx", false, "", " #!/p -u\nx"},
		{"empty file", "", false, "", ""},
		{"line feed only", "\n", false, "", "\n"},
		{"first line over 1280 bytes", "#!/p" + long_options + "\nTEXT", true, long_options, "TEXT"},
		{"options over 255 bytes", "#!/p" + mid_options + "\nT\n", true, mid_options, "T\n"},
		{"NUL kept in the text", Bytes("#!/p\nab\0cd", 10), true, "", Bytes("ab\0cd", 5)},
		{"NUL kept in a whole-file text", Bytes("ab\0cd", 5), false, "", Bytes("ab\0cd", 5)},
		{"NUL ends the options, not the line", Bytes("#!/p -u\0 x\nT", 12), true, " -u", "T"},
	};
	for (const Case& c : cases) {
		OpenedScript out;
		out.options = "left over";
		out.text = "left over";
		ScriptFile::Split(c.bytes, &out);
		EXPECT_EQ(out.shebang, c.shebang) << c.what;
		EXPECT_EQ(out.options, c.options) << c.what;
		EXPECT_EQ(out.text, c.text) << c.what;
	}
}

// A file's line ends and byte-order mark: the editor gets line feeds and no mark, and
// a save writes them back as they were.
TEST(ScriptForm, LineEndsAndTheMarkAreFoundAndWrittenBack)
{
	const std::string bom = "\xEF\xBB\xBF";
	struct Case {
		const char* what;
		std::string bytes;
		bool shebang;
		std::string text;
		LineEnds ends;
		bool mixed;
		bool bom;
		bool round_trip;  // a save gives the bytes back
	} cases[] = {
		{"LF", "a\nb\n", false, "a\nb\n", LineEnds::kLF, false, false, true},
		{"CRLF", "a\r\nb\r\n", false, "a\nb\n", LineEnds::kCRLF, false, false, true},
		{"CR alone, as Python counts it", "a\rb\r", false, "a\nb\n", LineEnds::kCR, false, false, true},
		{"no line end: LF", "abc", false, "abc", LineEnds::kLF, false, false, true},
		{"#! with CRLF", "#!/usr/bin/python3 \r\nx = 1\r\n", true, "x = 1\n", LineEnds::kCRLF,
			false, false, false},
		{"#! with LF, text with CRLF", "#!/usr/bin/python3 \nx = 1\r\ny\r\n", true, "x = 1\ny\n",
			LineEnds::kCRLF, false, false, true},
		{"the #! line's end when the text has none", "#!/p\r\nx", true, "x", LineEnds::kCRLF,
			false, false, false},
		{"mixed: the most common wins", "a\r\nb\r\nc\nd", false, "a\nb\nc\nd", LineEnds::kCRLF,
			true, false, false},
		{"mixed, a tie: the first wins", "a\nb\r\nc", false, "a\nb\nc", LineEnds::kLF, true,
			false, false},
		{"CR LF CR", "a\r\r\nb", false, "a\n\nb", LineEnds::kCR, true, false, false},
		{"a mark", bom + "print(1)\r\n", false, "print(1)\n", LineEnds::kCRLF, false, true, true},
		{"a mark before #!", bom + "#!/usr/bin/python3 \nx\n", true, "x\n", LineEnds::kLF, false,
			true, true},
		{"a mark alone", bom, false, "", LineEnds::kLF, false, true, true},
		{"a mark's bytes later are text", "a" + bom, false, "a" + bom, LineEnds::kLF, false, false,
			true},
	};
	for (const Case& c : cases) {
		OpenedScript out;
		ScriptFile::Split(c.bytes, &out);
		EXPECT_EQ(out.shebang, c.shebang) << c.what;
		EXPECT_EQ(out.text, c.text) << c.what;
		EXPECT_EQ(out.form.line_ends, c.ends) << c.what;
		EXPECT_EQ(out.mixed_line_ends, c.mixed) << c.what;
		EXPECT_EQ(out.form.bom, c.bom) << c.what;
		std::string saved = ScriptFile::SaveBytes(out.shebang, kPython, out.options, out.text,
			out.form);
		if (c.round_trip)
			EXPECT_EQ(saved, c.bytes) << c.what;
		// Opened again, a saved file shows the same text in the same form (line ends that
		// only the #! line told do not outlive it: it is written with a line feed).
		OpenedScript again;
		ScriptFile::Split(saved, &again);
		EXPECT_EQ(again.text, out.text) << c.what;
		if (out.text.find('\n') != std::string::npos)
			EXPECT_EQ(again.form, out.form) << c.what;
		EXPECT_FALSE(again.mixed_line_ends) << c.what;
	}
	// The #! line a save writes ends in a line feed whatever the form, so it runs.
	TextForm crlf{LineEnds::kCRLF, true};
	EXPECT_EQ(ScriptFile::SaveBytes(true, "/usr/bin/python3", "-u", "a\nb", crlf),
		bom + "#!/usr/bin/python3 -u\na\r\nb");
	EXPECT_EQ(ScriptFile::SaveBytes(false, "/p", "", "a\n\nb", TextForm{LineEnds::kCR, false}),
		"a\r\rb");
}

// Where the text starts in the file, and whether it is the file's bytes from there on
// (a copy of it can then be read back from the file).
TEST(ScriptForm, TheTextsPlaceInTheFile)
{
	struct Case {
		std::string bytes;
		size_t offset;
		bool verbatim;
	} cases[] = {
		{"x = 1\n", 0, true},
		{"#!/p -u\nx\n", 8, true},
		{"#!/p -u\r\nx\n", 9, true},
		{"#!/p\rx", 5, true},
		{"\xEF\xBB\xBF#!/p\nx", 8, true},
		{"\xEF\xBB\xBFx\n", 3, true},
		{"x\r\ny\r\n", 0, false},
		{"#!/p\nx\ry", 5, false},
		{"#!/p", 4, true},
	};
	for (const Case& c : cases) {
		OpenedScript out;
		ScriptFile::Split(c.bytes, &out);
		EXPECT_EQ(out.text_offset, c.offset) << c.bytes;
		EXPECT_EQ(out.verbatim, c.verbatim) << c.bytes;
		if (c.verbatim)
			EXPECT_EQ(c.bytes.substr(c.offset), out.text) << c.bytes;
	}
}

TEST(ScriptSave, Bytes)
{
	EXPECT_EQ(ScriptFile::SaveBytes(true, "/usr/bin/python3", "", "print(1)"),
		"#!/usr/bin/python3 \nprint(1)");
	EXPECT_EQ(ScriptFile::SaveBytes(true, "/usr/bin/python3", "-u", "a\n"),
		"#!/usr/bin/python3 -u\na\n");
	// Options read back from a file begin with a blank, so the line gets two.
	EXPECT_EQ(ScriptFile::SaveBytes(true, "/p", " -u", ""), "#!/p  -u\n");
	EXPECT_EQ(ScriptFile::SaveBytes(false, "/p", "-u", "just\nthe text"), "just\nthe text");
	EXPECT_EQ(ScriptFile::SaveBytes(false, "/p", "-u", ""), "");
	// Several words would reach the interpreter as one argument: env -S splits them.
	EXPECT_EQ(ScriptFile::SaveBytes(true, "/usr/bin/python3", " -X dev -O", "x"),
		"#!/usr/bin/env -S /usr/bin/python3  -X dev -O\nx");
	EXPECT_EQ(ScriptFile::SaveBytes(false, "/p", "-X dev", "x"), "x");
}

class ScriptFileTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		dir_ = home_.Path() + "/docs";
		ASSERT_TRUE(MakeFolder(dir_));
	}

	TempHome home_;
	WithUmask umask_{022};
	std::string dir_;
};

TEST_F(ScriptFileTest, SaveAndReadBack)
{
	struct Case {
		bool executable;
		std::string options, text;
		bool shebang;
		std::string read_options;
	} cases[] = {
		{true, "", "print('x')\n", true, ""},
		{true, "", "", true, ""},
		{true, "-u", "a\n\nb", true, " -u"},
		{false, "-u", "print('x')", false, ""},
		{false, "", "", false, ""},
	};
	std::string path = dir_ + "/round.py";
	for (const Case& c : cases) {
		ASSERT_EQ(ScriptFile::Save(path.c_str(), c.executable, kPython, c.options, c.text), B_OK);
		EXPECT_EQ(ReadFileBytes(path), ScriptFile::SaveBytes(c.executable, kPython, c.options, c.text));
		if (c.executable)
			EXPECT_EQ(ModeOf(path), 0755);
		else
			EXPECT_EQ(ModeOf(path), 0644);
		OpenedScript out;
		ASSERT_EQ(ScriptFile::Read(path.c_str(), &out), B_OK);
		EXPECT_EQ(out.shebang, c.shebang);
		EXPECT_EQ(out.options, c.read_options);
		EXPECT_EQ(out.text, c.text);
	}
}

TEST_F(ScriptFileTest, ReadsLargeFilesWhole)
{
	std::string text;
	for (int i = 0; i < 20000; i++)
		text += "print(" + std::to_string(i) + ")\n";
	ASSERT_GT(text.size(), size_t(200000));
	std::string path = dir_ + "/big.py";
	ASSERT_TRUE(WriteFileBytes(path, "#!/p -u\n" + text));
	OpenedScript out;
	ASSERT_EQ(ScriptFile::Read(path.c_str(), &out), B_OK);
	EXPECT_EQ(out.options, " -u");
	EXPECT_EQ(out.text, text);
}

TEST_F(ScriptFileTest, ReadFailureChangesNothing)
{
	std::string unreadable = dir_ + "/locked.py";
	ASSERT_TRUE(WriteFileBytes(unreadable, "#!/p -u\nsecret"));
	chmod(unreadable.c_str(), 0);
	std::vector<std::string> paths = {dir_ + "/missing.py", dir_, dir_ + "/missing/x.py"};
	if (geteuid() != 0)  // root reads it anyway
		paths.push_back(unreadable);
	for (const std::string& path : paths) {
		OpenedScript out;
		out.shebang = true;
		out.options = " kept";
		out.text = "kept text";
		EXPECT_NE(ScriptFile::Read(path.c_str(), &out), B_OK) << path;
		EXPECT_TRUE(out.shebang);
		EXPECT_EQ(out.options, " kept");
		EXPECT_EQ(out.text, "kept text");
	}
	OpenedScript out;
	EXPECT_EQ(ScriptFile::Read(nullptr, &out), B_BAD_VALUE);
}

// A file past the int32 lengths of the text view used to wrap to an empty text; it is
// refused before anything is read. Sparse files: no disk, no memory is spent.
TEST_F(ScriptFileTest, FilesTooLargeForTheEditorAreRefused)
{
	struct Case {
		const char* name;
		off_t size;
	} cases[] = {
		{"2GiB.py", off_t(1) << 31},
		{"4GiB-plus-one.py", (off_t(1) << 32) + 1},  // would wrap to one byte
		{"huge.py", off_t(1) << 40},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = dir_ + "/" + c.name;
		ASSERT_TRUE(WriteFileBytes(path, "#!/p -u\n"));
		ASSERT_EQ(truncate(path.c_str(), c.size), 0);
		OpenedScript out;
		out.shebang = true;
		out.options = " kept";
		out.text = "kept text";
		status_t status = ScriptFile::Read(path.c_str(), &out);
		EXPECT_EQ(status, B_FILE_TOO_LARGE);
		EXPECT_STREQ(status_string(status), "The file is too large for the editor");
		EXPECT_EQ(out.options, " kept");
		EXPECT_EQ(out.text, "kept text");
	}
}

TEST_F(ScriptFileTest, APipeIsRefusedAtOnce)
{
	std::string path = dir_ + "/pipe.py";
	ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
	alarm(20);  // a read that blocks ends the test rather than hanging it
	OpenedScript out;
	out.text = "kept text";
	status_t status = ScriptFile::Read(path.c_str(), &out);
	alarm(0);
	EXPECT_EQ(status, B_NOT_A_REGULAR_FILE);
	EXPECT_STREQ(status_string(status), "Not a regular file");
	EXPECT_EQ(out.text, "kept text");
	EXPECT_EQ(ScriptFile::Read("/dev/zero", &out), B_NOT_A_REGULAR_FILE);
}

TEST_F(ScriptFileTest, FailedSaveLeavesTheOldFile)
{
	std::string plain = dir_ + "/plain";
	ASSERT_TRUE(WriteFileBytes(plain, "old bytes\n"));
	// A path through a regular file fails for every user, root included.
	EXPECT_NE(ScriptFile::Save((plain + "/x.py").c_str(), true, kPython, "", "new"), B_OK);
	EXPECT_EQ(ReadFileBytes(plain), "old bytes\n");
	EXPECT_EQ(ModeOf(plain), 0644);

	// A folder is not replaced by a file.
	std::string folder = dir_ + "/folder";
	ASSERT_TRUE(MakeFolder(folder));
	EXPECT_EQ(ScriptFile::Save(folder.c_str(), true, kPython, "", "new"), B_IS_A_DIRECTORY);
	EXPECT_EQ(ModeOf(folder), 0755);
	EXPECT_TRUE(FolderNames(folder).empty());

	EXPECT_EQ(FolderNames(dir_), (std::vector<std::string>{"folder", "plain"}));
}

// A full disk, as a file size limit: writing past it fails with EFBIG. The limit is
// set in a child process so the test process keeps writing freely.
TEST_F(ScriptFileTest, FullDiskLeavesTheOldFile)
{
	std::string path = dir_ + "/script.py";
	const std::string old = "#!/p -u\nold contents\n";
	ASSERT_TRUE(WriteFileBytes(path, old));
	ASSERT_EQ(chmod(path.c_str(), 0644), 0);
	std::string text(1 << 20, 'x');

	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		signal(SIGXFSZ, SIG_IGN);
		rlimit limit = {4096, 4096};
		if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
			_exit(2);
		status_t status = ScriptFile::Save(path.c_str(), true, kPython, "", text);
		_exit(status == B_OK ? 0 : 1);
	}
	int wait_status = 0;
	ASSERT_EQ(waitpid(child, &wait_status, 0), child);
	ASSERT_TRUE(WIFEXITED(wait_status));
	EXPECT_EQ(WEXITSTATUS(wait_status), 1);
	EXPECT_EQ(ReadFileBytes(path), old);
	EXPECT_EQ(ModeOf(path), 0644);  // no mode change after a failed save
	EXPECT_EQ(FolderNames(dir_), (std::vector<std::string>{"script.py"}));
}

// Names that a shell would split or act on: the mode of exactly that file changes.
TEST_F(ScriptFileTest, ModeChangesOnlyTheSavedFile)
{
	const std::vector<std::string> names = {
		"a b.py", "it's.py", "say \"hi\".py", "semi;colon.py", "$(touch pwned).py",
		"`touch pwned`.py", "line\nfeed.py", "-leading.py", "*.py",
	};
	const std::vector<std::string> decoys = {"a", "b.py", "it", "s.py", "semi", "colon.py",
		"pwned", "-", "leading.py", "line", "feed.py"};
	InFolder in(dir_);  // a leading dash is only a danger in a relative name
	ASSERT_TRUE(in.Ok());
	for (const std::string& name : decoys)
		ASSERT_TRUE(WriteFileBytes(name, "decoy"));
	for (const std::string& name : names)
		ASSERT_TRUE(WriteFileBytes(name, "old"));
	// "pwned" must stay the decoy written above, not be touched again.
	ASSERT_EQ(chmod("pwned", 0600), 0);

	for (const std::string& name : names) {
		for (bool executable : {true, false}) {
			std::string path = name[0] == '-' ? name : dir_ + "/" + name;
			ASSERT_EQ(ScriptFile::Save(path.c_str(), executable, kPython, "", "text"), B_OK) << name;
			EXPECT_EQ(ReadFileBytes(name), ScriptFile::SaveBytes(executable, kPython, "", "text"));
			for (const std::string& other : names)
				EXPECT_EQ(ModeOf(other), other == name && executable ? 0755 : 0644)
					<< "saved " << name << ", looked at " << other;
			for (const std::string& decoy : decoys) {
				EXPECT_EQ(ModeOf(decoy), decoy == "pwned" ? 0600 : 0644) << decoy;
				EXPECT_EQ(ReadFileBytes(decoy), "decoy") << decoy;
			}
		}
	}
	EXPECT_EQ(FolderNames(dir_).size(), names.size() + decoys.size());
}

TEST_F(ScriptFileTest, SavingThroughALinkWritesItsTarget)
{
	std::string target = dir_ + "/target.py";
	std::string link = dir_ + "/link.py";
	ASSERT_TRUE(WriteFileBytes(target, "old"));
	ASSERT_EQ(symlink("target.py", link.c_str()), 0);

	ASSERT_EQ(ScriptFile::Save(link.c_str(), true, kPython, "-u", "new"), B_OK);

	struct stat st;
	ASSERT_EQ(lstat(link.c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	char buffer[64] = {};
	EXPECT_EQ(readlink(link.c_str(), buffer, sizeof buffer - 1), 9);
	EXPECT_STREQ(buffer, "target.py");
	EXPECT_EQ(ReadFileBytes(target), "#!/usr/bin/python3 -u\nnew");
	EXPECT_EQ(ModeOf(target), 0755);
	EXPECT_EQ(FolderNames(dir_), (std::vector<std::string>{"link.py", "target.py"}));
}
