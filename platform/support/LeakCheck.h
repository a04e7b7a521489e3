// Programs that end with _exit skip LeakSanitizer's exit hook: in an AddressSanitizer
// build they check for leaks themselves just before. Elsewhere this does nothing.
#pragma once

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

inline void check_leaks_before_exit()
{
#ifdef SCRIVLET_LEAK_CHECK
	__lsan_do_leak_check();
#endif
}
