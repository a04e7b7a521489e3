// Saves killed at every system call that changes something on disk, on the real program:
// strace, attached to the window's thread, delivers SIGKILL on entering the chosen call;
// then the program starts again. The document must read as its whole old or its whole
// new bytes, keep its links and owner, and nothing of the save may stay anywhere.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <dirent.h>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Desktop.h"
#include "TempHome.h"
#include "Timeouts.h"

namespace {

// Longer than what replaces it, so that a write in place killed before the file is cut
// leaves the new bytes over the old with the old tail behind.
const std::string kOld = "old = 1\n" + std::string(200, '#') + "\nlast = 2\n";
const uid_t kOwner = 65534;  // nobody: a file that belongs to someone else

// A kill point: the `occurrence`-th call of `syscall` that touches `path`, counted from
// the moment strace attaches. `path` holds "{pid}" for the program's process id.
struct KillPoint {
	std::string syscall;
	std::string path;
	int occurrence;
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
	for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
		text.replace(at, from.size(), to);
	return text;
}

// The thread that runs the window's looper (it carries the window's first title).
std::string WindowThread(pid_t pid)
{
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	std::string found;
	if (DIR* dir = opendir(tasks.c_str())) {
		while (dirent* entry = readdir(dir)) {
			std::string comm = ReadFileBytes(tasks + "/" + entry->d_name + "/comm");
			if (comm == "Scrivlet\n")
				found = entry->d_name;
		}
		closedir(dir);
	}
	return found;
}

bool Traced(const std::string& tid)
{
	std::istringstream status(ReadFileBytes("/proc/" + tid + "/status"));
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("TracerPid:", 0) == 0)
			return atoi(line.c_str() + 10) != 0;
	}
	return false;
}

// Starts strace on `tid` with `args` and waits until it is attached.
pid_t Strace(const std::string& tid, const std::vector<std::string>& args)
{
	pid_t pid = fork();
	if (pid == 0) {
		std::vector<std::string> all = {"strace", "-qq", "-p", tid};
		all.insert(all.end(), args.begin(), args.end());
		std::vector<char*> argv;
		for (std::string& a : all)
			argv.push_back(&a[0]);
		argv.push_back(nullptr);
		freopen("/dev/null", "w", stderr);
		execvp("strace", argv.data());
		_exit(127);
	}
	for (int waited = 0; waited < ScaledMs(5000) && !Traced(tid); waited += 10)
		usleep(10000);
	return pid;
}

void EndStrace(pid_t pid)
{
	kill(pid, SIGINT);
	waitpid(pid, nullptr, 0);
}

// The paths a line of strace -y output touches: quoted absolute paths and the paths it
// gives for descriptors ("9</a/b>").
std::set<std::string> PathsOf(const std::string& line)
{
	std::set<std::string> paths;
	for (size_t at = 0; (at = line.find("\"/", at)) != std::string::npos;) {
		size_t end = line.find('"', at + 1);
		if (end == std::string::npos)
			break;
		paths.insert(line.substr(at + 1, end - at - 1));
		at = end + 1;
	}
	for (size_t at = 0; (at = line.find("</", at)) != std::string::npos;) {
		size_t end = line.find('>', at);
		if (end == std::string::npos)
			break;
		if (at > 0 && isdigit(static_cast<unsigned char>(line[at - 1])))
			paths.insert(line.substr(at + 1, end - at - 1));
		at = end;
	}
	return paths;
}

// The calls of a recorded save that change what is on disk, each with the path strace
// can tell it by, under `home`.
std::vector<KillPoint> KillPoints(const std::string& trace, const std::string& home, pid_t pid)
{
	static const std::set<std::string> changing = {"write", "pwrite64", "fsync", "fdatasync",
		"ftruncate", "rename", "renameat", "renameat2", "unlink", "unlinkat", "fchown", "chown",
		"fchmod", "chmod", "fchmodat", "mkdir", "fsetxattr", "fremovexattr", "link", "openat"};
	std::vector<std::pair<std::string, std::set<std::string>>> calls;
	std::vector<KillPoint> points;
	std::istringstream in(trace);
	std::string line;
	while (std::getline(in, line)) {
		size_t paren = line.find('(');
		if (paren == std::string::npos || line.compare(0, 1, "+") == 0)
			continue;
		std::string name = line.substr(0, paren);
		std::set<std::string> paths = PathsOf(line);
		calls.emplace_back(name, paths);
		bool creates = name != "openat" || line.find("O_CREAT") != std::string::npos;
		bool failed = line.find(" = -1 ") != std::string::npos;
		if (changing.count(name) == 0 || !creates || failed)
			continue;
		std::string path;
		for (const std::string& p : paths) {
			if (p.rfind(home + "/", 0) == 0) {
				path = p;
				break;
			}
		}
		if (path.empty())
			continue;
		int occurrence = 0;
		for (const auto& call : calls)
			occurrence += call.first == name && call.second.count(path) != 0;
		points.push_back({name, Replace(path, "-" + std::to_string(pid) + "-", "-{pid}-"), occurrence});
	}
	return points;
}

// One document in its own folder, owned by someone else; with `linked` it has a second
// name, so a save writes it in place.
struct Document {
	std::string home;
	bool linked;

	void Make() const
	{
		Shell("rm -rf " + Quoted(home) + " && mkdir -p " + Quoted(home + "/d"));
		ASSERT_TRUE(WriteFileBytes(File(), kOld));
		if (linked) {
			ASSERT_EQ(link(File().c_str(), (home + "/d/link.py").c_str()), 0);
		}
		ASSERT_EQ(chown(File().c_str(), kOwner, kOwner), 0);
	}
	std::string File() const { return home + "/d/t.py"; }
};

// Starts the program on the document, replaces its text by a key, and has it saved, with strace
// attached for the save with the arguments `args` gives for the program's process id.
void StartAndSave(const Document& doc, std::unique_ptr<Editor>* editor,
	const std::function<std::vector<std::string>(pid_t)>& args, pid_t* strace)
{
	editor->reset(new Editor(doc.home, doc.File().c_str()));
	std::string window = Editor::FindWindow("^Scrivlet -> t.py$");
	ASSERT_FALSE(window.empty());
	Editor::Key(window, "ctrl+a");
	Editor::Type(window, "xy");
	ASSERT_TRUE(Editor::WaitTitle(window, "Scrivlet -> t.py *"));
	std::string tid = WindowThread((*editor)->Pid());
	ASSERT_FALSE(tid.empty());
	*strace = Strace(tid, args((*editor)->Pid()));
	ASSERT_TRUE(Traced(tid)) << "strace could not attach";
	Editor::Key(window, "ctrl+s");
}

class KilledSave : public ::testing::TestWithParam<bool> {
protected:
	TempHome scratch_;
};

}  // namespace

TEST_P(KilledSave, LeavesTheDocumentWholeAndNothingBehind)
{
	Document doc{scratch_.Path() + "/h", GetParam()};

	// The save as it goes when nothing stops it, traced.
	doc.Make();
	std::unique_ptr<Editor> editor;
	pid_t strace = -1;
	std::string trace_file = scratch_.Path() + "/trace";
	StartAndSave(doc, &editor, [&](pid_t) {
		return std::vector<std::string>{"-y", "-o", trace_file};
	}, &strace);
	ASSERT_TRUE(WaitForFile(doc.home + "/.config/Scrivlet/Recent_Files", doc.File()));
	usleep(300000);
	EndStrace(strace);
	const std::string now = ReadFileBytes(doc.File());
	ASSERT_EQ(now, "#!/usr/bin/python3 \nxy");
	std::vector<KillPoint> points = KillPoints(ReadFileBytes(trace_file), doc.home, editor->Pid());
	editor.reset();
	// The calls that matter are among them.
	std::set<std::string> names;
	for (const KillPoint& p : points)
		names.insert(p.syscall);
	for (const char* must : GetParam() ? std::vector<const char*>{"pwrite64", "ftruncate", "fsync"}
			: std::vector<const char*>{"rename", "fsync", "write"})
		EXPECT_EQ(names.count(must), 1u) << must;
	ASSERT_GE(points.size(), 10u);
	std::cout << points.size() << " calls change what is on disk\n";

	// Under the sanitizers every third point: each start is several times slower there.
	size_t stride = TimeoutScale() > 1 ? 3 : 1;
	std::set<std::string> outcomes, killed_states;
	for (size_t i = 0; i < points.size(); i += stride) {
		const KillPoint& point = points[i];
		SCOPED_TRACE(point.syscall + " #" + std::to_string(point.occurrence) + " on " + point.path);
		doc.Make();
		std::unique_ptr<Editor> killed;
		pid_t tracer = -1;
		StartAndSave(doc, &killed, [&](pid_t pid) {
			return std::vector<std::string>{"-o", "/dev/null",
				"-P", Replace(point.path, "{pid}", std::to_string(pid)), "-e",
				"inject=" + point.syscall + ":signal=SIGKILL:when=" + std::to_string(point.occurrence)};
		}, &tracer);
		EXPECT_EQ(killed->WaitExit(ScaledMs(10000)), 128 + SIGKILL) << "not killed there";
		EndStrace(tracer);
		killed.reset();
		std::string left = ReadFileBytes(doc.File());
		killed_states.insert(left == kOld ? "old" : left == now ? "new" : "neither");

		// The next start settles it, before its window shows.
		Editor again(doc.home);
		ASSERT_FALSE(Editor::FindWindow("^Scrivlet").empty());
		std::string bytes = ReadFileBytes(doc.File());
		EXPECT_TRUE(bytes == kOld || bytes == now) << bytes;
		outcomes.insert(bytes == kOld ? "old" : bytes == now ? "new" : "neither");
		struct stat st = {};
		ASSERT_EQ(stat(doc.File().c_str(), &st), 0);
		EXPECT_EQ(st.st_uid, kOwner);
		EXPECT_EQ(st.st_gid, kOwner);
		EXPECT_EQ(st.st_nlink, doc.linked ? 2u : 1u);
		if (doc.linked) {
			EXPECT_EQ(ReadFileBytes(doc.home + "/d/link.py"), bytes);
		}
		EXPECT_EQ(Shell("ls -A " + Quoted(doc.home + "/d")), doc.linked ? "link.py\nt.py" : "t.py");
		EXPECT_EQ(Shell("ls -A " + Quoted(doc.home + "/.config/Scrivlet")
			+ " | grep -E '\\.(tmp|backup|journal)-'"), "");
	}
	EXPECT_EQ(outcomes, (std::set<std::string>{"old", "new"}));
	// A write in place killed before the file was cut left it neither, until the start.
	if (doc.linked && stride == 1) {
		EXPECT_EQ(killed_states, (std::set<std::string>{"old", "neither", "new"}));
	}
}

INSTANTIATE_TEST_SUITE_P(Paths, KilledSave, ::testing::Values(false, true),
	[](const ::testing::TestParamInfo<bool>& info) {
		return info.param ? std::string("InPlace") : std::string("Renamed");
	});

// A start that finds a save it cannot settle alone (the file changed after the kill)
// asks before its window shows; "Ask Later" asks again at the next start.
TEST(InterruptedSaveQuestion, NamesTheFileAndPutsTheOldContentsBack)
{
	TempHome scratch;
	Document doc{scratch.Path() + "/h", true};
	doc.Make();
	std::unique_ptr<Editor> killed;
	pid_t tracer = -1;
	StartAndSave(doc, &killed, [&](pid_t) {
		return std::vector<std::string>{"-o", "/dev/null", "-P", doc.File(), "-e",
			"inject=ftruncate:signal=SIGKILL:when=1"};
	}, &tracer);
	ASSERT_EQ(killed->WaitExit(ScaledMs(10000)), 128 + SIGKILL);
	EndStrace(tracer);
	killed.reset();
	ASSERT_TRUE(WriteFileBytes(doc.home + "/d/link.py", "changed by another program\n"));

	for (const char* answer : {"Escape", "Return"}) {
		SCOPED_TRACE(answer);
		Editor again(doc.home);
		std::string question = Editor::FindWindow("^Interrupted Save$");
		ASSERT_FALSE(question.empty());
		EXPECT_TRUE(Editor::FindWindow("^Scrivlet", 300).empty()) << "asked before the window";
		Editor::Key(question, answer);
		EXPECT_TRUE(Editor::WaitGone(question));
		ASSERT_FALSE(Editor::FindWindow("^Scrivlet").empty());
		std::string backups = Shell("ls -A " + Quoted(doc.home + "/.config/Scrivlet")
			+ " | grep -cE '\\.(backup|journal)-'");
		if (std::string(answer) == "Escape") {
			EXPECT_EQ(ReadFileBytes(doc.File()), "changed by another program\n");
			EXPECT_EQ(backups, "2");
		} else {
			EXPECT_EQ(ReadFileBytes(doc.File()), kOld);
			EXPECT_EQ(ReadFileBytes(doc.home + "/d/link.py"), kOld);
			EXPECT_EQ(backups, "0");
		}
		// The text typed before the kill is back, unsaved (then as the last script, still
		// of its file); quitting asks about it.
		std::string window = Editor::FindWindow("^Scrivlet");
		EXPECT_EQ(Editor::WindowName(window), "Scrivlet -> t.py *");
		Editor::Key(window, "ctrl+q");
		std::string unsaved = Editor::FindWindow("^Unsaved Changes$");
		ASSERT_FALSE(unsaved.empty());
		Editor::Key(unsaved, "d");
		EXPECT_EQ(again.WaitExit(), 0);
	}
	Editor last(doc.home);
	EXPECT_FALSE(Editor::FindWindow("^Scrivlet").empty());
	EXPECT_TRUE(Editor::FindWindow("^Interrupted Save$", 300).empty());
}
