// Kernel kit: threads and time.
#pragma once

#include <SupportDefs.h>

typedef int32 thread_id;
typedef int32 (*thread_func)(void* data);

#define B_OS_NAME_LENGTH 32
#define B_INFINITE_TIMEOUT ((bigtime_t)INT64_MAX)

enum {
	B_IDLE_PRIORITY = 0,
	B_LOWEST_ACTIVE_PRIORITY = 1,
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120,
};

typedef enum {
	B_THREAD_RUNNING = 1,
	B_THREAD_READY,
	B_THREAD_RECEIVING,
	B_THREAD_ASLEEP,
	B_THREAD_SUSPENDED,
	B_THREAD_WAITING,
} thread_state;

typedef struct {
	thread_id thread;
	char name[B_OS_NAME_LENGTH];
	thread_state state;
	int32 priority;
} thread_info;

// A new thread, suspended until resume_thread. The name is kept (cut to 31 bytes);
// priorities are accepted and recorded. Returns the id (> 0) or B_NO_MORE_THREADS.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);

// Stops a thread. Once it returns, the thread never again runs code past its next call
// into the platform (looper locks, waits for commands or threads, snooze): it ends there,
// holding no looper lock, and a command it started keeps running. A thread blocked in one
// of those calls ends at once; kill_thread waits (boundedly) for it to be gone, and
// get_thread_info reports it only once it has really ended. Killing the calling thread
// ends it at once.
// A thread that holds a looper lock is not ended: it goes on until it has unlocked and
// reaches its next such call. The thread ends by unwinding (its destructors run), so
// those calls must not be made from a destructor on a thread that may be killed, and
// nothing on it may swallow the unwind with catch (...). Its exit value is B_INTERRUPTED.
status_t kill_thread(thread_id thread);

// B_OK while the thread exists (suspended, running or being killed but not yet ended),
// B_BAD_THREAD_ID once it has ended. The state is B_THREAD_SUSPENDED before
// resume_thread, B_THREAD_WAITING while blocked in a looper lock or a wait for a command
// or a thread, B_THREAD_ASLEEP in snooze, otherwise B_THREAD_RUNNING.
status_t get_thread_info(thread_id thread, thread_info* info);
// Waits for the thread to end (starting it if it was never resumed) and gives its exit
// value; also for a thread that ended a little while ago. B_DONT_DO_THAT for the calling
// thread.
status_t wait_for_thread(thread_id thread, status_t* exit_value);
// The calling thread's id when name is NULL (threads not made by spawn_thread get one too).
thread_id find_thread(const char* name);
status_t rename_thread(thread_id thread, const char* name);

bigtime_t system_time();
status_t snooze(bigtime_t microseconds);

// Runs a command line through "/bin/sh -c" and waits for it to end, as system() does,
// and returns its wait status (-1 when it could not be started). Unlike system() it
// leaves signal dispositions alone and it is a kill point: a thread killed while it
// waits stops waiting and ends; the command goes on and is reaped in the background.
int run_shell_command(const char* command);
// The same for a program and its arguments, with no shell: argv[0] is looked up on
// PATH, argv ends with NULL. Any argument text reaches the program unchanged.
int run_program(const char* const argv[]);
// run_shell_command, with the command started in `directory` (NULL: this process's
// folder) and given `environment` (NULL-terminated "NAME=value" strings; NULL: this
// process's). A folder that cannot be entered fails the start (-1).
int run_shell_command_in(const char* command, const char* directory,
	const char* const environment[]);
