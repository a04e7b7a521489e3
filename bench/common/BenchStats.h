// The figures every benchmark prints: medians and percentiles of its samples, and the
// CPU a process has used.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace bench_stats {

// The middle sample, or the mean of the two middle ones; 0 for no samples.
inline double Median(std::vector<double> v)
{
	if (v.empty())
		return 0;
	std::sort(v.begin(), v.end());
	size_t n = v.size();
	return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The nearest-rank percentile (`p` from 0 to 1): the smallest sample with at least that
// share of the samples at or below it; 0 for no samples.
inline double Percentile(std::vector<double> v, double p)
{
	if (v.empty())
		return 0;
	std::sort(v.begin(), v.end());
	double rank = std::ceil(p * static_cast<double>(v.size()));
	size_t i = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
	return v[std::min(i, v.size() - 1)];
}

// User and system CPU of process `pid` so far, in clock ticks; -1 when it is gone.
inline long Ticks(pid_t pid)
{
	std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
	std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	// The command name may hold spaces and brackets: the fields start after its last ')'.
	size_t close = stat.rfind(')');
	if (close == std::string::npos || close + 2 > stat.size())
		return -1;
	std::istringstream in(stat.substr(close + 2));
	std::string field;
	long utime = 0, stime = 0;
	for (int i = 3; i <= 15 && in >> field; i++) {
		if (i == 14)
			utime = atol(field.c_str());
		if (i == 15)
			stime = atol(field.c_str());
	}
	return utime + stime;
}

}  // namespace bench_stats
