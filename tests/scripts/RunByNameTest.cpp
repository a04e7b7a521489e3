// A run goes by the document's name: what it prints, tracebacks included, is what the
// interpreter prints for the document's file run directly (the oracle), even when the
// file on disk holds other text; and the error it ends with is noted for the editor.
#include <ScriptRunner.h>
#include <RunBootstrap.h>
#include <ScriptFile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <TempHome.h>

#include "ScriptTestUtil.h"

namespace {

const std::string kTestsDir = SCRIVLET_TESTS_DIR;
const std::string kPress = "\nPress <Enter> to continue\n";

// The interpreters to check: SCRIVLET_TEST_PYTHONS (paths parted by ":") or the
// default one.
std::vector<std::string> Interpreters()
{
	const char* list = getenv("SCRIVLET_TEST_PYTHONS");
	std::string text = list != nullptr && list[0] != '\0' ? list : "/usr/bin/python3";
	std::vector<std::string> found;
	size_t start = 0;
	while (start <= text.size()) {
		size_t end = text.find(':', start);
		if (end == std::string::npos)
			end = text.size();
		std::string path = text.substr(start, end - start);
		if (!path.empty() && access(path.c_str(), X_OK) == 0)
			found.push_back(path);
		start = end + 1;
	}
	return found;
}

// Output (standard output and error together) and the shell's $? of a command line.
std::string Shell(const std::string& line, int* status)
{
	std::string out;
	FILE* pipe = popen((line + " 2>&1").c_str(), "r");
	if (pipe == nullptr)
		return "<popen failed>";
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
		out.append(buffer, got);
	int wait = pclose(pipe);
	*status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
	return out;
}

class RunByName : public ::testing::Test {
protected:
	void SetUp() override
	{
		term_dir_ = home_.Path() + "/term";
		ASSERT_TRUE(MakeFolder(term_dir_));
		setenv("FAKE_TERM_DIR", term_dir_.c_str(), 1);
		// A folder whose name PYTHONPATH would part, with a sibling that it would then
		// put on the module path.
		folder_ = home_.Path() + "/x: y";
		ASSERT_TRUE(MakeFolder(folder_));
		ASSERT_TRUE(MakeFolder(home_.Path() + "/x"));
		ASSERT_TRUE(WriteFileBytes(home_.Path() + "/x/sibling.py", "print('wrong folder')\n"));
		ASSERT_TRUE(WriteFileBytes(folder_ + "/helper.py",
			"def divide(a, b):\n    return a / b\n"));
	}
	void TearDown() override { unsetenv("FAKE_TERM_DIR"); }

	RunJob Job(const std::string& python, const std::string& options,
		const std::string& text) const
	{
		RunJob job;
		job.shell_path = "/bin/bash";
		job.python_path = python;
		job.terminal_path = ScriptRunner::Quote(kTestsDir + "/fake-terminal");
		job.options = options;
		job.text = text;
		return job;
	}

	// What the interpreter prints for a file holding the run script's bytes, run as a
	// command in its folder, and how it ended.
	std::string Oracle(const RunJob& job, const std::string& path, int* status) const
	{
		EXPECT_TRUE(WriteFileBytes(path,
			ScriptRunner::RunScriptBytes(job.python_path, job.options, job.text)));
		chmod(path.c_str(), 0755);
		std::string folder = path.substr(0, path.rfind('/'));
		return Shell("cd " + ScriptRunner::Quote(folder) + " && " + ScriptRunner::Quote(path)
			+ " </dev/null", status);
	}

	// The run through the fake terminal: the script's output, without what the wrapper
	// adds after it.
	std::string Launch(const RunJob& job, RunOutcome* outcome) const
	{
		unlink((term_dir_ + "/output").c_str());
		EXPECT_TRUE(ScriptRunner::Run(job, true, outcome)) << outcome->error;
		std::string output = ReadFileBytes(term_dir_ + "/output");
		std::string end = ScriptRunner::DescribeStatus(outcome->script_status);
		std::string tail = (end.empty() ? "" : end + "\n") + kPress;
		if (output.size() < tail.size() || output.compare(output.size() - tail.size(),
			tail.size(), tail) != 0) {
			ADD_FAILURE() << "the wrapper's end is missing: " << output;
			return output;
		}
		return output.substr(0, output.size() - tail.size());
	}

	TempHome home_;
	std::string term_dir_;
	std::string folder_;
};

}  // namespace

TEST(RunBootstrapTest, AppliesToOptionsThatRunTheFileAfterThem)
{
	struct Case {
		const char* options;
		bool applies;
	} cases[] = {
		{"", true},
		{" -O", true},
		{"-X dev -O", true},
		{"-Xdev", true},
		{"-W error -u", true},
		{"-Werror", true},
		{"-I -P -S -E -s -B -b -d -q -v -x -u -i", true},
		{"-OO", true},
		{"--check-hash-based-pycs always", true},
		{"--", true},
		{"-c print(1)", false},
		{"-Ic pass", false},
		{"-m pdb", false},
		{"-Om timeit", false},
		{"-", false},
		{"other.py", false},
		{"-- other.py", false},
		{"-X", false},   // would take the script's path as its value
		{"-O -W", false},
		{"--check-hash-based-pycs", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(RunBootstrap::Applies(c.options), c.applies) << "\"" << c.options << "\"";
}

// Each script prints exactly what the interpreter prints for it, with the document
// unsaved: its file on disk holds an older text, and tracebacks show the text that
// ran. The error file names the document's line, as the Line label counts it.
TEST_F(RunByName, PrintsWhatTheInterpreterPrintsForTheFile)
{
	std::vector<std::string> pythons = Interpreters();
	if (pythons.empty())
		GTEST_SKIP() << "no Python interpreter";
	struct Case {
		const char* name;
		const char* text;
		int line;             // in the error file; 0: none
		const char* message;  // its message
	} cases[] = {
		{"zero", "x = 1\ny = 0\nprint(x / y)", 4, "ZeroDivisionError: division by zero"},
		{"nested", "def f(a):\n    return g(a)\n\ndef g(b):\n    return b[3]\n\nf([1])", 6,
			"IndexError: list index out of range"},
		{"in a module beside it", "import helper\nprint('start')\nhelper.divide(1, 0)", 4,
			"ZeroDivisionError: division by zero"},
		{"syntax", "x = (\nprint(x)", 2, "SyntaxError: '(' was never closed"},
		{"indentation", "if True:\nprint(1)", 3,
			"IndentationError: expected an indented block after 'if' statement on line 2"},
		{"tabs and spaces", "if True:\n        x = 1\n\ty = 2", 4,
			"TabError: inconsistent use of tabs and spaces in indentation"},
		{"chained", "try:\n    1/0\nexcept Exception as e:\n    raise ValueError('bad') from e", 5,
			"ValueError: bad"},
		{"own exception", "class Oops(Exception):\n    pass\nraise Oops('\xC3\xA9t\xC3\xA9')", 4,
			"Oops: \xC3\xA9t\xC3\xA9"},
		{"exit status", "import sys\nprint('out')\nsys.exit(3)", 0, ""},
		{"names", "import sys, os\nprint(__file__)\nprint(sys.argv)\nprint(sys.path[0])\n"
			"print(__name__, sorted(globals()))\nprint(os.getcwd())\n"
			"import inspect\nprint(inspect.getsource(inspect.currentframe()).splitlines()[0])",
			0, ""},
		{"no sibling on the path", "import sibling", 2,
			"ModuleNotFoundError: No module named 'sibling'"},
		{"warning", "import warnings\nwarnings.warn('careful')\nprint('after')", 0, ""},
		{"traceback printed by the script", "import traceback\ntry:\n    {}['k']\n"
			"except KeyError:\n    traceback.print_exc()", 0, ""},
		{"line ends", "x = 1\r\ny = (\r\n1/0)\r\n", 4, "ZeroDivisionError: division by zero"},
		{"interrupted", "raise KeyboardInterrupt", 2, "KeyboardInterrupt"},
	};
	for (const std::string& python : pythons) {
		for (const Case& c : cases) {
			SCOPED_TRACE(python + ": " + c.name);
			std::string path = folder_ + "/" + c.name + ".py";
			RunJob job = Job(python, "", c.text);
			int want_status;
			std::string want = Oracle(job, path, &want_status);
			ASSERT_TRUE(WriteFileBytes(path, "# an older version\n\n\n\n\n\n\n\n\n"));

			job.file_path = path;
			job.directory = job.module_folder = folder_;
			RunOutcome outcome;
			EXPECT_EQ(Launch(job, &outcome), want);
			EXPECT_EQ(outcome.script_status, want_status);
			EXPECT_EQ(outcome.script_error.line, c.line);
			EXPECT_EQ(outcome.script_error.message, c.message);
		}
	}
}

// The options reach the interpreter as they would from the run script's "#!" line, one
// word alone or several through env -S, and those that change what it runs (-c, -m)
// run the run script itself, as before.
TEST_F(RunByName, OptionsAsTheFirstLineGivesThem)
{
	std::vector<std::string> pythons = Interpreters();
	if (pythons.empty())
		GTEST_SKIP() << "no Python interpreter";
	const char* text = "import sys, warnings\nprint(sys.flags.optimize, sys.flags.isolated,"
		" sys.flags.no_site, sys.flags.dev_mode, sys.path[0] == __file__.rpartition('/')[0])\n"
		"print(sys.argv[0] == __file__, __file__.endswith('main.py'))\n"
		"warnings.warn('shown once')\nopen(__file__).close()\nassert False, 'asserted'";
	const char* options[] = {"", "-O", "-X dev", "-I", "-P", "-S -O", "-W error", "-x", "-B -u -E"};
	for (const std::string& python : pythons) {
		for (const char* o : options) {
			SCOPED_TRACE(python + " \"" + o + "\"");
			std::string path = folder_ + "/main.py";
			RunJob job = Job(python, o, text);
			int want_status;
			std::string want = Oracle(job, path, &want_status);
			job.file_path = path;
			job.directory = job.module_folder = folder_;
			RunOutcome outcome;
			EXPECT_EQ(Launch(job, &outcome), want);
			EXPECT_EQ(outcome.script_status, want_status);
		}
	}

	// -c and -m: the run script runs as the command's argument, as before.
	RunJob command = Job(pythons[0], "-c 'import sys; print(sys.argv[1:])'", "print('not run')");
	command.file_path = folder_ + "/main.py";
	RunFiles files;
	ASSERT_TRUE(ScriptRunner::Files(true, &files));
	EXPECT_EQ(ScriptRunner::ScriptCommand(command, files), (std::vector<std::string>{files.script}));
	RunOutcome outcome;
	EXPECT_EQ(Launch(command, &outcome), "['" + files.script + "']\n");
	RunJob module = Job(pythons[0], "-m tabnanny -v", "x = 1");
	EXPECT_EQ(Launch(module, &outcome), "'" + files.script + "': Clean bill of health.\n");
}

// With no file, the run goes by "untitled" in the folder where it starts, and a file of
// that name there changes nothing of what it shows.
TEST_F(RunByName, UntitledInTheStartFolder)
{
	std::vector<std::string> pythons = Interpreters();
	if (pythons.empty())
		GTEST_SKIP() << "no Python interpreter";
	ASSERT_TRUE(WriteFileBytes(home_.Path() + "/untitled", "other text\n"));
	RunJob job = Job(pythons[0], "", "import sys\nprint(__file__, sys.argv)\n\nx = [][0]");
	EXPECT_EQ(ScriptRunner::ScriptName(job), home_.Path() + "/untitled");
	RunOutcome outcome;
	std::string name = home_.Path() + "/untitled";
	std::string shown = Launch(job, &outcome);
	EXPECT_EQ(shown.find(name + " ['" + name + "']\nTraceback (most recent call last):\n"
		"  File \"" + name + "\", line 5, in <module>\n    x = [][0]\n"), 0u) << shown;
	EXPECT_NE(shown.find("\nIndexError: list index out of range\n"), std::string::npos);
	EXPECT_EQ(outcome.script_error.line, 5);
	// Another start folder, and a document's own file.
	job.directory = folder_;
	EXPECT_EQ(ScriptRunner::ScriptName(job), folder_ + "/untitled");
	job.file_path = folder_ + "/it's.py";
	EXPECT_EQ(ScriptRunner::ScriptName(job), folder_ + "/it's.py");
}

// A later run writes the run script again while an earlier one still runs: the earlier
// one's traceback shows its own text.
TEST_F(RunByName, TracebackShowsTheTextThatRanWhenTheRunScriptIsReplaced)
{
	std::vector<std::string> pythons = Interpreters();
	if (pythons.empty())
		GTEST_SKIP() << "no Python interpreter";
	RunJob job = Job(pythons[0], "", "");
	job.file_path = folder_ + "/main.py";
	RunFiles files;
	ASSERT_TRUE(ScriptRunner::Files(true, &files));
	// The script writes the next run's files itself, then fails.
	std::string rewrite = "import os\nos.replace(" + std::string("'") + home_.Path()
		+ "/next', '" + files.script + "')\nraise RuntimeError('first')";
	job.text = rewrite;
	ASSERT_TRUE(WriteFileBytes(home_.Path() + "/next", "#!x\n\n\nsomething else\n"));
	RunOutcome outcome;
	std::string shown = Launch(job, &outcome);
	EXPECT_NE(shown.find("    raise RuntimeError('first')\n"), std::string::npos) << shown;
	EXPECT_EQ(outcome.script_error.line, 4);
}
