// Several loopers and runner threads at once, posting and locking nested in the one
// allowed order (a lower-numbered looper before a higher one), with threads killed at
// random points. Nothing deadlocks, no lock is left held, and no update made under a
// lock is lost. Run under ThreadSanitizer this also checks that the locks order every
// access to what they guard.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include "AppTestUtil.h"

namespace {

const int kLoopers = 4;
const int kRunners = 6;
const int kRounds = 300;
const int kDoomed = 12;

struct Shared;

// A looper whose handler updates its own counter and, in lock order, a higher one's,
// and passes the message on for a few hops.
class Node : public BLooper {
public:
	Node(Shared* shared, int index) : BLooper("node"), shared_(shared), index_(index) {}
	void MessageReceived(BMessage* message) override;

	int64 value = 0;  // guarded by this looper's lock

private:
	Shared* shared_;
	int index_;
};

struct Shared {
	Node* nodes[kLoopers];
	BMessenger messengers[kLoopers];
	std::atomic<int64> updates{0};   // every increment of a node's value
	std::atomic<int64> posted{0};
	std::atomic<int64> handled{0};
};

void Node::MessageReceived(BMessage* message)
{
	if (message->what != 'hop') {
		BLooper::MessageReceived(message);
		return;
	}
	value++;
	shared_->updates++;
	int32 hops = message->GetInt32("hops", 0);
	int target = (index_ + 1 + hops) % kLoopers;
	if (target > index_) {
		Node* higher = shared_->nodes[target];
		if (higher->Lock()) {
			higher->value++;
			shared_->updates++;
			higher->Unlock();
		}
	}
	if (hops > 0) {
		BMessage next('hop');
		next.AddInt32("hops", hops - 1);
		shared_->posted++;
		if (shared_->messengers[target].SendMessage(&next) != B_OK)
			shared_->posted--;
	}
	shared_->handled++;
}

struct RunnerArgs {
	Shared* shared;
	unsigned seed;
	std::atomic<bool>* stop;  // for the doomed ones: run until killed
};

void one_round(Shared* shared, std::mt19937& random)
{
	int first = random() % kLoopers;
	int second = random() % kLoopers;
	if (first > second)
		std::swap(first, second);
	Node* a = shared->nodes[first];
	Node* b = shared->nodes[second];
	if (!a->Lock())
		return;
	if (a->Lock()) {  // nested
		a->value++;
		shared->updates++;
		if (b->Lock()) {  // the same looper again, or a higher one
			b->value++;
			shared->updates++;
			b->Unlock();
		}
		a->Unlock();
	}
	a->Unlock();
	if (random() % 3 == 0) {
		BMessage hop('hop');
		hop.AddInt32("hops", static_cast<int32>(random() % 4));
		shared->posted++;
		if (a->PostMessage(&hop) != B_OK)
			shared->posted--;
	}
	if (random() % 8 == 0)
		snooze(random() % 200);
}

int32 runner(void* data)
{
	RunnerArgs* args = static_cast<RunnerArgs*>(data);
	std::mt19937 random(args->seed);
	for (int round = 0; round < kRounds; round++)
		one_round(args->shared, random);
	return 0;
}

int32 doomed(void* data)
{
	RunnerArgs* args = static_cast<RunnerArgs*>(data);
	std::mt19937 random(args->seed);
	for (;;)
		one_round(args->shared, random);
	return 0;
}

TEST(LockStress, LoopersAndRunnersNeitherDeadlockNorLoseUpdates)
{
	Shared shared;
	for (int i = 0; i < kLoopers; i++) {
		shared.nodes[i] = new Node(&shared, i);
		shared.messengers[i] = BMessenger(shared.nodes[i]);
	}
	for (int i = 0; i < kLoopers; i++)
		ASSERT_GT(shared.nodes[i]->Run(), 0);

	std::atomic<bool> stop{false};
	std::vector<RunnerArgs> args;
	for (int i = 0; i < kRunners + kDoomed; i++)
		args.push_back({&shared, static_cast<unsigned>(1000 + i), &stop});
	std::vector<thread_id> runners;
	for (int i = 0; i < kRunners; i++) {
		thread_id t = spawn_thread(runner, "runner", B_NORMAL_PRIORITY, &args[i]);
		ASSERT_GT(t, 0);
		runners.push_back(t);
	}
	std::vector<thread_id> victims;
	for (int i = 0; i < kDoomed; i++) {
		thread_id t = spawn_thread(doomed, "doomed", B_NORMAL_PRIORITY, &args[kRunners + i]);
		ASSERT_GT(t, 0);
		victims.push_back(t);
	}
	for (thread_id t : runners)
		ASSERT_EQ(resume_thread(t), B_OK);
	for (thread_id t : victims)
		ASSERT_EQ(resume_thread(t), B_OK);

	// Kill the doomed threads one by one while everything runs.
	std::mt19937 random(7);
	for (thread_id t : victims) {
		snooze(random() % 3000);
		ASSERT_EQ(kill_thread(t), B_OK);
		// A victim may have been holding a lock; it ends soon after letting go.
		EXPECT_TRUE(eventually([&] { return thread_gone(t); })) << "thread " << t;
	}
	for (thread_id t : runners)
		ASSERT_EQ(wait_for_thread(t, nullptr), B_OK);
	ASSERT_TRUE(eventually([&] { return shared.handled.load() == shared.posted.load(); }))
		<< shared.handled.load() << " of " << shared.posted.load();

	int64 total = 0;
	for (int i = 0; i < kLoopers; i++) {
		Node* node = shared.nodes[i];
		ASSERT_EQ(node->LockWithTimeout(0), B_OK) << "looper " << i << " left locked";
		EXPECT_EQ(node->CountLocks(), 1);
		total += node->value;
		node->Unlock();
	}
	EXPECT_EQ(total, shared.updates.load());
	EXPECT_GT(total, int64(kRunners * kRounds));

	for (int i = 0; i < kLoopers; i++) {
		ASSERT_TRUE(shared.nodes[i]->Lock());
		shared.nodes[i]->Quit();
	}
}

}  // namespace
