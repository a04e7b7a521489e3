#include "PaneRun.h"

#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <AppDefs.h>
#include <Message.h>

namespace {

typedef std::chrono::steady_clock Clock;

// One batch on its way to the window at a time; the next gathers meanwhile.
const int kMostInFlight = 1;
// After the program's end: output still on its way through the terminal is waited for
// this long when something else holds the terminal, and never longer than the bound.
const auto kDrainWait = std::chrono::milliseconds(100);
const auto kDrainBound = std::chrono::milliseconds(1000);
const auto kStopGrace = std::chrono::seconds(2);
// How often output that keeps coming is posted (at 4 MB/s, a few KiB each time).
const int kGatherMs = 2;
const auto kGather = std::chrono::milliseconds(kGatherMs);
// Without pidfds the keeper's end is looked for this often.
const int kKeeperPollMs = 20;

int MillisecondsUntil(Clock::time_point when)
{
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
	return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

}  // namespace

PaneRun::PaneRun(const BMessenger& target, int32 id)
	:
	target_(target),
	id_(id)
{
	wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

PaneRun::~PaneRun()
{
	{
		std::lock_guard<std::mutex> hold(mutex_);
		discard_ = true;
		stop_requested_ = true;
	}
	Wake();
	if (thread_.joinable())
		thread_.join();
	if (wake_ >= 0)
		close(wake_);
}

bool PaneRun::Prepare(std::string* error)
{
	return process_.Prepare(error);
}

bool PaneRun::Start(const TerminalCommand& command, std::string* error)
{
	if (wake_ < 0) {
		*error = "Could not start the script: no event descriptor.";
		ended_ = true;
		return false;
	}
	if (!process_.Start(command, error)) {
		ended_ = true;
		return false;
	}
	thread_ = std::thread([this] { Loop(); });
	return true;
}

void PaneRun::Wake()
{
	if (wake_ >= 0) {
		uint64_t one = 1;
		ssize_t written = write(wake_, &one, sizeof one);
		(void)written;  // a full counter wakes the thread as well
	}
}

void PaneRun::Consumed()
{
	in_flight_.fetch_sub(1);
	Wake();
}

void PaneRun::Write(const std::string& bytes)
{
	{
		std::lock_guard<std::mutex> hold(mutex_);
		// Typed keys, or a paste: never more than the thread can hand on in a while.
		if (input_.size() + bytes.size() <= 1u << 20)
			input_ += bytes;
	}
	Wake();
}

void PaneRun::Resize(int columns, int rows)
{
	std::lock_guard<std::mutex> hold(mutex_);
	if (!closed_)
		process_.Resize(columns, rows);
}

void PaneRun::Stop()
{
	{
		std::lock_guard<std::mutex> hold(mutex_);
		stop_requested_ = true;
	}
	Wake();
}

std::string PaneRun::Describe(int wait_status, bool stopped, bool killed,
	const std::string& failure)
{
	if (!failure.empty())
		return failure;
	if (stopped)
		return killed ? "Stopped: killed after 2 seconds" : "Stopped";
	if (wait_status < 0)
		return "Ended";
	if (WIFSIGNALED(wait_status))
		return "Killed by signal " + std::to_string(WTERMSIG(wait_status));
	return "Exit status " + std::to_string(WEXITSTATUS(wait_status));
}

void PaneRun::Loop()
{
	std::string pending;  // read, not yet posted
	std::string input;    // typed, not yet written
	bool terminal_done = false;  // nothing holds the other side any more
	bool stop_seen = false, kill_sent = false, killed = false;
	bool end_known = false, end_posted = false, keeper_done = false;
	TerminalProcess::End end;
	Clock::time_point stop_deadline, drain_deadline, drain_bound;
	Clock::time_point last_post;  // the epoch: the first output goes at once
	int master = process_.Terminal();

	for (;;) {
		bool discard;
		{
			std::lock_guard<std::mutex> hold(mutex_);
			if (stop_requested_ && !stop_seen) {
				stop_seen = true;
				if (!end_known) {
					process_.Interrupt();
					stop_deadline = Clock::now() + kStopGrace;
				}
			}
			input += input_;
			input_.clear();
			discard = discard_;
		}
		Clock::time_point now = Clock::now();
		// A stopped run leaves nothing behind: once the program has ended, or 2 seconds
		// after the interrupt, everything of it is killed.
		if (stop_seen && !kill_sent && (end_known || now >= stop_deadline)) {
			killed = !end_known;
			process_.KillEverything();
			kill_sent = true;
		}
		if (end_known)
			input.clear();

		// Output that keeps coming is posted every little while, in pieces, not a line
		// at a time: a line after a quiet spell goes at once.
		bool due = now >= last_post + kGather || pending.size() >= kBatchBytes
			|| end_known;
		if (!pending.empty()) {
			if (discard) {
				pending.clear();
			} else if (in_flight_.load() < kMostInFlight && due) {
				last_post = now;
				BMessage batch(kOutput);
				batch.AddInt32("run", id_);
				batch.AddData("bytes", B_RAW_TYPE, pending.data(),
					static_cast<ssize_t>(pending.size()));
				in_flight_.fetch_add(1);
				if (target_.SendMessage(&batch) != B_OK)
					in_flight_.fetch_sub(1);
				pending.clear();
			}
		}

		if (end_known && !end_posted && pending.empty()) {
			bool over = terminal_done || now >= drain_bound;
			if (!over && now >= drain_deadline) {
				// Something else still holds the terminal: end once it has nothing more.
				char probe[4096];
				ssize_t got = read(master, probe, sizeof probe);
				if (got > 0)
					pending.append(probe, static_cast<size_t>(got));
				else
					over = true;
			}
			if (over) {
				ended_ = true;
				if (!discard) {
					BMessage ended(kEnded);
					ended.AddInt32("run", id_);
					ended.AddInt32("status", end.wait_status);
					ended.AddBool("stopped", stop_seen);
					ended.AddBool("killed", killed);
					ended.AddString("failure", end.start_failure.c_str());
					target_.SendMessage(&ended);
				}
				end_posted = true;
				std::lock_guard<std::mutex> hold(mutex_);
				process_.CloseTerminal();
				closed_ = true;
				master = -1;
			}
		}
		if (end_posted && keeper_done)
			break;

		pollfd fds[4];
		int count = 0;
		fds[count++] = {wake_, POLLIN, 0};
		int master_at = -1, notice_at = -1, keeper_at = -1;
		// The terminal is read as soon as it has something (its buffer is small: a
		// program waits whenever it is full), up to a batch's worth while the window is
		// behind; past that the program waits.
		if (master >= 0 && !terminal_done) {
			short events = 0;
			if (pending.size() < kBatchBytes)
				events |= POLLIN;
			if (!input.empty())
				events |= POLLOUT;
			if (events != 0) {
				master_at = count;
				fds[count++] = {master, events, 0};
			}
		}
		if (!end_known) {
			notice_at = count;
			fds[count++] = {process_.EndNotice(), POLLIN, 0};
		}
		if (!keeper_done && process_.KeeperNotice() >= 0) {
			keeper_at = count;
			fds[count++] = {process_.KeeperNotice(), POLLIN, 0};
		}
		int timeout = -1;
		auto sooner = [&timeout](int ms) {
			if (timeout < 0 || ms < timeout)
				timeout = ms;
		};
		if (stop_seen && !kill_sent)
			sooner(MillisecondsUntil(stop_deadline));
		if (end_known && !end_posted) {
			sooner(MillisecondsUntil(drain_deadline));
			sooner(MillisecondsUntil(drain_bound));
		}
		if (!keeper_done && process_.KeeperNotice() < 0)
			sooner(kKeeperPollMs);
		if (end_posted && !keeper_done && keeper_at < 0)
			sooner(kKeeperPollMs);
		if (!pending.empty() && in_flight_.load() < kMostInFlight)
			sooner(MillisecondsUntil(last_post + kGather));

		int ready = poll(fds, static_cast<nfds_t>(count), timeout);
		if (ready < 0 && errno != EINTR)
			break;  // nothing sensible is left to wait on
		if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
			uint64_t counter;
			ssize_t got = read(wake_, &counter, sizeof counter);
			(void)got;
		}
		short revents = master_at >= 0 ? fds[master_at].revents : 0;
		if (revents != 0) {
			if (revents & (POLLIN | POLLHUP | POLLERR)) {
				while (pending.size() < kBatchBytes) {
					size_t room = kBatchBytes - pending.size();
					size_t old = pending.size();
					pending.resize(old + room);
					ssize_t got = read(master, &pending[old], room);
					pending.resize(old + (got > 0 ? static_cast<size_t>(got) : 0));
					if (got > 0)
						continue;
					if (got < 0 && errno == EINTR)
						continue;
					if (got == 0 || errno == EIO)
						terminal_done = true;
					break;
				}
			}
			if ((revents & POLLOUT) && !input.empty()) {
				ssize_t written = write(master, input.data(), input.size());
				if (written > 0)
					input.erase(0, static_cast<size_t>(written));
			}
		}
		if (notice_at >= 0 && fds[notice_at].revents != 0 && process_.ReadEnd(&end)) {
			end_known = true;
			drain_deadline = Clock::now() + kDrainWait;
			drain_bound = Clock::now() + kDrainBound;
		}
		bool look_for_keeper = keeper_at >= 0 ? fds[keeper_at].revents != 0 : !keeper_done;
		if (look_for_keeper && process_.ReapKeeper(false)) {
			keeper_done = true;
			if (!end_known) {
				// Gone without telling: whatever it wrote last is still read.
				process_.ReadEnd(&end);
				end_known = true;
				drain_deadline = Clock::now() + kDrainWait;
				drain_bound = Clock::now() + kDrainBound;
			}
		}
	}
	if (!keeper_done)
		process_.ReapKeeper(true);
	ended_ = true;
	bool discard;
	{
		std::lock_guard<std::mutex> hold(mutex_);
		discard = discard_;
	}
	if (!discard) {
		BMessage finished(kFinished);
		finished.AddInt32("run", id_);
		target_.SendMessage(&finished);
	}
}
