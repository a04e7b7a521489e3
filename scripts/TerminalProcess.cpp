#include "TerminalProcess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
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
};

struct Record {
	int32_t kind;
	int32_t value;
};

// Everything the keeper and the program need, made before fork: after it, in a copy of
// a process with many threads, only system calls are safe.
struct Plan {
	const char* terminal_path;
	const char* program;
	char* const* argv;
	char* const* envp;
	const char* directory;
	int notice;  // the pipe's writing end
	pid_t parent;
};

void Tell(int fd, int32_t kind, int32_t value)
{
	Record record = {kind, value};
	ssize_t written = write(fd, &record, sizeof record);
	(void)written;  // a pipe write this small is whole or fails; nobody is left to tell
}

// Closes every descriptor from 3 on but `a` and `b`.
void CloseAllBut(int a, int b)
{
	if (a > b) {
		int t = a;
		a = b;
		b = t;
	}
	unsigned int ranges[3][2] = {
		{3, static_cast<unsigned int>(a) - 1},
		{static_cast<unsigned int>(a) + 1, static_cast<unsigned int>(b) - 1},
		{static_cast<unsigned int>(b) + 1, ~0u},
	};
	for (int i = 0; i < 3; i++) {
		unsigned int* range = ranges[i];
		// Below 3 there is nothing to close, and a - 1 would wrap round.
		if (range[0] > range[1] || (i == 0 && a < 4))
			continue;
#ifdef SYS_close_range
		if (syscall(SYS_close_range, range[0], range[1], 0) == 0)
			continue;
#endif
		unsigned int last = range[1] < 65536 ? range[1] : 65535;
		for (unsigned int fd = range[0]; fd <= last; fd++)
			close(static_cast<int>(fd));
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

[[noreturn]] void RunKeeper(const Plan& plan)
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
	CloseAllBut(tty, plan.notice);

	pid_t program = fork();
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

std::vector<char*> Pointers(const std::vector<std::string>& strings)
{
	std::vector<char*> out;
	for (const std::string& s : strings)
		out.push_back(const_cast<char*>(s.c_str()));
	out.push_back(nullptr);
	return out;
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

bool TerminalProcess::Start(const TerminalCommand& command, std::string* error)
{
	if (master_ >= 0 || command.argv.empty()) {
		*error = "Nothing to run.";
		return false;
	}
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
	// The slave side, open until the program has it, set as a terminal window sets it:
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
	struct winsize size = {};
	size.ws_col = static_cast<unsigned short>(command.columns > 0 ? command.columns : 80);
	size.ws_row = static_cast<unsigned short>(command.rows > 0 ? command.rows : 24);
	ioctl(master, TIOCSWINSZ, &size);

	int notice[2];
	if (pipe2(notice, O_CLOEXEC) != 0) {
		int e = errno;
		close(slave);
		close(master);
		*error = Reason("Could not start the script", e);
		return false;
	}

	std::vector<char*> argv = Pointers(command.argv);
	std::vector<char*> envp = Pointers(command.environment);
	Plan plan;
	plan.terminal_path = name;
	plan.program = command.program.c_str();
	plan.argv = argv.data();
	plan.envp = envp.data();
	plan.directory = command.directory.empty() ? "/" : command.directory.c_str();
	plan.notice = notice[1];
	plan.parent = getpid();

	pid_t keeper = fork();
	if (keeper == 0)
		RunKeeper(plan);
	int e = errno;
	close(notice[1]);
	if (keeper < 0) {
		close(slave);
		close(notice[0]);
		close(master);
		*error = Reason("Could not start the script", e);
		return false;
	}
	keeper_ = keeper;
	keeper_reaped_ = false;
	keeper_fd_ = OpenPidfd(keeper);
	notice_ = notice[0];
	master_ = master;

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
	// Only now does the program hold the terminal: until then this side keeps it open,
	// so that it is never without an other side.
	close(slave);
	if (record.kind != kProgramPid) {
		*error = record.kind == kCannotFork ? Reason("Could not start the script", record.value)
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
