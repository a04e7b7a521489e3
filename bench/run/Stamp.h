// What both Run benchmarks measure with: the monotonic clock, and the timestamp a
// benchmark script prints as its first line.
#pragma once

#include <cstdlib>
#include <string>
#include <time.h>

#include <TempHome.h>

inline long long NowNs()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The first line of the file as a timestamp, -1 when it holds none.
inline long long FirstStamp(const std::string& path)
{
	std::string bytes = ReadFileBytes(path);
	char* end = nullptr;
	long long stamp = strtoll(bytes.c_str(), &end, 10);
	return end != bytes.c_str() && *end == '\n' ? stamp : -1;
}
