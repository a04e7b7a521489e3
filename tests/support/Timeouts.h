// Waits in tests are bounds, not expectations: a sanitizer build runs several times
// slower, so its test run sets SCRIVLET_TIMEOUT_SCALE and every bound grows with it.
#pragma once

#include <cstdlib>

inline int TimeoutScale()
{
	static const int scale = [] {
		const char* value = std::getenv("SCRIVLET_TIMEOUT_SCALE");
		int n = value != nullptr ? std::atoi(value) : 1;
		return n >= 1 ? n : 1;
	}();
	return scale;
}

// `ms` milliseconds, scaled for this run.
inline int ScaledMs(int ms)
{
	return ms * TimeoutScale();
}
