/*
 * Creates one temporary home per process on first use and deletes its tree at normal exit; an
 * abort skips that cleanup.
 */
#include "FuzzHome.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <unistd.h>

namespace {

std::string sHome;

int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

void RemoveHome()
{
	// Depth-first order empties each folder before remove reaches it, and FTW_PHYS keeps symbolic
	// links from being followed.
	if (!sHome.empty())
		nftw(sHome.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& FuzzHome()
{
	if (sHome.empty()) {
		char pattern[] = "/tmp/scrivlet-fuzz-XXXXXX";
		if (mkdtemp(pattern) == nullptr) {
			perror("mkdtemp");
			abort();
		}
		sHome = pattern;
		setenv("HOME", sHome.c_str(), 1);
		unsetenv("XDG_CONFIG_HOME");
		atexit(RemoveHome);
	}
	return sHome;
}

void FuzzCheck(bool ok, const char* what)
{
	if (ok)
		return;
	fprintf(stderr, "invariant broken: %s\n", what);
	abort();
}
