// Threads of the kernel kit on POSIX threads.
//
// kill_thread is cooperative: it marks the thread and wakes it if it is blocked in a
// kit wait; the thread unwinds (pthread_exit) at its next kill point, and only while it
// holds no looper lock, so it never leaves a lock held and never ends inside one. A
// thread is reported as gone only once its function has been left.

#include "KernelPrivate.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>

namespace {

enum class Phase { Suspended, Running, Ended };

struct ThreadRecord {
	thread_id id = 0;
	bool spawned = false;
	thread_func func = nullptr;
	void* data = nullptr;
	std::atomic<bool> killed{false};

	std::mutex mu;               // guards the members below
	std::condition_variable cv;  // start gate, snooze, end of the thread
	Phase phase = Phase::Running;
	char name[B_OS_NAME_LENGTH] = {};
	int32 priority = B_NORMAL_PRIORITY;
	int32 wait_state = 0;        // a thread_state while blocked in a kit wait
	std::mutex* wait_mutex = nullptr;
	std::condition_variable* wait_cv = nullptr;
	std::shared_ptr<void> wait_keep;
	int wake_fd = -1;

	// Touched by the thread itself only.
	int32 lock_count = 0;
	bool ending = false;
};

typedef std::shared_ptr<ThreadRecord> RecordPtr;

// Exit statuses of ended threads, kept for a late wait_for_thread.
const size_t kEndedKept = 4096;

struct Registry {
	std::mutex mu;
	std::unordered_map<thread_id, RecordPtr> live;
	std::deque<std::pair<thread_id, status_t>> ended;
	thread_id next_id = 1;
};

// Never destroyed: threads may still end while the program exits.
Registry& registry()
{
	static Registry* r = new Registry;
	return *r;
}

void set_name(ThreadRecord* rec, const char* name)
{
	std::strncpy(rec->name, name ? name : "", sizeof(rec->name) - 1);
	rec->name[sizeof(rec->name) - 1] = '\0';
}

RecordPtr find_record(thread_id id)
{
	Registry& r = registry();
	std::lock_guard<std::mutex> g(r.mu);
	auto it = r.live.find(id);
	return it == r.live.end() ? RecordPtr() : it->second;
}

void finish(const RecordPtr& rec, status_t status)
{
	{
		Registry& r = registry();
		std::lock_guard<std::mutex> g(r.mu);
		r.live.erase(rec->id);
		r.ended.emplace_back(rec->id, status);
		if (r.ended.size() > kEndedKept)
			r.ended.pop_front();
	}
	std::lock_guard<std::mutex> g(rec->mu);
	rec->phase = Phase::Ended;
	if (rec->wake_fd >= 0) {
		close(rec->wake_fd);
		rec->wake_fd = -1;
	}
	rec->cv.notify_all();
}

// The calling thread's record. Threads that spawn_thread did not make get one on first
// use; it is retired when the thread exits.
struct CurrentHolder {
	RecordPtr rec;
	~CurrentHolder()
	{
		if (rec && !rec->spawned)
			finish(rec, B_OK);
	}
};
thread_local CurrentHolder tls_current;

ThreadRecord* current_record()
{
	if (!tls_current.rec) {
		RecordPtr rec = std::make_shared<ThreadRecord>();
		set_name(rec.get(), "thread");
		Registry& r = registry();
		std::lock_guard<std::mutex> g(r.mu);
		rec->id = r.next_id++;
		r.live[rec->id] = rec;
		tls_current.rec = rec;
	}
	return tls_current.rec.get();
}

// The record if the calling thread has one already (kill checks must not create one).
ThreadRecord* current_record_if_any()
{
	return tls_current.rec.get();
}

// Marks the end of a spawned thread even when it leaves by unwinding.
struct EndGuard {
	RecordPtr rec;
	status_t status = B_INTERRUPTED;
	~EndGuard() { finish(rec, status); }
};

void* trampoline(void* arg)
{
	RecordPtr* handed = static_cast<RecordPtr*>(arg);
	RecordPtr rec = std::move(*handed);
	delete handed;
	tls_current.rec = rec;
	// The system's name too (its first 15 bytes), for ps, top -H, perf and debuggers.
	char system_name[16];
	{
		std::lock_guard<std::mutex> g(rec->mu);
		size_t length = strnlen(rec->name, sizeof system_name - 1);
		memcpy(system_name, rec->name, length);
		system_name[length] = '\0';
	}
	pthread_setname_np(pthread_self(), system_name);
	EndGuard guard{rec};
	{
		std::unique_lock<std::mutex> lk(rec->mu);
		rec->cv.wait(lk, [&] { return rec->phase != Phase::Suspended || rec->killed.load(); });
		if (rec->killed.load())
			return nullptr;
	}
	guard.status = rec->func(rec->data);
	return nullptr;
}

typedef std::chrono::steady_clock Clock;

}  // namespace

namespace kernel_private {

void note_looper_locked()
{
	current_record()->lock_count++;
}

void note_looper_unlocked(int32 count)
{
	ThreadRecord* rec = current_record();
	rec->lock_count -= count;
	if (rec->lock_count < 0)
		rec->lock_count = 0;
}

int32 looper_lock_count()
{
	ThreadRecord* rec = current_record_if_any();
	return rec ? rec->lock_count : 0;
}

bool must_end()
{
	ThreadRecord* rec = current_record_if_any();
	return rec && rec->killed.load() && rec->lock_count == 0 && !rec->ending;
}

void kill_point()
{
	if (must_end())
		end_current_thread();
}

void end_current_thread()
{
	current_record()->ending = true;
	pthread_exit(nullptr);
}

bool ending()
{
	ThreadRecord* rec = current_record_if_any();
	return rec && rec->ending;
}

KillableWait::KillableWait(std::mutex& mutex, std::condition_variable& cv,
	std::shared_ptr<void> keep, thread_state state)
{
	ThreadRecord* rec = current_record();
	std::lock_guard<std::mutex> g(rec->mu);
	rec->wait_mutex = &mutex;
	rec->wait_cv = &cv;
	rec->wait_keep = std::move(keep);
	rec->wait_state = state;
}

KillableWait::~KillableWait()
{
	ThreadRecord* rec = current_record();
	std::shared_ptr<void> keep;
	std::lock_guard<std::mutex> g(rec->mu);
	rec->wait_mutex = nullptr;
	rec->wait_cv = nullptr;
	keep.swap(rec->wait_keep);
	rec->wait_state = 0;
}

int wake_fd()
{
	ThreadRecord* rec = current_record();
	std::lock_guard<std::mutex> g(rec->mu);
	if (rec->wake_fd < 0)
		rec->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	return rec->wake_fd;
}

void set_wait_state(int32 state)
{
	ThreadRecord* rec = current_record();
	std::lock_guard<std::mutex> g(rec->mu);
	rec->wait_state = state;
}

}  // namespace kernel_private

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data)
{
	if (func == nullptr)
		return B_BAD_VALUE;
	RecordPtr rec = std::make_shared<ThreadRecord>();
	rec->spawned = true;
	rec->func = func;
	rec->data = data;
	rec->phase = Phase::Suspended;
	rec->priority = priority;
	set_name(rec.get(), name ? name : "thread");

	Registry& r = registry();
	{
		std::lock_guard<std::mutex> g(r.mu);
		rec->id = r.next_id++;
		r.live[rec->id] = rec;
	}

	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	pthread_t handle;
	RecordPtr* handed = new RecordPtr(rec);
	int error = pthread_create(&handle, &attr, trampoline, handed);
	pthread_attr_destroy(&attr);
	if (error != 0) {
		delete handed;
		std::lock_guard<std::mutex> g(r.mu);
		r.live.erase(rec->id);
		return B_NO_MORE_THREADS;
	}
	return rec->id;
}

status_t resume_thread(thread_id thread)
{
	RecordPtr rec = find_record(thread);
	if (!rec)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> g(rec->mu);
	if (rec->phase == Phase::Ended || rec->killed.load())
		return B_BAD_THREAD_ID;
	if (rec->phase != Phase::Suspended)
		return B_BAD_THREAD_STATE;
	rec->phase = Phase::Running;
	rec->cv.notify_all();
	return B_OK;
}

status_t kill_thread(thread_id thread)
{
	RecordPtr rec = find_record(thread);
	if (!rec)
		return B_BAD_THREAD_ID;

	if (rec.get() == current_record_if_any()) {
		rec->killed.store(true);
		kernel_private::kill_point();
		// Still holding a looper lock: it ends at its first kill point after unlocking.
		return B_OK;
	}

	std::mutex* wait_mutex;
	std::condition_variable* wait_cv;
	std::shared_ptr<void> keep;
	{
		std::lock_guard<std::mutex> g(rec->mu);
		if (rec->phase == Phase::Ended)
			return B_BAD_THREAD_ID;
		rec->killed.store(true);
		rec->cv.notify_all();
		if (rec->wake_fd >= 0) {
			uint64_t one = 1;
			ssize_t written = write(rec->wake_fd, &one, sizeof(one));
			(void)written;  // a full counter is already readable
		}
		wait_mutex = rec->wait_mutex;
		wait_cv = rec->wait_cv;
		keep = rec->wait_keep;
	}
	if (wait_mutex != nullptr) {
		std::lock_guard<std::mutex> g(*wait_mutex);
		wait_cv->notify_all();
	}

	// Usually the thread is gone at once; one busy outside the kit, or holding a looper
	// lock, is given a little while and otherwise goes on being reported as running.
	std::unique_lock<std::mutex> lk(rec->mu);
	rec->cv.wait_for(lk, std::chrono::seconds(2), [&] { return rec->phase == Phase::Ended; });
	return B_OK;
}

status_t get_thread_info(thread_id thread, thread_info* info)
{
	if (info == nullptr)
		return B_BAD_VALUE;
	RecordPtr rec = find_record(thread);
	if (!rec)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> g(rec->mu);
	if (rec->phase == Phase::Ended)
		return B_BAD_THREAD_ID;
	info->thread = rec->id;
	std::memcpy(info->name, rec->name, sizeof(info->name));
	info->priority = rec->priority;
	if (rec->phase == Phase::Suspended)
		info->state = B_THREAD_SUSPENDED;
	else if (rec->wait_state != 0)
		info->state = static_cast<thread_state>(rec->wait_state);
	else
		info->state = B_THREAD_RUNNING;
	return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exit_value)
{
	RecordPtr rec = find_record(thread);
	if (!rec) {
		Registry& r = registry();
		std::lock_guard<std::mutex> g(r.mu);
		for (auto it = r.ended.rbegin(); it != r.ended.rend(); ++it) {
			if (it->first == thread) {
				if (exit_value)
					*exit_value = it->second;
				return B_OK;
			}
		}
		return B_BAD_THREAD_ID;
	}
	if (rec.get() == current_record_if_any())
		return B_DONT_DO_THAT;

	bool killed = false;
	{
		kernel_private::KillableWait wait(rec->mu, rec->cv, rec);
		std::unique_lock<std::mutex> lk(rec->mu);
		// A thread never started would be waited for forever: start it, as the Be API does.
		if (rec->phase == Phase::Suspended) {
			rec->phase = Phase::Running;
			rec->cv.notify_all();
		}
		while (rec->phase != Phase::Ended) {
			if (kernel_private::must_end()) {
				killed = true;
				break;
			}
			rec->cv.wait(lk);
		}
	}
	if (killed)
		kernel_private::end_current_thread();

	Registry& r = registry();
	std::lock_guard<std::mutex> g(r.mu);
	for (auto it = r.ended.rbegin(); it != r.ended.rend(); ++it) {
		if (it->first == thread) {
			if (exit_value)
				*exit_value = it->second;
			break;
		}
	}
	return B_OK;
}

thread_id find_thread(const char* name)
{
	if (name == nullptr)
		return current_record()->id;
	Registry& r = registry();
	std::lock_guard<std::mutex> g(r.mu);
	thread_id found = B_NAME_NOT_FOUND;
	for (const auto& entry : r.live) {
		std::lock_guard<std::mutex> rg(entry.second->mu);
		if (std::strcmp(entry.second->name, name) == 0
			&& (found < 0 || entry.first < found))
			found = entry.first;
	}
	return found;
}

status_t rename_thread(thread_id thread, const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	RecordPtr rec = find_record(thread);
	if (!rec)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> g(rec->mu);
	set_name(rec.get(), name);
	return B_OK;
}

bigtime_t system_time()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<bigtime_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

status_t snooze(bigtime_t microseconds)
{
	if (kernel_private::ending())
		return B_INTERRUPTED;
	kernel_private::kill_point();
	if (microseconds <= 0)
		return B_OK;
	ThreadRecord* rec = current_record();
	// About 290 000 years fit in the clock; anything longer is forever.
	const bigtime_t kForever = INT64_MAX / 2000;
	bool forever = microseconds >= kForever;
	Clock::time_point deadline = Clock::now() + std::chrono::microseconds(forever ? 0 : microseconds);

	bool killed = false;
	{
		std::unique_lock<std::mutex> lk(rec->mu);
		rec->wait_state = B_THREAD_ASLEEP;
		for (;;) {
			if (kernel_private::must_end()) {
				killed = true;
				break;
			}
			if (forever)
				rec->cv.wait(lk);
			else if (rec->cv.wait_until(lk, deadline) == std::cv_status::timeout)
				break;
		}
		rec->wait_state = 0;
	}
	if (killed)
		kernel_private::end_current_thread();
	return B_OK;
}
