// The end of a session by a signal: BApplication::SessionEnded runs once, on a thread
// of its own, and the program then ends by that signal; a second signal while the hook
// runs ends it at once. Each case runs an application in a child process (this binary
// again, started fresh with --child), so the signals never reach the test itself.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <Application.h>
#include <OS.h>

namespace {

// Tells the test, through a pipe, what happened: 'r' ready, then 'h' and the cause
// when the hook runs, and 't' when it ran on a thread of its own.
class App : public BApplication {
public:
	App(int report, bool hook_blocks)
		: BApplication("application/x-vnd.session-test"), report_(report),
		  hook_blocks_(hook_blocks), main_(find_thread(nullptr))
	{
	}
	void ReadyToRun() override { Say('r'); }
	void SessionEnded(int32 cause) override
	{
		Say('h');
		Say(static_cast<char>(cause));
		if (find_thread(nullptr) != main_)
			Say('t');
		Say('.');
		while (hook_blocks_)
			pause();
	}

private:
	void Say(char c)
	{
		ssize_t n = write(report_, &c, 1);
		(void)n;
	}
	int report_;
	bool hook_blocks_;
	thread_id main_;
};

struct Child {
	pid_t pid = -1;
	int report = -1;

	// Starts an application; `ignored` is ignored in the child before it starts.
	Child(bool hook_blocks, int ignored = 0)
	{
		int fds[2];
		if (pipe(fds) != 0)
			return;
		pid = fork();
		if (pid == 0) {
			close(fds[0]);
			if (ignored != 0)
				signal(ignored, SIG_IGN);
			std::string fd = std::to_string(fds[1]);
			execl("/proc/self/exe", "session_end_test", "--child", fd.c_str(),
				hook_blocks ? "block" : "return", (char*)nullptr);
			_exit(127);
		}
		close(fds[1]);
		report = fds[0];
	}
	~Child()
	{
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		if (report >= 0)
			close(report);
	}

	// What the child said until `end` (included), waiting at most `ms`.
	std::string ReadUntil(char end, int ms = 5000)
	{
		std::string said;
		while (said.empty() || said.back() != end) {
			struct pollfd p = {report, POLLIN, 0};
			if (poll(&p, 1, ms) <= 0)
				break;
			char c;
			if (read(report, &c, 1) != 1)
				break;
			said += c;
		}
		return said;
	}

	// The signal that ended the child, 0 for an exit, -1 if it is still running after ms.
	int EndedBy(int ms = 5000)
	{
		for (int waited = 0; waited <= ms; waited += 10) {
			int status;
			if (waitpid(pid, &status, WNOHANG) == pid) {
				pid = -1;
				return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
			}
			usleep(10000);
		}
		return -1;
	}
};

}  // namespace

TEST(SessionEnd, EachSignalRunsTheHookOnceOnAThreadOfItsOwnThenEndsByIt)
{
	for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
		SCOPED_TRACE(strsignal(sig));
		Child child(false);
		ASSERT_EQ(child.ReadUntil('r'), "r");
		kill(child.pid, sig);
		EXPECT_EQ(child.ReadUntil('.'), std::string("h") + static_cast<char>(sig) + "t.");
		EXPECT_EQ(child.EndedBy(), sig);
	}
}

TEST(SessionEnd, ASecondSignalDuringTheHookEndsAtOnce)
{
	Child child(true);
	ASSERT_EQ(child.ReadUntil('r'), "r");
	kill(child.pid, SIGTERM);
	ASSERT_EQ(child.ReadUntil('.'), std::string("h") + static_cast<char>(SIGTERM) + "t.");
	EXPECT_EQ(child.EndedBy(300), -1) << "the hook is still running";
	kill(child.pid, SIGINT);
	EXPECT_EQ(child.EndedBy(), SIGINT);
}

TEST(SessionEnd, ASignalIgnoredAtStartStaysIgnored)
{
	Child child(false, SIGHUP);
	ASSERT_EQ(child.ReadUntil('r'), "r");
	kill(child.pid, SIGHUP);
	EXPECT_EQ(child.ReadUntil('.', 300), "");
	EXPECT_EQ(child.EndedBy(100), -1);
	kill(child.pid, SIGTERM);
	EXPECT_EQ(child.ReadUntil('.'), std::string("h") + static_cast<char>(SIGTERM) + "t.");
	EXPECT_EQ(child.EndedBy(), SIGTERM);
}

int main(int argc, char** argv)
{
	if (argc == 4 && strcmp(argv[1], "--child") == 0) {
		App* app = new App(atoi(argv[2]), strcmp(argv[3], "block") == 0);
		app->Run();
		delete app;
		return 0;
	}
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
