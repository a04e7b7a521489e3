// A program on a pseudo-terminal of its own, in a session of its own, as a terminal
// window runs one: input()-style prompts, echo, Ctrl+C and Ctrl+D work as the terminal's
// line discipline makes them work, and output and errors arrive in the order written.
//
// The session belongs to a keeper: a copy of this process, made with fork and never
// running anything but a few system calls, that leads the session, holds the terminal
// as its controlling terminal and is the reaper of everything the program starts (its
// children's children too, once their parents have gone). The program itself runs in a
// process group of its own, the terminal's foreground group. The keeper tells this side
// the program's end through a pipe at once, and ends itself once nothing it must wait
// for is left:
// - after the program's own end, what it left in its group is hung up (SIGHUP, as a
//   terminal does when it closes); what survives that, and all that ends within a
//   second, is waited for that long;
// - after KillEverything, every process left below it is killed and reaped, down to the
//   last grandchild, whatever its group or session.
// If this process ends without ending it, the keeper kills everything as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

struct TerminalCommand {
	std::string program;  // the path of the program to run (not looked up on PATH)
	std::vector<std::string> argv;
	std::vector<std::string> environment;  // "NAME=value"
	std::string directory;                 // where it starts
	int columns = 80;
	int rows = 24;
};

class TerminalProcess {
public:
	TerminalProcess() = default;
	// Kills what is left (as KillEverything), waits for the keeper and closes the terminal.
	~TerminalProcess();
	TerminalProcess(const TerminalProcess&) = delete;
	TerminalProcess& operator=(const TerminalProcess&) = delete;

	// Opens the terminal and starts the keeper, which waits for its command: done ahead
	// of a run, its start costs only telling the keeper what to run. False, with
	// `error` saying why for the user, when that could not be done.
	bool Prepare(std::string* error);
	// Prepares (when not yet) and has the keeper start the program. False, with `error`
	// saying why for the user, when nothing could be started. A program that cannot
	// be run (no such file, a folder that cannot be entered) still starts: the reason
	// comes as the program's end (ReadEnd). One program per object.
	bool Start(const TerminalCommand& command, std::string* error);

	// The terminal's side of this process: output to read, input to write. Non-blocking.
	int Terminal() const { return master_; }
	// Readable once the program has ended (or the keeper has gone without telling).
	int EndNotice() const { return notice_; }
	// The keeper's pidfd, readable once it has ended (-1 without pidfds: poll it).
	int KeeperNotice() const { return keeper_fd_; }

	// After EndNotice() is readable: the program's wait status, or the reason it could
	// not be started ("" when it ran). False when nothing more is to be read yet.
	struct End {
		int wait_status = -1;        // -1: unknown (the keeper went without telling)
		std::string start_failure;   // why the program could not be started
	};
	bool ReadEnd(End* end);

	// Ctrl+C from outside the terminal: SIGINT to the program's group and to the
	// terminal's foreground group when that is another.
	void Interrupt();
	// Asks the keeper to kill every process below it (SIGKILL) and reap them all.
	void KillEverything();
	// True once the keeper has ended and is reaped (waits for it with `wait`).
	bool ReapKeeper(bool wait);

	// The terminal's size in characters (the program gets SIGWINCH).
	void Resize(int columns, int rows);
	// Closes this side of the terminal: what still holds the other side is hung up.
	void CloseTerminal();

	pid_t Program() const { return program_; }
	pid_t Keeper() const { return keeper_; }

private:
	int master_ = -1;
	int notice_ = -1;
	int keeper_fd_ = -1;
	int command_ = -1;  // the keeper's command pipe, until the command is sent
	pid_t keeper_ = -1;
	pid_t program_ = -1;
	bool keeper_reaped_ = true;
	std::vector<int32_t> early_;  // what the program said before the keeper's first word
};
