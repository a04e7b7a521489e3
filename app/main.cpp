#include <cstdio>
#include <unistd.h>

#include "ScrivletApp.h"

// _exit skips the exit hooks, LeakSanitizer's among them: an AddressSanitizer build
// checks for leaks itself just before.
#if defined(__SANITIZE_ADDRESS__)
#define SCRIVLET_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCRIVLET_LEAK_CHECK 1
#endif
#endif
#ifdef SCRIVLET_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

int main(int, char**)
{
	ScrivletApp* app = new ScrivletApp();
	app->Run();
	delete app;
	// Runner threads may still wait for their terminals; they must not see the
	// program's static objects torn down under them, and the terminals stay open.
	fflush(nullptr);
#ifdef SCRIVLET_LEAK_CHECK
	__lsan_do_leak_check();
#endif
	_exit(0);
}
