// The runner's files and command lines, and runs through the fake terminal.
#include <ScriptRunner.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <OS.h>
#include <RunBootstrap.h>
#include <TempHome.h>

#include "ScriptTestUtil.h"

namespace {

const std::string kTestsDir = SCRIVLET_TESTS_DIR;
const std::string kShell = "/bin/bash";
const std::string kPython = "/usr/bin/python3";
const std::string kPress = "\nPress <Enter> to continue\n";

// Texts that a shell would split, expand or run if they reached it unquoted.
const std::vector<std::string> kHostile = {
	"",
	"plain",
	"two words  and\ttab",
	"it's",
	"''",
	"\"double\" quotes",
	"$HOME and ${HOME}",
	"$(echo expanded)",
	"`echo expanded`",
	"a;b && c | d > e",
	"line\nfeed\n",
	"-n",
	"--help",
	"back\\slash\\",
	"*?[a]~!#",
	"caf\xC3\xA9 \xFF",
	"'; echo injected; '",
};

std::string ShellOutput(const std::string& command)
{
	std::string out;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return "<popen failed>";
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
		out.append(buffer, got);
	pclose(pipe);
	return out;
}

bool Executable(const std::string& path)
{
	int mode = ModeOf(path);
	return mode >= 0 && (mode & 0100) != 0;
}

class RunnerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		term_dir_ = home_.Path() + "/term";
		ASSERT_TRUE(MakeFolder(term_dir_));
		setenv("FAKE_TERM_DIR", term_dir_.c_str(), 1);
	}
	void TearDown() override { unsetenv("FAKE_TERM_DIR"); }

	static std::string FakeTerminal() { return ScriptRunner::Quote(kTestsDir + "/fake-terminal"); }
	static std::string FakeDocs() { return ScriptRunner::Quote(kTestsDir + "/fake-docs"); }

	RunJob Job(bool run_mode) const
	{
		RunJob job;
		job.run_mode = run_mode;
		job.shell_path = kShell;
		job.python_path = kPython;
		job.terminal_path = FakeTerminal();
		job.docs_path = FakeDocs();
		return job;
	}

	std::vector<std::vector<std::string>> TerminalCalls() const
	{
		return ReadCallRecords(term_dir_ + "/args");
	}
	std::string TerminalOutput() const { return ReadFileBytes(term_dir_ + "/output"); }

	static bool HavePython() { return access(kPython.c_str(), X_OK) == 0; }

	TempHome home_;
	std::string term_dir_;
};

}  // namespace

const char kStatusLines[] =
	"status=$?\n"
	"if [ $status -gt 128 ]; then echo \"Killed by signal $((status - 128))\";"
	" elif [ $status -ne 0 ]; then echo \"Exit status $status\"; fi\n";

TEST(ScriptBytes, Wrapper)
{
	EXPECT_EQ(ScriptRunner::WrapperBytes("/bin/bash", {"/home/u/.config/Scrivlet/Scrivlet_Script"},
		"/home/u/.config/Scrivlet/Run_Status"),
		"#!/bin/bash\n'/home/u/.config/Scrivlet/Scrivlet_Script'\n" + std::string(kStatusLines)
		+ "echo $status >'/home/u/.config/Scrivlet/Run_Status'\n"
		"echo \"\nPress <Enter> to continue\"\nread");
	// Paths with quotes or blanks stay one command word each.
	std::string wrapper = ScriptRunner::WrapperBytes("/bin/sh",
		{"/h/it's/Run_Bootstrap", "/h/it's/Scrivlet_Script", "/h/my docs/a b.py"}, "/h/it's/S");
	EXPECT_EQ(wrapper, "#!/bin/sh\n'/h/it'\\''s/Run_Bootstrap' '/h/it'\\''s/Scrivlet_Script'"
		" '/h/my docs/a b.py'\n" + std::string(kStatusLines)
		+ "echo $status >'/h/it'\\''s/S'\necho \"\nPress <Enter> to continue\"\nread");
	EXPECT_EQ(wrapper.substr(wrapper.size() - 4), "read");
}

// The wrapper says how a script ended when that was not 0, above the prompt, and notes
// the status for the editor.
TEST_F(RunnerTest, WrapperReportsHowTheScriptEnded)
{
	if (!HavePython())
		GTEST_SKIP() << kPython << " is not installed";
	struct Case {
		const char* text;
		std::string shown;
		int status;
	} cases[] = {
		{"print('fine')", "fine\n", 0},
		{"import sys\nsys.exit(3)", "Exit status 3\n", 3},
		{"import os, signal\nos.kill(os.getpid(), signal.SIGTERM)", "Killed by signal 15\n", 143},
	};
	for (const Case& c : cases) {
		unlink((term_dir_ + "/output").c_str());
		RunJob job = Job(true);
		job.text = c.text;
		RunOutcome outcome;
		EXPECT_TRUE(ScriptRunner::Run(job, true, &outcome)) << c.text;
		EXPECT_TRUE(outcome.error.empty()) << outcome.error;
		// (bash itself may say "Terminated" first)
		std::string output = TerminalOutput();
		std::string tail = c.shown + kPress;
		EXPECT_TRUE(output.size() >= tail.size()
			&& output.compare(output.size() - tail.size(), tail.size(), tail) == 0)
			<< c.text << ": " << output;
		EXPECT_EQ(outcome.script_status, c.status) << c.text;
		EXPECT_EQ(ScriptRunner::DescribeStatus(outcome.script_status),
			c.status == 0 ? "" : c.shown.substr(0, c.shown.size() - 1));
	}
}

// The terminal starts in the document's folder, or in the home folder when there is no
// document file. A run finds the modules beside the document as sys.path[0] and leaves
// PYTHONPATH alone; the Python terminal gets the folder first on PYTHONPATH, unless a
// ":" in its name would part it there.
TEST_F(RunnerTest, LaunchStartsInTheDocumentsFolder)
{
	if (!HavePython())
		GTEST_SKIP() << kPython << " is not installed";
	std::string project = home_.Path() + "/my project";
	ASSERT_TRUE(MakeFolder(project));
	ASSERT_TRUE(WriteFileBytes(project + "/helper.py", "NAME = 'helper beside the script'\n"));
	setenv("PYTHONPATH", "/already/there", 1);
	RunJob job = Job(true);
	job.file_path = project + "/main.py";
	job.directory = project;
	job.module_folder = project;
	job.text = "import helper, os, sys\nprint(helper.NAME)\nprint(os.path.exists('helper.py'))\n"
		"print(sys.path[0])";
	EXPECT_TRUE(ScriptRunner::Run(job, true));
	EXPECT_EQ(TerminalOutput(), "helper beside the script\nTrue\n" + project + "\n" + kPress);
	EXPECT_EQ(ReadCallRecords(term_dir_ + "/cwd").at(0), (std::vector<std::string>{project}));
	EXPECT_EQ(ReadCallRecords(term_dir_ + "/pythonpath").at(0),
		(std::vector<std::string>{"/already/there"}));

	// No file: the home folder; the Python terminal in the document's folder.
	unsetenv("PYTHONPATH");
	RunJob unnamed = Job(true);
	unnamed.text = "print('x')";
	EXPECT_TRUE(ScriptRunner::Run(unnamed, true));
	std::string colon = home_.Path() + "/a:b";
	ASSERT_TRUE(MakeFolder(colon));
	for (const std::string& folder : {project, colon}) {
		RunJob term = Job(true);
		term.directory = folder;
		term.module_folder = folder;
		ScriptRunner::RunTerm(term);
	}
	auto cwd = ReadCallRecords(term_dir_ + "/cwd");
	auto paths = ReadCallRecords(term_dir_ + "/pythonpath");
	ASSERT_EQ(cwd.size(), 4u);
	EXPECT_EQ(cwd[1], (std::vector<std::string>{home_.Path()}));
	EXPECT_EQ(paths[1], (std::vector<std::string>{"<unset>"}));
	EXPECT_EQ(cwd[2], (std::vector<std::string>{project}));
	EXPECT_EQ(paths[2], (std::vector<std::string>{project}));
	EXPECT_EQ(cwd[3], (std::vector<std::string>{colon}));
	EXPECT_EQ(paths[3], (std::vector<std::string>{"<unset>"}));
}

// A launch that cannot work says why before anything is started; a terminal command
// the shell cannot start says what the shell reported.
TEST_F(RunnerTest, LaunchFailuresAreReported)
{
	std::string noexec = home_.Path() + "/not-executable";
	{
		FILE* f = fopen(noexec.c_str(), "w");
		ASSERT_NE(f, nullptr);
		fclose(f);
		chmod(noexec.c_str(), 0644);
	}
	struct Case {
		const char* what;
		std::string terminal, shell, python, expected;
		bool started;
	} cases[] = {
		{"missing terminal", "/no/such/xterm -e", kShell, kPython,
			"The Terminal setting \xE2\x80\x9C/no/such/xterm -e\xE2\x80\x9D names "
			"\xE2\x80\x9C/no/such/xterm\xE2\x80\x9D, which is not an executable program.", false},
		{"terminal not on PATH", "no-such-terminal-x -e", kShell, kPython,
			"not an executable program on the PATH.", false},
		{"terminal not executable", noexec + " -e", kShell, kPython, "not an executable program", false},
		{"empty terminal", "  ", kShell, kPython, "The Terminal setting is empty", false},
		{"missing shell", FakeTerminal(), "/no/such/bash", kPython,
			"The Shell setting \xE2\x80\x9C/no/such/bash\xE2\x80\x9D is not an executable program", false},
		{"missing python", FakeTerminal(), kShell, "/no/python3", "The Python setting", false},
		{"shell reports 127", "'/no/such/term' -e", kShell, kPython, "(status 127)", true},
		{"shell reports 126", ScriptRunner::Quote(noexec) + " -e", kShell, kPython, "(status 126)", true},
	};
	for (const Case& c : cases) {
		unlink((term_dir_ + "/args").c_str());
		RunJob job = Job(true);
		job.terminal_path = c.terminal;
		job.shell_path = c.shell;
		job.python_path = c.python;
		RunOutcome outcome;
		ScriptRunner::Run(job, true, &outcome);
		EXPECT_NE(outcome.error.find(c.expected), std::string::npos) << c.what << ": " << outcome.error;
		EXPECT_EQ(outcome.ran, c.started) << c.what;
		EXPECT_TRUE(TerminalCalls().empty()) << c.what;
	}
	RunJob term = Job(true);
	term.terminal_path = "/no/such/xterm -e";
	RunOutcome outcome;
	ScriptRunner::RunTerm(term, &outcome);
	EXPECT_NE(outcome.error.find("The Terminal setting"), std::string::npos);
	EXPECT_FALSE(outcome.ran);
}

// Execute permission as chmod +x gives it: for every class the umask lets through.
TEST_F(RunnerTest, AddExecuteFollowsTheUmask)
{
	std::string file = home_.Path() + "/f";
	FILE* f = fopen(file.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fclose(f);
	for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
		WithUmask with(mask);
		chmod(file.c_str(), 0640);
		EXPECT_EQ(ScriptRunner::AddExecute(file), B_OK);
		EXPECT_EQ(ModeOf(file), static_cast<int>(0640 | (0111 & ~mask))) << std::oct << mask;
	}
}

TEST(ScriptBytes, RunScript)
{
	struct Case {
		const char* what;
		std::string options, text, expected;
	} cases[] = {
		{"options and text", "-u", "print(1)", "#!/usr/bin/python3 -u\nprint(1)\n"},
		{"empty options end the line in the blank", "", "x = 1", "#!/usr/bin/python3 \nx = 1\n"},
		{"empty editor", "", "", "#!/usr/bin/python3 \n\n"},
		{"text ending in a line feed", "", "a\nb\n", "#!/usr/bin/python3 \na\nb\n\n"},
		{"NUL bytes are kept", "-u", std::string("a\0b", 3), std::string("#!/usr/bin/python3 -u\na\0b\n", 26)},
		// Linux passes all of a "#!" line's options as one argument: env -S splits them.
		{"several words go through env -S", "-X dev -O", "x", "#!/usr/bin/env -S /usr/bin/python3 -X dev -O\nx\n"},
		{"one word with blanks around it", " -O ", "x", "#!/usr/bin/python3  -O \nx\n"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ScriptRunner::RunScriptBytes("/usr/bin/python3", c.options, c.text), c.expected)
			<< c.what;
}

TEST(ScriptBytes, DocScript)
{
	EXPECT_EQ(ScriptRunner::DocScriptBytes("/bin/bash", "/usr/bin/pydoc3", "os.path"),
		"#!/bin/bash\n/usr/bin/pydoc3 'os.path'\n");
	// A word that begins with a dash comes after "--", so it is looked up, not obeyed.
	EXPECT_EQ(ScriptRunner::DocScriptBytes("/bin/bash", "/usr/bin/pydoc3", "-w"),
		"#!/bin/bash\n/usr/bin/pydoc3 -- '-w'\n");
	// The Docs setting is a command line and goes in unchanged.
	EXPECT_EQ(ScriptRunner::DocScriptBytes("/bin/bash", "python3 -m pydoc", "it's $x"),
		"#!/bin/bash\npython3 -m pydoc 'it'\\''s $x'\n");
}

TEST(ScriptBytes, CommandLines)
{
	EXPECT_EQ(ScriptRunner::TerminalLine("/usr/bin/xterm -e", "/h/x/Container_View"),
		"/usr/bin/xterm -e '/h/x/Container_View'");
	EXPECT_EQ(ScriptRunner::PythonTerminalLine("/usr/bin/xterm -e", "/usr/bin/python3"),
		"/usr/bin/xterm -e /usr/bin/python3");
	// A long setting is never cut, so the line cannot turn into another command.
	std::string terminal = "/usr/bin/xterm -T " + std::string(3000, 'x') + " -e";
	std::string line = ScriptRunner::TerminalLine(terminal, "/w");
	EXPECT_EQ(line, terminal + " '/w'");
}

// Each text, quoted, reaches a command as exactly one argument equal to itself, under
// the shell that runs the command lines and the one that runs the scripts.
TEST(ScriptBytes, QuoteRoundTripThroughShells)
{
	for (const std::string& text : kHostile) {
		std::string command = "printf %s " + ScriptRunner::Quote(text);
		EXPECT_EQ(ShellOutput(command), text) << "sh: " << command;
		std::string nested = "/bin/bash -c " + ScriptRunner::Quote(command);
		EXPECT_EQ(ShellOutput(nested), text) << "bash: " << nested;
		std::string count = "set -- " + ScriptRunner::Quote(text) + "; printf %s $#";
		EXPECT_EQ(ShellOutput(count), "1") << count;
	}
}

TEST_F(RunnerTest, ProgramFolderFollowsTheSettingsFolder)
{
	std::string folder;
	ASSERT_TRUE(ScriptRunner::ProgramFolder(&folder));
	EXPECT_EQ(folder, home_.ProgramFolder());
	EXPECT_FALSE(FileExists(folder));  // looking it up creates nothing
}

TEST_F(RunnerTest, WriteWithoutLaunchWritesBothFilesAndStartsNothing)
{
	RunJob job = Job(true);
	job.options = "-u";
	job.text = "print('hi')\n";
	ASSERT_TRUE(FileExists(home_.Path()));
	EXPECT_FALSE(FileExists(home_.Path() + "/.config"));  // made on the way

	EXPECT_FALSE(ScriptRunner::Run(job, false));

	std::string folder = home_.ProgramFolder();
	std::string script = folder + "/Scrivlet_Script";
	std::string wrapper = folder + "/Container_View";
	std::string bootstrap = folder + "/Run_Bootstrap";
	// The wrapper runs the bootstrap on the run script, under the name "untitled" in the
	// folder where the run starts (the home folder).
	EXPECT_EQ(ReadFileBytes(wrapper), ScriptRunner::WrapperBytes(kShell,
		{bootstrap, script, folder + "/Run_Error", home_.Path() + "/untitled"},
		folder + "/Run_Status"));
	EXPECT_EQ(ReadFileBytes(script), "#!/usr/bin/python3 -u\nprint('hi')\n\n");
	EXPECT_EQ(ReadFileBytes(bootstrap),
		std::string("#!/usr/bin/python3 -u\n") + RunBootstrap::Source());
	EXPECT_TRUE(Executable(wrapper));
	EXPECT_TRUE(Executable(bootstrap));
	EXPECT_EQ(ModeOf(script) & 0111, 0);
	EXPECT_EQ(FolderNames(folder),
		(std::vector<std::string>{"Container_View", "Run_Bootstrap", "Scrivlet_Script"}));
	EXPECT_TRUE(TerminalCalls().empty());
}

TEST_F(RunnerTest, LaunchRunsTheWrapperInTheTerminal)
{
	if (!HavePython())
		GTEST_SKIP() << kPython << " is not installed";
	RunJob job = Job(true);
	job.options = "-O";  // makes __debug__ false, so the options are seen to arrive
	job.text = "import sys\nprint('ran', __debug__)\nprint('err', file=sys.stderr)";

	EXPECT_TRUE(ScriptRunner::Run(job, true));

	std::string folder = home_.ProgramFolder();
	std::string wrapper = folder + "/Container_View";
	// Run returns once the terminal has ended, so all of this is there already.
	EXPECT_EQ(TerminalCalls(), (std::vector<std::vector<std::string>>{{wrapper}}));
	EXPECT_EQ(TerminalOutput(), "ran False\nerr\n" + kPress);
	EXPECT_TRUE(Executable(wrapper));
	EXPECT_TRUE(Executable(folder + "/Scrivlet_Script"));
}

TEST_F(RunnerTest, TerminalSettingWithItsOwnOptions)
{
	if (!HavePython())
		GTEST_SKIP() << kPython << " is not installed";
	RunJob job = Job(true);
	job.terminal_path = FakeTerminal() + " --flag -T 'a title'";
	job.text = "print('ok')";

	EXPECT_TRUE(ScriptRunner::Run(job, true));

	std::string wrapper = home_.ProgramFolder() + "/Container_View";
	EXPECT_EQ(TerminalCalls(),
		(std::vector<std::vector<std::string>>{{"--flag", "-T", "a title", wrapper}}));
	EXPECT_EQ(TerminalOutput(), "ok\n" + kPress);
}

TEST_F(RunnerTest, DocumentationLookupPassesTheWordAsOneArgument)
{
	const std::vector<std::string> words = {
		"os.path",
		"two words",
		"it's \"quoted\"",
		"$HOME $(touch pwned) `touch pwned`",
		"a; touch pwned",
		"first line\nsecond line",
		"-k",
	};
	InFolder in(home_.Path());
	ASSERT_TRUE(in.Ok());
	std::string docs_args = term_dir_ + "/docs-args";
	for (const std::string& word : words) {
		unlink(docs_args.c_str());
		unlink((term_dir_ + "/output").c_str());
		RunJob job = Job(false);
		job.word = word;

		EXPECT_TRUE(ScriptRunner::Run(job, true)) << word;

		std::string script = home_.ProgramFolder() + "/PythonDoc";
		EXPECT_EQ(ReadFileBytes(script), ScriptRunner::DocScriptBytes(kShell, FakeDocs(), word));
		// fake-docs ends each argument with a NUL: exactly one argument, the word, after
		// "--" when it looks like an option.
		bool dash = word[0] == '-';
		EXPECT_EQ(ReadFileBytes(docs_args), (dash ? std::string("--", 3) : std::string())
			+ word + std::string(1, '\0')) << word;
		EXPECT_EQ(TerminalOutput(), (dash ? "docs for: --\n" : "") + std::string("docs for: ")
			+ word + "\n" + kPress) << word;
	}
	EXPECT_FALSE(FileExists(home_.Path() + "/pwned"));
	EXPECT_FALSE(FileExists(home_.ProgramFolder() + "/pwned"));
	// The real documentation tool takes the word after "--" as a word to look up, not
	// as its keyword search.
	if (access("/usr/bin/pydoc3", X_OK) == 0) {
		unlink((term_dir_ + "/output").c_str());
		RunJob job = Job(false);
		job.docs_path = "/usr/bin/pydoc3";
		job.word = "-kzzqx";
		EXPECT_TRUE(ScriptRunner::Run(job, true));
		EXPECT_NE(TerminalOutput().find("No Python documentation found for '-kzzqx'"),
			std::string::npos) << TerminalOutput();
	}
	// The doc lookup leaves the run script alone.
	EXPECT_FALSE(FileExists(home_.ProgramFolder() + "/Scrivlet_Script"));
}

// A settings folder whose path holds characters a shell would act on: the files land
// in exactly that folder, the chmod lines touch exactly them, and the launch works.
TEST_F(RunnerTest, HostileHomeFolder)
{
	if (!HavePython())
		GTEST_SKIP() << kPython << " is not installed";
	const std::string name = "we ird 'q' \"d\" $(touch pwned) `touch pwned`; touch pwned\n-x";
	std::string hostile_home = home_.Path() + "/" + name;
	ASSERT_TRUE(MakeFolder(hostile_home));
	setenv("HOME", hostile_home.c_str(), 1);
	InFolder in(home_.Path());  // where a stray `touch pwned` would land
	ASSERT_TRUE(in.Ok());

	RunJob job = Job(true);
	job.text = "import sys\nprint('in the odd home', sys.argv[0] == __file__)";
	RunFiles files;
	ASSERT_TRUE(ScriptRunner::WriteFiles(job, &files));
	std::string script = files.script, wrapper = files.wrapper;

	std::string folder = hostile_home + "/.config/Scrivlet";
	EXPECT_EQ(script, folder + "/Scrivlet_Script");
	EXPECT_EQ(wrapper, folder + "/Container_View");
	EXPECT_EQ(files.bootstrap, folder + "/Run_Bootstrap");
	EXPECT_EQ(files.error, folder + "/Run_Error");
	EXPECT_EQ(files.status, folder + "/Run_Status");
	EXPECT_EQ(ReadFileBytes(wrapper), ScriptRunner::WrapperBytes(kShell,
		{files.bootstrap, script, files.error, hostile_home + "/untitled"}, files.status));
	EXPECT_TRUE(Executable(wrapper));
	EXPECT_EQ(ModeOf(script) & 0111, 0);

	EXPECT_TRUE(ScriptRunner::Run(job, true));
	EXPECT_EQ(TerminalCalls(), (std::vector<std::vector<std::string>>{{wrapper}}));
	EXPECT_EQ(TerminalOutput(), "in the odd home True\n" + kPress);
	EXPECT_TRUE(Executable(script));

	EXPECT_EQ(FolderNames(home_.Path()), (std::vector<std::string>{"term", name}));
	EXPECT_EQ(FolderNames(hostile_home), (std::vector<std::string>{".config"}));
	EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"Container_View",
		"Run_Bootstrap", "Run_Status", "Scrivlet_Script"}));
}

TEST_F(RunnerTest, NoSettingsFolderWritesAndStartsNothing)
{
	InFolder in(home_.Path());
	ASSERT_TRUE(in.Ok());
	const char* homes[] = {nullptr, "", "relative/home"};
	for (const char* home : homes) {
		if (home == nullptr)
			unsetenv("HOME");
		else
			setenv("HOME", home, 1);
		setenv("XDG_CONFIG_HOME", "relative/config", 1);  // ignored: not absolute
		std::string folder;
		RunFiles files;
		EXPECT_FALSE(ScriptRunner::ProgramFolder(&folder));
		EXPECT_FALSE(ScriptRunner::WriteFiles(Job(true), &files));
		EXPECT_FALSE(ScriptRunner::Run(Job(true), true));
		EXPECT_FALSE(ScriptRunner::Run(Job(false), true));
	}
	unsetenv("XDG_CONFIG_HOME");
	EXPECT_EQ(FolderNames(home_.Path()), (std::vector<std::string>{"term"}));
	EXPECT_TRUE(FolderNames(term_dir_).empty());
}

TEST_F(RunnerTest, PythonTerminal)
{
	RunJob job = Job(true);
	job.terminal_path = FakeTerminal() + " --flag";
	job.python_path = kPython;
	ScriptRunner::RunTerm(job);
	EXPECT_EQ(TerminalCalls(), (std::vector<std::vector<std::string>>{{"--flag", kPython}}));
	if (HavePython()) {
		EXPECT_EQ(TerminalOutput(), "fake-terminal python\n");
	}
	// RunTerm writes no file.
	EXPECT_FALSE(FileExists(home_.Path() + "/.config"));
}

// Writers at the same moment (a Run and a Scan share the wrapper; a Run and the save
// at quit share the run script) never leave a mixed or half-written file, and a
// reader never sees one either.
TEST_F(RunnerTest, ConcurrentWritersLeaveWholeFiles)
{
	RunJob first = Job(true);
	first.text = std::string(300000, 'a');
	RunJob second = Job(true);
	second.text = std::string(200000, 'b') + "\n";
	RunJob docs = Job(false);
	docs.word = "os";

	std::string folder = home_.ProgramFolder();
	std::string script = folder + "/Scrivlet_Script";
	std::string wrapper = folder + "/Container_View";
	const std::string scripts[] = {
		ScriptRunner::RunScriptBytes(kPython, "", first.text),
		ScriptRunner::RunScriptBytes(kPython, "", second.text),
	};
	const std::string wrappers[] = {
		ScriptRunner::WrapperBytes(kShell, {folder + "/Run_Bootstrap", script,
			folder + "/Run_Error", home_.Path() + "/untitled"}, folder + "/Run_Status"),
		ScriptRunner::WrapperBytes(kShell, {folder + "/PythonDoc"}, folder + "/Run_Status"),
	};

	std::atomic<bool> done{false};
	std::atomic<int> bad_script{0}, bad_wrapper{0}, seen{0};
	std::thread reader([&] {
		while (!done) {
			if (FileExists(script)) {
				std::string bytes = ReadFileBytes(script);
				if (bytes != scripts[0] && bytes != scripts[1])
					bad_script++;
				seen++;
			}
			if (FileExists(wrapper)) {
				std::string bytes = ReadFileBytes(wrapper);
				if (bytes != wrappers[0] && bytes != wrappers[1])
					bad_wrapper++;
			}
		}
	});
	auto writer = [](const RunJob& job) {
		for (int i = 0; i < 30; i++) {
			RunFiles files;
			ScriptRunner::WriteFiles(job, &files);
		}
	};
	std::thread a(writer, std::cref(first));
	std::thread b(writer, std::cref(second));
	std::thread c(writer, std::cref(docs));
	a.join();
	b.join();
	c.join();
	done = true;
	reader.join();

	EXPECT_EQ(bad_script, 0);
	EXPECT_EQ(bad_wrapper, 0);
	EXPECT_GT(seen, 0);
	std::string last_script = ReadFileBytes(script);
	EXPECT_TRUE(last_script == scripts[0] || last_script == scripts[1]);
	std::string last_wrapper = ReadFileBytes(wrapper);
	EXPECT_TRUE(last_wrapper == wrappers[0] || last_wrapper == wrappers[1]);
	EXPECT_EQ(ReadFileBytes(folder + "/PythonDoc"),
		ScriptRunner::DocScriptBytes(kShell, FakeDocs(), "os"));
	EXPECT_TRUE(Executable(wrapper));
	// No temporary file is left behind.
	EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"Container_View", "PythonDoc",
		"Run_Bootstrap", "Scrivlet_Script"}));
}

namespace {

int32 RunThread(void* data)
{
	ScriptRunner::Run(*static_cast<RunJob*>(data), true);
	return 0;
}

}  // namespace

// A runner killed while its terminal is open holds nothing: the next writer goes
// ahead at once, and the terminal it started keeps running.
TEST_F(RunnerTest, KilledRunnerLeavesWritesFree)
{
	std::string started = term_dir_ + "/started";
	std::string finished = term_dir_ + "/finished";
	RunJob job = Job(true);
	job.terminal_path = "touch " + ScriptRunner::Quote(started) + "; sleep 1; touch "
		+ ScriptRunner::Quote(finished) + "; :";

	thread_id thread = spawn_thread(RunThread, "rp", B_URGENT_DISPLAY_PRIORITY, &job);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(resume_thread(thread), B_OK);
	for (int i = 0; i < 2000 && !FileExists(started); i++)
		snooze(5000);
	ASSERT_TRUE(FileExists(started));
	EXPECT_EQ(kill_thread(thread), B_OK);
	thread_info info;
	for (int i = 0; i < 2000 && get_thread_info(thread, &info) == B_OK; i++)
		snooze(5000);
	EXPECT_EQ(get_thread_info(thread, &info), B_BAD_THREAD_ID);

	RunJob next = Job(true);
	next.text = "after the kill";
	RunFiles files;
	EXPECT_TRUE(ScriptRunner::WriteFiles(next, &files));
	EXPECT_EQ(ReadFileBytes(files.script), ScriptRunner::RunScriptBytes(kPython, "", "after the kill"));

	// The terminal command outlives its runner.
	for (int i = 0; i < 2000 && !FileExists(finished); i++)
		snooze(5000);
	EXPECT_TRUE(FileExists(finished));
}
