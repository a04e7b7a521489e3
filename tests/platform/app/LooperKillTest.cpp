// kill_thread and looper locks: a killed thread never gets a lock it was waiting for,
// never leaves one held, and one that holds a lock ends only after letting it go.
#include <gtest/gtest.h>

#include <atomic>

#include <Looper.h>

#include "AppTestUtil.h"

namespace {

struct Runner {
	BLooper* looper = nullptr;
	BLooper* second = nullptr;
	std::atomic<bool> got_lock{false};
	std::atomic<bool> holding{false};
	std::atomic<bool> release{false};
	std::atomic<bool> nested_ok{false};
	std::atomic<bool> unlocked{false};
	std::atomic<bool> went_on{false};
};

int32 lock_and_go_on(void* data)
{
	Runner* runner = static_cast<Runner*>(data);
	if (runner->looper->Lock()) {
		runner->got_lock = true;
		runner->looper->Unlock();
	}
	runner->went_on = true;
	return 0;
}

int32 wait_with_timeout(void* data)
{
	Runner* runner = static_cast<Runner*>(data);
	if (runner->looper->LockWithTimeout(60000000) == B_OK) {
		runner->got_lock = true;
		runner->looper->Unlock();
	}
	runner->went_on = true;
	return 0;
}

// Takes and gives back locks (nested, on two loopers), then blocks in the second
// looper's lock, which the test holds.
int32 lock_release_then_block(void* data)
{
	Runner* runner = static_cast<Runner*>(data);
	if (!runner->looper->Lock() || !runner->looper->Lock())
		return 1;
	runner->looper->Unlock();
	runner->looper->Unlock();
	runner->holding = true;
	if (runner->second->Lock())
		runner->got_lock = true;
	runner->went_on = true;
	return 0;
}

// Holds the lock across kill points until released, then unlocks and calls the kit.
int32 hold_then_unlock(void* data)
{
	Runner* runner = static_cast<Runner*>(data);
	if (!runner->looper->Lock())
		return 1;
	runner->holding = true;
	while (!runner->release)
		snooze(1000);  // a kill point, but the lock is held: go on
	// Still going after the kill: the nested lock works as before.
	if (runner->looper->Lock()) {
		runner->nested_ok = runner->looper->CountLocks() == 2;
		runner->looper->Unlock();
	}
	runner->looper->Unlock();
	runner->unlocked = true;
	snooze(1000);  // the first kill point without a lock: ends here
	runner->went_on = true;
	return 0;
}

thread_id start(thread_func func, Runner* runner)
{
	thread_id thread = spawn_thread(func, "runner", B_URGENT_DISPLAY_PRIORITY, runner);
	EXPECT_GT(thread, 0);
	EXPECT_EQ(resume_thread(thread), B_OK);
	return thread;
}

// The window's thread stops a runner that waits for the window's lock.
TEST(KillLocks, ThreadBlockedInLockIsKilledAndNeverGetsTheLock)
{
	for (thread_func func : {lock_and_go_on, wait_with_timeout}) {
		Log log;
		RecordingLooper* looper = new RecordingLooper(&log);
		looper->Run();
		ASSERT_TRUE(looper->Lock());  // the killer holds the lock, as a window does

		Runner runner;
		runner.looper = looper;
		thread_id thread = start(func, &runner);
		ASSERT_TRUE(eventually_waiting(thread));

		ASSERT_EQ(kill_thread(thread), B_OK);
		EXPECT_TRUE(thread_gone(thread));
		EXPECT_FALSE(runner.got_lock);
		EXPECT_FALSE(runner.went_on);
		EXPECT_EQ(looper->CountLocks(), 1);
		EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

		// The looper works on: it dispatches and others can lock it.
		looper->Unlock();
		ASSERT_EQ(looper->PostMessage('more'), B_OK);
		ASSERT_TRUE(eventually([&] { return log.Count() == 1; }));
		Runner next;
		next.looper = looper;
		thread_id second = start(lock_and_go_on, &next);
		ASSERT_EQ(wait_for_thread(second, nullptr), B_OK);
		EXPECT_TRUE(next.got_lock);

		ASSERT_TRUE(looper->Lock());
		looper->Quit();
	}
}

TEST(KillLocks, KilledThreadLeavesNothingLocked)
{
	Log log;
	Log second_log;
	RecordingLooper* looper = new RecordingLooper(&log);
	RecordingLooper* second = new RecordingLooper(&second_log, "second");
	looper->Run();
	second->Run();
	ASSERT_TRUE(second->Lock());

	Runner runner;
	runner.looper = looper;
	runner.second = second;
	thread_id thread = start(lock_release_then_block, &runner);
	ASSERT_TRUE(eventually([&] { return runner.holding.load(); }));
	ASSERT_TRUE(eventually_waiting(thread));

	ASSERT_EQ(kill_thread(thread), B_OK);
	EXPECT_TRUE(thread_gone(thread));
	EXPECT_FALSE(runner.got_lock);
	EXPECT_FALSE(runner.went_on);
	EXPECT_EQ(looper->CountLocks(), 0);
	EXPECT_EQ(looper->LockWithTimeout(0), B_OK);
	looper->Quit();
	EXPECT_EQ(second->CountLocks(), 1);
	second->Quit();
}

// A thread cannot be ended while it holds a lock: kill_thread gives up waiting, the
// thread is still reported, and it ends at its first kill point after unlocking.
TEST(KillLocks, VictimHoldingALockEndsOnlyAfterUnlocking)
{
	Log log;
	RecordingLooper* looper = new RecordingLooper(&log);
	looper->Run();

	Runner runner;
	runner.looper = looper;
	thread_id thread = start(hold_then_unlock, &runner);
	ASSERT_TRUE(eventually([&] { return runner.holding.load(); }));

	ASSERT_EQ(kill_thread(thread), B_OK);
	EXPECT_FALSE(thread_gone(thread));
	EXPECT_EQ(looper->LockingThread(), thread);

	runner.release = true;
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_TRUE(runner.nested_ok);
	EXPECT_TRUE(runner.unlocked);
	EXPECT_FALSE(runner.went_on);
	EXPECT_EQ(looper->CountLocks(), 0);
	ASSERT_EQ(looper->LockWithTimeout(0), B_OK);
	looper->Quit();
}

// A runner that outlives its window never touches it.
TEST(KillLocks, LockWaiterOfAQuittingLooperGetsFalse)
{
	Log log;
	RecordingLooper* looper = new RecordingLooper(&log);
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	Runner runner;
	runner.looper = looper;
	thread_id thread = start(lock_and_go_on, &runner);
	ASSERT_TRUE(eventually_waiting(thread));
	looper->Quit();
	ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_FALSE(runner.got_lock);
	EXPECT_TRUE(runner.went_on);
}

}  // namespace
