#include "FontWarmup.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "InputMethod.h"

namespace {

// Never destroyed: the thread may still be loading when the program ends.
struct Load {
	std::mutex mu;
	std::condition_variable done_cv;
	bool started = false;
	bool done = false;
};

Load& load()
{
	static Load* l = new Load;
	return *l;
}

// Set once fonts may be opened without waiting: the load is over (or never ran), and
// what the start changed in the environment is put back.
std::atomic<bool> ready{false};

}  // namespace

void toolkit_warm_fonts()
{
	Load& l = load();
	{
		std::lock_guard<std::mutex> g(l.mu);
		if (l.started || ready.load())
			return;
		l.started = true;
	}
	try {
		std::thread([&l] {
			// Loads the configuration and the font lists into fontconfig's current
			// configuration; when a font is opened first after all, fontconfig keeps
			// whichever load ends first and drops the other.
			FcInit();
			{
				std::lock_guard<std::mutex> g(l.mu);
				l.done = true;
			}
			l.done_cv.notify_all();
		}).detach();
	} catch (const std::system_error&) {
		// No thread: the first font loads fontconfig, as without this.
		std::lock_guard<std::mutex> g(l.mu);
		l.done = true;
	}
}

void toolkit_fonts_ready()
{
	if (ready.load(std::memory_order_acquire))
		return;
	Load& l = load();
	{
		std::unique_lock<std::mutex> lock(l.mu);
		l.done_cv.wait(lock, [&l] { return !l.started || l.done; });
	}
	// The load read the environment; it is put back only now, so no thread reads it
	// while it changes.
	input_method_restore_environment();
	ready.store(true, std::memory_order_release);
}
