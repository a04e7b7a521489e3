/*
 * Runs real shells and programs through run_shell_command and run_program, then decodes the wait
 * status they return. What cannot be seen in the status is checked from inside the child, which
 * tests its own environment and descriptors or writes its argument to a file in a TempHome. The
 * last test needs a command that is still running, so it starts one on a second thread and ends it
 * by creating a file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <OS.h>
#include <TempHome.h>

#include "ThreadTestUtil.h"

namespace {

struct StatusCase {
	const char* command;
	bool exited;
	int code;  // exit code, or the signal
};

TEST(Commands, ShellCommandReturnsTheWaitStatus)
{
	const StatusCase cases[] = {
		{"exit 0", true, 0},
		{"exit 3", true, 3},
		{"true && false", true, 1},
		{"echo hidden >/dev/null; exit 200", true, 200},
		{"kill -TERM $$", false, SIGTERM},
		{"/no/such/program", true, 127},
	};
	for (const StatusCase& c : cases) {
		SCOPED_TRACE(c.command);
		int status = run_shell_command(c.command);
		// -1 is the call's own failure and not a wait status, so it is ruled out before the macros
		// take the value apart.
		ASSERT_NE(status, -1);
		if (c.exited) {
			ASSERT_TRUE(WIFEXITED(status));
			// On Linux an exit code sits in the second byte: exit 200 comes back as 200 << 8, or
			// 51200, and reads as 200 here.
			EXPECT_EQ(WEXITSTATUS(status), c.code);
		} else {
			ASSERT_TRUE(WIFSIGNALED(status));
			EXPECT_EQ(WTERMSIG(status), c.code);
		}
	}
	EXPECT_NE(run_shell_command(nullptr), 0);  // a shell is there
}

TEST(Commands, CommandSeesTheEnvironmentButNoStrayDescriptor)
{
	ASSERT_EQ(setenv("SCRIVLET_COMMAND_TEST", "a value", 1), 0);
	EXPECT_EQ(run_shell_command("test \"$SCRIVLET_COMMAND_TEST\" = 'a value'"), 0);
	unsetenv("SCRIVLET_COMMAND_TEST");

	// A descriptor opened without close-on-exec still does not reach the command.
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	std::string check = "test ! -e /proc/self/fd/" + std::to_string(fds[0]) + " && test ! -e /proc/self/fd/"
		+ std::to_string(fds[1]);
	EXPECT_EQ(run_shell_command(check.c_str()), 0);
	close(fds[0]);
	close(fds[1]);
	// The standard ones do.
	EXPECT_EQ(run_shell_command("test -e /proc/self/fd/0 && test -e /proc/self/fd/2"), 0);
}

TEST(Commands, ProgramArgumentsArriveUnchanged)
{
	TempHome home;
	std::string out = home.Path() + "/arg";
	const char* arguments[] = {
		"plain",
		"two words",
		"quotes ' and \"",
		"$HOME; rm -rf / `x` $(y) *",
		"line\nbreak",
		"",
	};
	for (const char* argument : arguments) {
		SCOPED_TRACE(argument);
		// argv[0] is found on PATH.
		const char* argv[] = {"sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", argument, out.c_str(),
			nullptr};
		// The second "sh" becomes $0, so the argument is $1 and the path $2. printf adds no
		// newline, and > empties the file first, so each round compares just its own bytes.
		int status = run_program(argv);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), 0);
		EXPECT_EQ(ReadFileBytes(out), argument);
	}
	const char* exit_five[] = {"/bin/sh", "-c", "exit 5", nullptr};
	int status = run_program(exit_five);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 5);

	const char* missing[] = {"no-such-program-for-scrivlet", nullptr};
	// With no shell in between, a program that cannot be found gives -1 and not the exit code 127
	// seen above.
	EXPECT_EQ(run_program(missing), -1);
	const char* empty[] = {nullptr};
	EXPECT_EQ(run_program(empty), -1);
	EXPECT_EQ(run_program(nullptr), -1);
}

struct WaitingCommand {
	std::string stop_file;
	// Starts as neither -1 nor a status from a normal exit, so a command that never ran cannot
	// pass for one that exited with 7.
	int status = -2;
};

int32 run_until_stopped(void* data)
{
	WaitingCommand* command = static_cast<WaitingCommand*>(data);
	std::string line = "while [ ! -e '" + command->stop_file + "' ]; do sleep 0.01; done; exit 7";
	command->status = run_shell_command(line.c_str());
	return 0;
}

// system() ignores SIGINT and SIGQUIT in the whole process while a command runs; the
// kit's commands leave them alone.
TEST(Commands, WaitingForACommandLeavesSignalsAlone)
{
	TempHome home;
	WaitingCommand command;
	command.stop_file = home.Path() + "/stop";
	struct sigaction before_int, before_quit;
	sigaction(SIGINT, nullptr, &before_int);
	sigaction(SIGQUIT, nullptr, &before_quit);

	thread_id thread = spawn_thread(run_until_stopped, "cmd", B_NORMAL_PRIORITY, &command);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(resume_thread(thread), B_OK);
	// The handlers must be read while the command runs; read sooner, they could match merely
	// because nothing had started.
	ASSERT_TRUE(eventually_waiting(thread));

	struct sigaction during_int, during_quit;
	sigaction(SIGINT, nullptr, &during_int);
	sigaction(SIGQUIT, nullptr, &during_quit);
	EXPECT_EQ(during_int.sa_handler, before_int.sa_handler);
	EXPECT_EQ(during_quit.sa_handler, before_quit.sa_handler);

	// The file ends the shell's loop. Joining the thread before reading status ensures that its
	// write has happened.
	ASSERT_TRUE(WriteFileBytes(command.stop_file, ""));
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	ASSERT_TRUE(WIFEXITED(command.status));
	EXPECT_EQ(WEXITSTATUS(command.status), 7);
}

}  // namespace
