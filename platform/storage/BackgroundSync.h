// BackgroundSync: lets a program end without waiting for the disk. A child process,
// left on its own, flushes files to disk, and only then removes the files that stood in
// for them until they were safe, holding their locks meanwhile (it keeps the
// descriptors it is given open). It uses only calls that are safe in a child of a
// program with threads, and closes every other descriptor (the display's included),
// so that nothing of the program stays open but what it was given.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

class BackgroundSync {
public:
	// `flush`: files and folders to fsync, in this order; then `remove` are unlinked;
	// `hold`: descriptors kept open until then. B_OK once the child runs.
	static status_t Start(const std::vector<std::string>& flush,
		const std::vector<std::string>& remove, const std::vector<int>& hold);
	// The same, as the last thing the program does (StartScheduled, or at exit()): a
	// child made then copies little of a program that has let go of its memory, and
	// the program touches nothing of it afterwards.
	static void Schedule(const std::vector<std::string>& flush,
		const std::vector<std::string>& remove, const std::vector<int>& hold);
	// Starts what was scheduled; when that cannot be, does it here and now.
	static void StartScheduled();
	// For tests: waits for the last child started by this process to end.
	static status_t WaitForLast();
};
