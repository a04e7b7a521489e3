// kill_thread: the victim ends at its next call into the kit and never runs the code
// after it; what it started outside keeps running.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <OS.h>
#include <TempHome.h>

#include "ThreadTestUtil.h"

namespace {

struct Victim {
	std::atomic<bool> started{false};
	std::atomic<bool> went_on{false};     // code after the kill point ran
	std::atomic<bool> unwound{false};     // its locals were destroyed
	std::atomic<bool> release{false};
	std::string command;
	thread_id other = -1;
};

struct SetOnDestruction {
	std::atomic<bool>* flag;
	~SetOnDestruction() { *flag = true; }
};

int32 sleep_forever(void* data)
{
	Victim* victim = static_cast<Victim*>(data);
	SetOnDestruction local{&victim->unwound};
	victim->started = true;
	snooze(B_INFINITE_TIMEOUT);
	victim->went_on = true;
	return 0;
}

int32 run_command(void* data)
{
	Victim* victim = static_cast<Victim*>(data);
	SetOnDestruction local{&victim->unwound};
	victim->started = true;
	run_shell_command(victim->command.c_str());
	victim->went_on = true;
	return 0;
}

int32 wait_for_other(void* data)
{
	Victim* victim = static_cast<Victim*>(data);
	victim->started = true;
	wait_for_thread(victim->other, nullptr);
	victim->went_on = true;
	return 0;
}

int32 kill_self(void* data)
{
	Victim* victim = static_cast<Victim*>(data);
	SetOnDestruction local{&victim->unwound};
	victim->started = true;
	kill_thread(find_thread(nullptr));
	victim->went_on = true;
	return 0;
}

// Busy outside the kit until released, then calls into it.
int32 busy_then_snooze(void* data)
{
	Victim* victim = static_cast<Victim*>(data);
	victim->started = true;
	while (!victim->release)
		;  // no kill point here
	snooze(1000);
	victim->went_on = true;
	return 0;
}

thread_id start(thread_func func, Victim* victim)
{
	thread_id thread = spawn_thread(func, "victim", B_URGENT_DISPLAY_PRIORITY, victim);
	EXPECT_GT(thread, 0);
	EXPECT_EQ(resume_thread(thread), B_OK);
	return thread;
}

TEST(KillThread, SleepingThreadEndsAndUnwinds)
{
	Victim victim;
	thread_id thread = start(sleep_forever, &victim);
	ASSERT_TRUE(eventually([&] { return thread_state_of(thread) == B_THREAD_ASLEEP; }));

	ASSERT_EQ(kill_thread(thread), B_OK);
	EXPECT_TRUE(thread_gone(thread));
	EXPECT_FALSE(victim.went_on);
	EXPECT_TRUE(victim.unwound);
	status_t exit_value = 0;
	EXPECT_EQ(wait_for_thread(thread, &exit_value), B_OK);
	EXPECT_EQ(exit_value, B_INTERRUPTED);
	EXPECT_EQ(kill_thread(thread), B_BAD_THREAD_ID);
}

TEST(KillThread, ThreadWaitingForACommandEndsWhileTheCommandGoesOn)
{
	TempHome home;
	std::string pid_file = home.Path() + "/pid";
	Victim victim;
	// The shell records its pid and becomes the long command.
	victim.command = "echo $$ > '" + pid_file + "'; exec sleep 30";
	thread_id thread = start(run_command, &victim);
	ASSERT_TRUE(eventually([&] { return ReadFileBytes(pid_file).find('\n') != std::string::npos; }));
	ASSERT_TRUE(eventually_waiting(thread));
	pid_t child = static_cast<pid_t>(std::atol(ReadFileBytes(pid_file).c_str()));
	ASSERT_GT(child, 0);

	ASSERT_EQ(kill_thread(thread), B_OK);
	EXPECT_TRUE(thread_gone(thread));
	EXPECT_FALSE(victim.went_on);
	EXPECT_TRUE(victim.unwound);
	EXPECT_EQ(kill(child, 0), 0) << "the command was stopped with its thread";
	// The killer's own commands are untouched by the kill of another thread.
	EXPECT_EQ(run_shell_command("exit 4"), 4 << 8);

	// Once the command ends it is reaped, not left a zombie.
	ASSERT_EQ(kill(child, SIGKILL), 0);
	EXPECT_TRUE(eventually([&] { return kill(child, 0) != 0 && errno == ESRCH; }));
}

TEST(KillThread, ThreadWaitingForAnotherThreadEndsAlone)
{
	Victim sleeper;
	thread_id other = start(sleep_forever, &sleeper);
	Victim victim;
	victim.other = other;
	thread_id thread = start(wait_for_other, &victim);
	ASSERT_TRUE(eventually_waiting(thread));

	ASSERT_EQ(kill_thread(thread), B_OK);
	EXPECT_TRUE(thread_gone(thread));
	EXPECT_FALSE(victim.went_on);
	EXPECT_FALSE(thread_gone(other));

	ASSERT_EQ(kill_thread(other), B_OK);
	EXPECT_TRUE(thread_gone(other));
}

TEST(KillThread, SuspendedThreadNeverRuns)
{
	Victim victim;
	thread_id thread = spawn_thread(sleep_forever, "never", B_NORMAL_PRIORITY, &victim);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(kill_thread(thread), B_OK);
	EXPECT_TRUE(thread_gone(thread));
	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
	EXPECT_FALSE(victim.started);
}

TEST(KillThread, KillingTheCallingThreadEndsIt)
{
	Victim victim;
	thread_id thread = start(kill_self, &victim);
	EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_TRUE(victim.started);
	EXPECT_FALSE(victim.went_on);
	EXPECT_TRUE(victim.unwound);
}

// A thread busy outside the kit cannot be stopped there: kill_thread gives up waiting
// and the thread is still reported; it ends at its next call into the kit.
TEST(KillThread, BusyThreadEndsAtItsNextKitCall)
{
	Victim victim;
	thread_id thread = start(busy_then_snooze, &victim);
	ASSERT_TRUE(eventually([&] { return victim.started.load(); }));

	ASSERT_EQ(kill_thread(thread), B_OK);
	EXPECT_FALSE(thread_gone(thread));

	victim.release = true;
	EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_FALSE(victim.went_on);
}

}  // namespace
