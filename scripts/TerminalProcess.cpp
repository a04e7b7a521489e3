#include "TerminalProcess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// What the keeper and the program tell this side, in order, through the notice pipe.
enum RecordKind : int32_t {
	kProgramPid = 1,   // the program has been started
	kCannotEnter = 2,  // its folder could not be entered (errno)
	kCannotRun = 3,    // it could not be run (errno)
	kProgramEnded = 4, // its wait status
	kCannotFork = 5,   // no process for it (errno)
	kReady = 6,        // the keeper waits for its command
};

struct Record {
	int32_t kind;
	int32_t value;
};

// What the keeper is given, made before fork: after it, in a copy of a process with many
// threads, only system calls are safe. The command comes later, through a pipe, into
// room made for it beforehand.
struct Plan {
	const char* terminal_path;
	int notice;       // the pipe's writing end: records for this side
	int command;      // the pipe's reading end: the command
	char* room;       // for the command, and after it the pointers into it
	size_t capacity;
	pid_t parent;
	// From the command, in the keeper.
	const char* program;
	char** argv;
	char** envp;
	const char* directory;
};

// The command as it goes through the pipe: its length, then the counts of arguments
// and environment strings, then the program, the folder, the arguments and the
// environment, each ended by a NUL.
const size_t kCommandRoom = 8u << 20;

std::string CommandBytes(const TerminalCommand& command)
{
	std::string body;
	uint32_t counts[2] = {static_cast<uint32_t>(command.argv.size()),
		static_cast<uint32_t>(command.environment.size())};
	body.append(reinterpret_cast<const char*>(counts), sizeof counts);
	body.append(command.program).push_back('\0');
	body.append(command.directory.empty() ? "/" : command.directory).push_back('\0');
	for (const std::string& a : command.argv)
		body.append(a).push_back('\0');
	for (const std::string& e : command.environment)
		body.append(e).push_back('\0');
	uint32_t length = static_cast<uint32_t>(body.size());
	return std::string(reinterpret_cast<const char*>(&length), sizeof length) + body;
}

bool ReadFully(int fd, char* into, size_t length)
{
	while (length > 0) {
		ssize_t got = read(fd, into, length);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return false;
		into += got;
		length -= static_cast<size_t>(got);
	}
	return true;
}

// Reads the command into the plan; false when none came or it does not fit.
bool TakeCommand(Plan* plan)
{
	uint32_t length;
	if (!ReadFully(plan->command, reinterpret_cast<char*>(&length), sizeof length)
		|| length < 8 || length > plan->capacity / 2)
		return false;
	if (!ReadFully(plan->command, plan->room, length))
		return false;
	uint32_t counts[2];
	memcpy(counts, plan->room, sizeof counts);
	size_t at = (length + 15) & ~static_cast<size_t>(15);
	if (counts[0] == 0 || counts[0] > plan->capacity / 16 || counts[1] > plan->capacity / 16
		|| at + (static_cast<size_t>(counts[0]) + counts[1] + 2) * sizeof(char*) > plan->capacity)
		return false;
	char** table = reinterpret_cast<char**>(plan->room + at);
	char* p = plan->room + sizeof counts;
	char* end = plan->room + length;
	bool whole = true;
	auto next = [&p, end, &whole]() -> char* {
		char* here = p;
		while (p < end && *p != '\0')
			p++;
		if (p >= end) {
			whole = false;
			return nullptr;
		}
		p++;
		return here;
	};
	plan->program = next();
	plan->directory = next();
	plan->argv = table;
	for (uint32_t i = 0; i < counts[0]; i++)
		*table++ = next();
	*table++ = nullptr;
	plan->envp = table;
	for (uint32_t i = 0; i < counts[1]; i++)
		*table++ = next();
	*table = nullptr;
	return whole;
}

void Tell(int fd, int32_t kind, int32_t value)
{
	Record record = {kind, value};
	ssize_t written = write(fd, &record, sizeof record);
	(void)written;  // a pipe write this small is whole or fails; nobody is left to tell
}

// Closes every descriptor from 3 on but the three given.
void CloseAllBut(int a, int b, int c)
{
	int keep[3] = {a, b, c};
	for (int i = 0; i < 3; i++) {
		for (int j = i + 1; j < 3; j++) {
			if (keep[j] < keep[i]) {
				int t = keep[i];
				keep[i] = keep[j];
				keep[j] = t;
			}
		}
	}
	// The gaps between them, in order, and all after the last.
	unsigned int from = 3;
	for (int i = 0; i <= 3; i++) {
		if (i < 3 && keep[i] < static_cast<int>(from)) {
			if (keep[i] >= 3)
				from = static_cast<unsigned int>(keep[i]) + 1;
			continue;
		}
		unsigned int last = i < 3 ? static_cast<unsigned int>(keep[i]) - 1 : ~0u;
		if (last >= from) {
#ifdef SYS_close_range
			if (syscall(SYS_close_range, from, last, 0) != 0)
#endif
			{
				unsigned int bound = last < 65536 ? last : 65535;
				for (unsigned int fd = from; fd <= bound; fd++)
					close(static_cast<int>(fd));
			}
		}
		if (i < 3)
			from = static_cast<unsigned int>(keep[i]) + 1;
	}
}

void SetHandler(int signal_number, void (*handler)(int))
{
	struct sigaction action;
	memset(&action, 0, sizeof action);
	action.sa_handler = handler;
	sigemptyset(&action.sa_mask);
	sigaction(signal_number, &action, nullptr);
}

// SIGKILL for every process whose parent is the keeper (the program, and whatever
// became an orphan below it and came to the keeper). Their own children come to the
// keeper as they go, and are killed in their turn.
void KillChildren()
{
	char path[64] = "/proc/self/task/";
	char digits[16];
	int n = 0;
	for (pid_t pid = getpid(); pid > 0 && n < 15; pid /= 10)
		digits[n++] = static_cast<char>('0' + pid % 10);
	size_t at = strlen(path);
	while (n > 0)
		path[at++] = digits[--n];
	memcpy(path + at, "/children", 10);
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return;
	char buffer[4096];
	pid_t pid = 0;
	ssize_t got;
	while ((got = read(fd, buffer, sizeof buffer)) > 0) {
		for (ssize_t i = 0; i < got; i++) {
			if (buffer[i] >= '0' && buffer[i] <= '9') {
				pid = pid * 10 + (buffer[i] - '0');
			} else {
				if (pid > 0)
					kill(pid, SIGKILL);
				pid = 0;
			}
		}
	}
	if (pid > 0)
		kill(pid, SIGKILL);
	close(fd);
}

[[noreturn]] void RunProgram(const Plan& plan, int tty)
{
	// Its own group, in the terminal's foreground, then the signals as a shell gives them.
	setpgid(0, 0);
	tcsetpgrp(tty, getpid());
	const int reset[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGPIPE, SIGCHLD,
		SIGUSR1, SIGTERM};
	for (int s : reset)
		SetHandler(s, SIG_DFL);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	dup2(tty, 0);
	dup2(tty, 1);
	dup2(tty, 2);
	if (tty > 2)
		close(tty);
	if (chdir(plan.directory) != 0) {
		Tell(plan.notice, kCannotEnter, errno);
		_exit(127);
	}
	// The notice pipe closes on exec: a program that runs says nothing through it.
	execve(plan.program, plan.argv, plan.envp);
	Tell(plan.notice, kCannotRun, errno);
	_exit(127);
}

int64_t NowMs()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

[[noreturn]] void RunKeeper(Plan plan)
{
	// The keeper's signals are waited for, never handled: it has no handlers at all.
	sigset_t waited;
	sigemptyset(&waited);
	sigaddset(&waited, SIGCHLD);
	sigaddset(&waited, SIGUSR1);  // kill everything
	sigaddset(&waited, SIGTERM);  // the editor has gone: kill everything
	sigprocmask(SIG_SETMASK, &waited, nullptr);
	SetHandler(SIGCHLD, SIG_DFL);
	SetHandler(SIGUSR1, SIG_DFL);
	SetHandler(SIGTERM, SIG_DFL);
	// The terminal's signals are the program's, not the keeper's.
	const int ignored[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGPIPE};
	for (int s : ignored)
		SetHandler(s, SIG_IGN);
	prctl(PR_SET_PDEATHSIG, SIGTERM);
	if (getppid() != plan.parent)
		_exit(0);
	// What it is, for whoever lists the processes.
	prctl(PR_SET_NAME, "scrivlet keeper");

	setsid();
	int tty = open(plan.terminal_path, O_RDWR);
	if (tty < 0) {
		Tell(plan.notice, kCannotFork, errno);
		_exit(0);
	}
	ioctl(tty, TIOCSCTTY, 0);
	prctl(PR_SET_CHILD_SUBREAPER, 1);
	CloseAllBut(tty, plan.notice, plan.command);
	Tell(plan.notice, kReady, 0);
	// Until the command comes; none (this side gone, or the run never started) ends it.
	if (!TakeCommand(&plan)) {
		Tell(plan.notice, kCannotFork, E2BIG);
		_exit(0);
	}
	close(plan.command);

	// The keeper has one thread and a copy of everything: the program needs none of it
	// before it runs, so it shares the keeper's memory until then, at no cost.
	pid_t program = vfork();
	if (program < 0) {
		Tell(plan.notice, kCannotFork, errno);
		_exit(0);
	}
	if (program == 0)
		RunProgram(plan, tty);
	setpgid(program, program);
	tcsetpgrp(tty, program);
	close(tty);
	Tell(plan.notice, kProgramPid, program);

	bool program_ended = false;
	bool kill_all = false;
	int64_t grace_end = 0;
	for (;;) {
		int status;
		pid_t pid;
		while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
			if (pid == program && !program_ended) {
				program_ended = true;
				Tell(plan.notice, kProgramEnded, status);
				close(plan.notice);
				if (!kill_all) {
					// What it left in its group is hung up, as a closing terminal does.
					kill(-program, SIGHUP);
					kill(-program, SIGCONT);
					grace_end = NowMs() + 1000;
				}
			}
		}
		if (pid < 0 && errno == ECHILD)
			break;
		if (kill_all) {
			kill(-program, SIGKILL);
			KillChildren();
		}
		int64_t left = program_ended && !kill_all ? grace_end - NowMs() : 3600 * 1000;
		if (left <= 0)
			break;  // what survived the hang-up chose to
		struct timespec wait_for = {static_cast<time_t>(left / 1000),
			static_cast<long>(left % 1000) * 1000000};
		int signal_number = sigtimedwait(&waited, nullptr, &wait_for);
		if (signal_number == SIGUSR1 || signal_number == SIGTERM)
			kill_all = true;
	}
	_exit(0);
}

int OpenPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
	return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
	(void)pid;
	return -1;
#endif
}

std::string Reason(const char* what, int error)
{
	return std::string(what) + ": " + strerror(error) + ".";
}

}  // namespace

TerminalProcess::~TerminalProcess()
{
	// A keeper still waiting for its command ends when the pipe closes.
	if (command_ >= 0)
		close(command_);
	if (!keeper_reaped_) {
		KillEverything();
		ReapKeeper(true);
	}
	CloseTerminal();
	if (notice_ >= 0)
		close(notice_);
	if (keeper_fd_ >= 0)
		close(keeper_fd_);
}

bool TerminalProcess::Prepare(std::string* error)
{
	if (master_ >= 0)
		return true;
	int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	char name[128];
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0
		|| ptsname_r(master, name, sizeof name) != 0) {
		int e = errno;
		if (master >= 0)
			close(master);
		*error = Reason("Could not open a terminal for the script", e);
		return false;
	}
	// The slave side, open until the keeper has it, set as a terminal window sets it:
	// echo, line editing with Backspace as DEL, Ctrl+C, Ctrl+\ and Ctrl+D, UTF-8 erase,
	// line feeds out as CR LF, no flow control, and no Ctrl+Z (nothing here could ever
	// continue a stopped script).
	int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (slave < 0) {
		int e = errno;
		close(master);
		*error = Reason("Could not open a terminal for the script", e);
		return false;
	}
	struct termios tio;
	if (tcgetattr(slave, &tio) == 0) {
		tio.c_iflag |= ICRNL | IUTF8 | BRKINT;
		tio.c_iflag &= ~(IXON | IXOFF | INLCR | IGNCR);
		tio.c_oflag |= OPOST | ONLCR;
		tio.c_lflag |= ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN;
		tio.c_cc[VINTR] = 0x03;
		tio.c_cc[VQUIT] = 0x1c;
		tio.c_cc[VERASE] = 0x7f;
		tio.c_cc[VKILL] = 0x15;
		tio.c_cc[VEOF] = 0x04;
		tio.c_cc[VWERASE] = 0x17;
		tio.c_cc[VSUSP] = _POSIX_VDISABLE;
		tcsetattr(slave, TCSANOW, &tio);
	}

	int notice[2], command[2];
	if (pipe2(notice, O_CLOEXEC) != 0) {
		int e = errno;
		close(slave);
		close(master);
		*error = Reason("Could not start the script", e);
		return false;
	}
	if (pipe2(command, O_CLOEXEC) != 0) {
		int e = errno;
		close(notice[0]);
		close(notice[1]);
		close(slave);
		close(master);
		*error = Reason("Could not start the script", e);
		return false;
	}
	// Room the keeper reads its command into: made here, so that the keeper makes
	// nothing. Pages it never touches cost nothing.
	void* room = mmap(nullptr, kCommandRoom, PROT_READ | PROT_WRITE,
		MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	Plan plan = {};
	plan.terminal_path = name;
	plan.notice = notice[1];
	plan.command = command[0];
	plan.room = room != MAP_FAILED ? static_cast<char*>(room) : nullptr;
	plan.capacity = room != MAP_FAILED ? kCommandRoom : 0;
	plan.parent = getpid();

	pid_t keeper = room != MAP_FAILED ? fork() : -1;
	if (keeper == 0)
		RunKeeper(plan);
	int e = room != MAP_FAILED ? errno : ENOMEM;
	if (room != MAP_FAILED)
		munmap(room, kCommandRoom);
	close(notice[1]);
	close(command[0]);
	if (keeper < 0) {
		close(command[1]);
		close(notice[0]);
		close(slave);
		close(master);
		*error = Reason("Could not start the script", e);
		return false;
	}
	keeper_ = keeper;
	keeper_reaped_ = false;
	keeper_fd_ = OpenPidfd(keeper);
	notice_ = notice[0];
	command_ = command[1];
	master_ = master;

	Record record = {0, 0};
	pollfd wait_for = {notice_, POLLIN, 0};
	ssize_t got = -1;
	if (poll(&wait_for, 1, 10000) > 0)
		got = read(notice_, &record, sizeof record);
	// Only now does the keeper hold the terminal: until then this side keeps it open,
	// so that it is never without an other side.
	close(slave);
	if (got != static_cast<ssize_t>(sizeof record) || record.kind != kReady) {
		*error = record.kind == kCannotFork ? Reason("Could not start the script", record.value)
			: std::string("Could not start the script.");
		close(command_);
		command_ = -1;
		KillEverything();
		ReapKeeper(true);
		CloseTerminal();
		return false;
	}
	return true;
}

bool TerminalProcess::Start(const TerminalCommand& command, std::string* error)
{
	if (command.argv.empty() || program_ > 0 || (master_ >= 0 && command_ < 0)) {
		*error = "Nothing to run.";
		return false;
	}
	if (!Prepare(error))
		return false;
	Resize(command.columns > 0 ? command.columns : 80, command.rows > 0 ? command.rows : 24);
	std::string bytes = CommandBytes(command);
	bool sent = bytes.size() <= kCommandRoom / 2;
	for (size_t at = 0; sent && at < bytes.size();) {
		ssize_t written = write(command_, bytes.data() + at, bytes.size() - at);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			sent = false;
		else
			at += static_cast<size_t>(written);
	}
	close(command_);
	command_ = -1;

	// The keeper says at once whether the program has started; the program may have
	// said why it could not run even before that.
	Record record = {0, 0};
	for (;;) {
		pollfd wait_for = {notice_, POLLIN, 0};
		ssize_t got = -1;
		if (poll(&wait_for, 1, 10000) > 0)
			got = read(notice_, &record, sizeof record);
		if (got == static_cast<ssize_t>(sizeof record)
			&& (record.kind == kCannotEnter || record.kind == kCannotRun)) {
			early_.push_back(record.kind);
			early_.push_back(record.value);
			continue;
		}
		if (got != static_cast<ssize_t>(sizeof record))
			record.kind = 0;
		break;
	}
	if (record.kind != kProgramPid) {
		*error = !sent ? std::string("Could not start the script: its arguments and environment"
			" are too large.")
			: record.kind == kCannotFork ? Reason("Could not start the script", record.value)
			: std::string("Could not start the script.");
		KillEverything();
		ReapKeeper(true);
		return false;
	}
	program_ = record.value;
	fcntl(notice_, F_SETFL, fcntl(notice_, F_GETFL) | O_NONBLOCK);
	fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
	return true;
}

namespace {

void NoteFailure(TerminalProcess::End* end, int32_t kind, int32_t value)
{
	if (kind == kCannotEnter)
		end->start_failure = Reason("Could not enter the folder to run in", value);
	else if (kind == kCannotRun)
		end->start_failure = Reason("Could not run the interpreter", value);
}

}  // namespace

bool TerminalProcess::ReadEnd(End* end)
{
	for (size_t i = 0; i + 1 < early_.size(); i += 2)
		NoteFailure(end, early_[i], early_[i + 1]);
	early_.clear();
	for (;;) {
		Record record;
		ssize_t got = read(notice_, &record, sizeof record);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0 && errno == EAGAIN)
			return false;
		if (got != static_cast<ssize_t>(sizeof record)) {
			end->wait_status = -1;  // the keeper has gone without a word
			return true;
		}
		NoteFailure(end, record.kind, record.value);
		if (record.kind == kProgramEnded) {
			end->wait_status = record.value;
			return true;
		}
	}
}

void TerminalProcess::Interrupt()
{
	if (keeper_reaped_ || program_ <= 0)
		return;
	kill(-program_, SIGINT);
	pid_t foreground = master_ >= 0 ? tcgetpgrp(master_) : -1;
	if (foreground > 0 && foreground != program_ && foreground != keeper_)
		kill(-foreground, SIGINT);
}

void TerminalProcess::KillEverything()
{
	// Until it is reaped, the keeper's pid names no other process.
	if (!keeper_reaped_ && keeper_ > 0)
		kill(keeper_, SIGUSR1);
}

bool TerminalProcess::ReapKeeper(bool wait)
{
	if (keeper_reaped_)
		return true;
	int status;
	for (;;) {
		pid_t done = waitpid(keeper_, &status, wait ? 0 : WNOHANG);
		if (done == keeper_ || (done < 0 && errno == ECHILD)) {
			keeper_reaped_ = true;
			return true;
		}
		if (done < 0 && errno == EINTR)
			continue;
		return false;
	}
}

void TerminalProcess::Resize(int columns, int rows)
{
	if (master_ < 0 || columns <= 0 || rows <= 0)
		return;
	struct winsize size = {};
	size.ws_col = static_cast<unsigned short>(columns);
	size.ws_row = static_cast<unsigned short>(rows);
	ioctl(master_, TIOCSWINSZ, &size);
}

void TerminalProcess::CloseTerminal()
{
	if (master_ >= 0) {
		close(master_);
		master_ = -1;
	}
}
