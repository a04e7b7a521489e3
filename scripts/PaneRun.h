// A run in the window: a program on a terminal of its own (TerminalProcess), whose
// output a thread of its own reads and posts to the window in batches.
//
// The window is never flooded: at most one batch is on its way at a time, and what comes
// meanwhile gathers in the next one, up to a limit; past that the thread stops reading,
// and the program waits on its full terminal until the window has caught up. So keys and
// drawing always come soon, and memory stays bounded whatever the program writes.
//
// Messages to the target, each with "run" (the id given):
// - kOutput: "bytes" (B_RAW_TYPE), what the program wrote, in order. Once the window
//   has taken a batch in, it calls Consumed(), and the next one comes.
// - kEnded, after the last output: "status" (int32, the wait status; -1 when unknown),
//   "stopped" (Stop was asked for), "killed" (it did not end within 2 seconds of Stop
//   and was killed), and "failure" (why the program could not be started, when so).
// - kFinished, last: nothing of the run is left, so the object can go at once.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include <Messenger.h>
#include <SupportDefs.h>

#include "TerminalProcess.h"

class PaneRun {
public:
	enum : uint32 {
		kOutput = 'pnOu',
		kEnded = 'pnEn',
		kFinished = 'pnFi',
	};

	PaneRun(const BMessenger& target, int32 id);
	// Stops the program if it still runs (as Stop), waits for everything of it to be
	// gone, and posts nothing more.
	~PaneRun();
	PaneRun(const PaneRun&) = delete;
	PaneRun& operator=(const PaneRun&) = delete;

	// Makes the terminal and its keeper ahead of the run, so that Start takes little.
	bool Prepare(std::string* error);
	// Starts the program and the thread. False, with `error` for the user, when nothing
	// could be started (then no message comes).
	bool Start(const TerminalCommand& command, std::string* error);

	int32 Id() const { return id_; }
	// The end has been posted (or nothing was started).
	bool Ended() const { return ended_; }

	// The window has taken in a kOutput batch.
	void Consumed();
	// Keys typed for the program: written to its terminal, which echoes them.
	void Write(const std::string& bytes);
	void Resize(int columns, int rows);
	// SIGINT to the program's group, then, if it has not ended within 2 seconds, SIGKILL
	// to it and everything it started; what it left behind goes with it at once.
	void Stop();

	// How a run ended, for its last line and the strip: "Exit status N", "Killed by
	// signal N", "Stopped", or the reason it could not start.
	static std::string Describe(int wait_status, bool stopped, bool killed,
		const std::string& failure);

	// Bytes gathered for the window at most before reading stops.
	static constexpr size_t kBatchBytes = 64 * 1024;

private:
	void Loop();
	void Wake();

	BMessenger target_;
	int32 id_;
	TerminalProcess process_;
	std::thread thread_;
	int wake_ = -1;

	std::atomic<int> in_flight_{0};
	std::atomic<bool> ended_{false};

	std::mutex mutex_;  // guards what follows, and the terminal against its closing
	std::string input_;
	bool stop_requested_ = false;
	bool discard_ = false;
	bool closed_ = false;
};
