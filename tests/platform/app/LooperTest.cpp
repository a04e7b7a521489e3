#include <gtest/gtest.h>

#include <atomic>

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <KernelPrivate.h>

#include "AppTestUtil.h"

namespace {

// Stops a running looper from the test thread and waits for it to be gone.
void quit_from_outside(BLooper* looper)
{
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

TEST(Looper, MessagesArriveInOrderOnTheLoopersThreadWithTheLooperLocked)
{
	Log log;
	RecordingLooper* looper = new RecordingLooper(&log);
	// A new looper is locked by its maker until Run.
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(looper->CountLocks(), 1);
	thread_id thread = looper->Run();
	ASSERT_GT(thread, 0);
	EXPECT_FALSE(looper->IsLocked());
	EXPECT_EQ(looper->Thread(), thread);
	EXPECT_EQ(BLooper::LooperForThread(thread), looper);

	const int kCount = 200;
	for (int32 i = 0; i < kCount; i++) {
		BMessage message = indexed('ordr', i);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
		message.AddInt32("index", -5);  // the queue holds a copy
	}
	ASSERT_TRUE(eventually([&] { return log.Count() == kCount; }));
	std::vector<Delivery> got = log.Copy();
	for (int32 i = 0; i < kCount; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(got[i].index, i);
		EXPECT_EQ(got[i].what, uint32('ordr'));
		EXPECT_TRUE(got[i].locked);
		EXPECT_TRUE(got[i].current);
		EXPECT_EQ(got[i].thread, thread);
	}
	EXPECT_EQ(log.posted.load(), kCount);

	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CurrentMessage(), nullptr);
	looper->Quit();
	EXPECT_TRUE(log.deleted);
}

TEST(Looper, MessagesReachTheHandlerTheyAreAddressedTo)
{
	Log log;
	Log other_log;
	RecordingLooper* looper = new RecordingLooper(&log);
	RecordingLooper* other = new RecordingLooper(&other_log, "other");
	RecordingHandler* handler = new RecordingHandler(&log, "one");
	RecordingHandler* removed = new RecordingHandler(&log, "two");
	RecordingHandler* foreign = new RecordingHandler(&other_log, "foreign");
	looper->AddHandler(handler);
	looper->AddHandler(removed);
	other->AddHandler(foreign);
	EXPECT_EQ(handler->Looper(), looper);
	EXPECT_EQ(looper->CountHandlers(), 3);  // the looper is its own first handler
	EXPECT_EQ(looper->HandlerAt(0), looper);
	looper->Run();
	other->Run();

	BMessage to_handler = indexed('hndl', 1);
	BMessage to_removed = indexed('hndl', 2);
	BMessage to_looper = indexed('lopr', 3);
	// A handler that leaves before its message is dispatched does not get it.
	ASSERT_TRUE(looper->Lock());
	ASSERT_EQ(looper->PostMessage(&to_handler, handler), B_OK);
	ASSERT_EQ(looper->PostMessage(&to_removed, removed), B_OK);
	EXPECT_EQ(looper->PostMessage(&to_handler, foreign), B_MISMATCHED_VALUES);
	ASSERT_TRUE(looper->RemoveHandler(removed));
	EXPECT_FALSE(looper->HasHandler(removed));
	EXPECT_EQ(removed->Looper(), nullptr);
	looper->Unlock();
	ASSERT_EQ(looper->PostMessage(&to_looper), B_OK);
	ASSERT_EQ(looper->PostMessage('last'), B_OK);

	ASSERT_TRUE(eventually([&] { return log.Count() == 3; }));
	std::vector<Delivery> got = log.Copy();
	EXPECT_EQ(got[0].handler, handler);
	EXPECT_EQ(got[0].index, 1);
	EXPECT_EQ(got[1].handler, looper);
	EXPECT_EQ(got[1].index, 3);
	EXPECT_EQ(got[2].what, uint32('last'));
	EXPECT_TRUE(got[0].locked);

	// A handler deleted inside its looper leaves it.
	ASSERT_TRUE(looper->Lock());
	delete handler;
	EXPECT_EQ(looper->CountHandlers(), 1);
	looper->Unlock();

	quit_from_outside(looper);
	quit_from_outside(other);
	delete removed;
	delete foreign;
}

TEST(Looper, MessengerReachesItsTargetAndReportsOneThatIsGone)
{
	Log log;
	RecordingLooper* looper = new RecordingLooper(&log);
	RecordingHandler* handler = new RecordingHandler(&log);
	looper->AddHandler(handler);
	looper->Run();

	status_t result = B_ERROR;
	BMessenger to_looper(looper, nullptr, &result);
	EXPECT_EQ(result, B_OK);
	BMessenger to_handler(handler, looper, &result);
	EXPECT_EQ(result, B_OK);
	BMessenger copy = to_handler;
	EXPECT_TRUE(copy.IsValid());
	BLooper* target_looper = nullptr;
	EXPECT_EQ(copy.Target(&target_looper), handler);
	EXPECT_EQ(target_looper, looper);

	BMessage first = indexed('msgr', 1);
	ASSERT_EQ(to_looper.SendMessage(&first), B_OK);
	BMessage second = indexed('msgr', 2);
	ASSERT_EQ(copy.SendMessage(&second), B_OK);
	ASSERT_TRUE(eventually([&] { return log.Count() == 2; }));
	std::vector<Delivery> got = log.Copy();
	EXPECT_EQ(got[0].handler, looper);
	EXPECT_EQ(got[1].handler, handler);

	ASSERT_TRUE(to_looper.LockTarget());
	EXPECT_TRUE(looper->IsLocked());
	looper->Quit();
	ASSERT_TRUE(log.deleted);

	EXPECT_FALSE(to_looper.IsValid());
	EXPECT_FALSE(copy.IsValid());
	EXPECT_EQ(to_looper.SendMessage('dead'), B_BAD_PORT_ID);
	EXPECT_EQ(copy.SendMessage(&first), B_BAD_PORT_ID);
	EXPECT_FALSE(to_looper.LockTarget());
	EXPECT_EQ(copy.Target(&target_looper), nullptr);
	EXPECT_EQ(target_looper, nullptr);
	// A looper does not own its handlers; this one has left it.
	EXPECT_EQ(handler->Looper(), nullptr);
	delete handler;

	BMessenger empty;
	EXPECT_FALSE(empty.IsValid());
	EXPECT_EQ(empty.SendMessage('none'), B_BAD_PORT_ID);
	BHandler loose;
	BMessenger to_loose(&loose, nullptr, &result);
	EXPECT_EQ(result, B_BAD_HANDLER);
	EXPECT_FALSE(to_loose.IsValid());
}

TEST(Looper, QuitRequestedMessageQuitsOnlyWhenTheLooperAgrees)
{
	Log log;
	log.agree_to_quit = false;
	RecordingLooper* looper = new RecordingLooper(&log);
	thread_id thread = looper->Run();
	BMessenger messenger(looper);

	ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_EQ(looper->PostMessage('stil'), B_OK);
	ASSERT_TRUE(eventually([&] { return log.Count() == 1; }));
	EXPECT_EQ(log.quit_asked.load(), 1);
	EXPECT_FALSE(log.deleted);
	EXPECT_TRUE(messenger.IsValid());

	// Queue a quit request and a message behind it while the looper is held: the loop
	// ends after the request, and the message is never dispatched.
	log.agree_to_quit = true;
	ASSERT_TRUE(looper->Lock());
	ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_EQ(looper->PostMessage('aftr'), B_OK);
	looper->Unlock();
	EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_TRUE(log.deleted);
	EXPECT_EQ(log.quit_asked.load(), 2);
	EXPECT_EQ(log.Count(), 1u);
	EXPECT_FALSE(messenger.IsValid());
	// Locking through the pointer that is now stale fails without touching it.
	EXPECT_FALSE(lock_looper_if_alive(looper));
}

TEST(Looper, QuitFromAnotherThreadReturnsOnceTheLoopersThreadHasEnded)
{
	Log log;
	RecordingLooper* looper = new RecordingLooper(&log);
	thread_id thread = looper->Run();
	for (int32 i = 0; i < 20; i++)
		looper->PostMessage('busy');
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_TRUE(log.deleted);
	EXPECT_TRUE(thread_gone(thread));
	EXPECT_FALSE(lock_looper_if_alive(looper));
}

TEST(Looper, LooperThatNeverRanIsDeletedByQuit)
{
	Log log;
	RecordingLooper* looper = new RecordingLooper(&log);
	ASSERT_TRUE(looper->Lock());  // nested on the lock held since construction
	looper->Quit();
	EXPECT_TRUE(log.deleted);
	EXPECT_FALSE(lock_looper_if_alive(looper));
	// The locks it held no longer count for this thread (else a kill would never end it).
	EXPECT_EQ(kernel_private::looper_lock_count(), 0);
}

// The stale pointer is only ever compared, never followed: run under ASan this reads
// nothing freed.
TEST(Looper, LockingAQuitOrDeletedLooperFails)
{
	Log log;
	RecordingLooper* looper = new RecordingLooper(&log);
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	ASSERT_TRUE(log.deleted);
	EXPECT_FALSE(lock_looper_if_alive(looper));
	EXPECT_FALSE(lock_looper_if_alive(nullptr));

	Log deleted_log;
	BLooper* plain = new RecordingLooper(&deleted_log);
	delete plain;  // never run: deleting it is allowed
	EXPECT_FALSE(lock_looper_if_alive(plain));
}

TEST(Looper, LockNestsForItsHolderAndBlocksOthers)
{
	Log log;
	RecordingLooper* looper = new RecordingLooper(&log);
	looper->Run();
	thread_id me = find_thread(nullptr);

	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CountLocks(), 2);
	EXPECT_EQ(looper->LockingThread(), me);
	EXPECT_EQ(looper->LockWithTimeout(0), B_OK);  // nests too
	looper->Unlock();

	struct Contender {
		BLooper* looper;
		std::atomic<bool> tried{false};
		std::atomic<bool> got{false};
		std::atomic<status_t> try_result{B_OK};
	} contender;
	contender.looper = looper;
	thread_id thread = spawn_thread(
		[](void* data) -> int32 {
			Contender* c = static_cast<Contender*>(data);
			c->try_result = c->looper->LockWithTimeout(1000);
			c->tried = true;
			if (!c->looper->Lock())
				return 1;
			c->got = true;
			c->looper->Unlock();
			return 0;
		},
		"contender", B_NORMAL_PRIORITY, &contender);
	ASSERT_EQ(resume_thread(thread), B_OK);
	ASSERT_TRUE(eventually([&] { return contender.tried.load(); }));
	EXPECT_EQ(contender.try_result.load(), B_TIMED_OUT);
	ASSERT_TRUE(eventually_waiting(thread));

	looper->Unlock();
	// One level is still held: the other thread cannot have it.
	EXPECT_EQ(looper->CountLocks(), 1);
	EXPECT_EQ(looper->LockingThread(), me);
	EXPECT_EQ(thread_state_of(thread), B_THREAD_WAITING);
	EXPECT_FALSE(contender.got);

	looper->Unlock();
	status_t exit_value = -1;
	ASSERT_EQ(wait_for_thread(thread, &exit_value), B_OK);
	EXPECT_EQ(exit_value, 0);
	EXPECT_TRUE(contender.got);
	EXPECT_EQ(looper->CountLocks(), 0);
	EXPECT_EQ(looper->LockingThread(), -1);
	// Unlocking a looper one does not hold changes nothing.
	looper->Unlock();
	EXPECT_EQ(looper->CountLocks(), 0);

	quit_from_outside(looper);
	EXPECT_EQ(kernel_private::looper_lock_count(), 0);
}

TEST(Looper, IdleRunsWithTheLooperLockedUntilSwitchedOff)
{
	Log log;
	RecordingLooper* looper = new RecordingLooper(&log);
	looper->IdleEvery(2000);
	looper->Run();
	// Messages keep flowing, and idle calls still come.
	for (int32 i = 0; i < 50; i++)
		looper->PostMessage('flow');
	ASSERT_TRUE(eventually([&] { return log.idles.load() >= 5; }));
	EXPECT_EQ(log.idles_unlocked.load(), 0);

	ASSERT_TRUE(looper->Lock());
	looper->IdleEvery(B_INFINITE_TIMEOUT);
	int before = log.idles.load();
	looper->Unlock();
	// Once switched off, no idle call comes any more.
	ASSERT_EQ(BMessenger(looper).SendMessage('mark'), B_OK);
	ASSERT_TRUE(eventually([&] { return log.Count() == 51; }));
	snooze(20000);
	ASSERT_EQ(looper->PostMessage('mrk2'), B_OK);
	ASSERT_TRUE(eventually([&] { return log.Count() == 52; }));
	EXPECT_EQ(log.idles.load(), before);
	quit_from_outside(looper);
}

}  // namespace
