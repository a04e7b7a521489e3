/*
 * Runs real threads through the kernel kit calls and checks states, names, ids, exit statuses and
 * error codes. The entry functions get a pointer to a local of the test, so that local has to stay
 * alive until wait_for_thread returns; the wait also makes what the thread wrote ready to read.
 * The run counter is shared by the whole process, so the test that checks it sets it to zero
 * first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>

#include <OS.h>

#include "ThreadTestUtil.h"

namespace {

std::atomic<int> g_runs{0};

int32 count_run(void* data)
{
	g_runs++;
	// Null data gives status 0, so a thread can be spawned without an argument.
	return data ? *static_cast<int32*>(data) : 0;
}

int32 report_own_id(void* data)
{
	*static_cast<thread_id*>(data) = find_thread(nullptr);
	return 0;
}

TEST(Threads, SpawnedThreadWaitsForResumeAndReturnsItsStatus)
{
	g_runs = 0;
	int32 result = 42;
	thread_id thread = spawn_thread(count_run, "runner", B_URGENT_DISPLAY_PRIORITY, &result);
	ASSERT_GT(thread, 0);

	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_EQ(info.thread, thread);
	EXPECT_STREQ(info.name, "runner");
	EXPECT_EQ(info.priority, B_URGENT_DISPLAY_PRIORITY);
	EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
	// The state alone could be wrong; the counter shows that the entry function has not run before
	// resume_thread.
	EXPECT_EQ(g_runs.load(), 0);

	ASSERT_EQ(resume_thread(thread), B_OK);
	status_t exit_value = 0;
	ASSERT_EQ(wait_for_thread(thread, &exit_value), B_OK);
	EXPECT_EQ(exit_value, 42);
	EXPECT_EQ(g_runs.load(), 1);
	EXPECT_TRUE(thread_gone(thread));
	// The exit status is still there for a late waiter.
	exit_value = 0;
	EXPECT_EQ(wait_for_thread(thread, &exit_value), B_OK);
	EXPECT_EQ(exit_value, 42);
}

TEST(Threads, LongNamesAreCutToFitAndCanBeChanged)
{
	std::string long_name(100, 'n');
	thread_id thread = spawn_thread(count_run, long_name.c_str(), B_NORMAL_PRIORITY, nullptr);
	ASSERT_GT(thread, 0);
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	// One byte of the name field is kept for the terminating null.
	EXPECT_EQ(std::string(info.name), std::string(B_OS_NAME_LENGTH - 1, 'n'));

	ASSERT_EQ(rename_thread(thread, "Run Term"), B_OK);
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_STREQ(info.name, "Run Term");
	EXPECT_EQ(find_thread("Run Term"), thread);

	// Waiting for a thread that was never resumed starts it rather than hanging.
	EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
	// An ended thread gives up its name, though its exit status can still be collected.
	EXPECT_EQ(find_thread("Run Term"), B_NAME_NOT_FOUND);
}

TEST(Threads, IdsArePositiveAndNeverReused)
{
	std::set<thread_id> seen;
	thread_id main_id = find_thread(nullptr);
	EXPECT_GT(main_id, 0);
	EXPECT_EQ(find_thread(nullptr), main_id);
	// The main thread's id goes in first, so a spawned thread that got it would count as reuse
	// too.
	seen.insert(main_id);
	for (int i = 0; i < 50; i++) {
		thread_id reported = 0;
		thread_id thread = spawn_thread(report_own_id, "id", B_NORMAL_PRIORITY, &reported);
		ASSERT_GT(thread, 0);
		ASSERT_EQ(resume_thread(thread), B_OK);
		ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
		EXPECT_EQ(reported, thread);
		EXPECT_TRUE(seen.insert(thread).second) << "id " << thread << " reused";
	}
}

int32 wait_for_flag(void* data)
{
	std::atomic<bool>* flag = static_cast<std::atomic<bool>*>(data);
	while (!*flag)
		snooze(1000);
	return 0;
}

TEST(Threads, CallsOnUnknownOrEndedThreadsFail)
{
	std::atomic<bool> done{false};
	thread_id thread = spawn_thread(wait_for_flag, "short", B_NORMAL_PRIORITY, &done);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(resume_thread(thread), B_OK);
	// The flag is still false, so the thread cannot have ended: the refusal is about its state,
	// not its id.
	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_STATE);
	done = true;
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);

	thread_info info;
	// The first id was valid until its thread ended. Zero must not be taken to mean the calling
	// thread.
	for (thread_id id : {thread, thread_id(0), thread_id(-5), thread_id(999999999)}) {
		SCOPED_TRACE(id);
		EXPECT_EQ(get_thread_info(id, &info), B_BAD_THREAD_ID);
		EXPECT_EQ(resume_thread(id), B_BAD_THREAD_ID);
		EXPECT_EQ(kill_thread(id), B_BAD_THREAD_ID);
		EXPECT_EQ(rename_thread(id, "x"), B_BAD_THREAD_ID);
	}
	// The ended thread's id is left out here, because a late wait on it succeeds.
	EXPECT_EQ(wait_for_thread(999999999, nullptr), B_BAD_THREAD_ID);
	EXPECT_EQ(spawn_thread(nullptr, "none", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
	EXPECT_EQ(wait_for_thread(find_thread(nullptr), nullptr), B_DONT_DO_THAT);
}

TEST(Threads, SnoozeSleepsAtLeastAsLongAsAsked)
{
	bigtime_t start = system_time();
	EXPECT_EQ(snooze(20000), B_OK);
	// Only the lower bound is checked, since a busy system may wake the thread much later than 20
	// ms.
	EXPECT_GE(system_time() - start, 20000);
	EXPECT_EQ(snooze(0), B_OK);
	EXPECT_EQ(snooze(-1), B_OK);
}

}  // namespace
