// Helpers for the settings tests: the program folder and its files.
#pragma once

#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "TempHome.h"

// Makes ~/.config/Scrivlet and writes `bytes` to `name` in it.
inline bool WriteProgramFile(const TempHome& home, const std::string& name,
	const std::string& bytes)
{
	mkdir((home.Path() + "/.config").c_str(), 0700);
	mkdir(home.ProgramFolder().c_str(), 0755);
	return WriteFileBytes(home.ProgramFolder() + "/" + name, bytes);
}

inline std::string ReadProgramFile(const TempHome& home, const std::string& name)
{
	return ReadFileBytes(home.ProgramFolder() + "/" + name);
}

// The number of names in a folder, without "." and "..".
inline size_t ListFolderCount(const std::string& dir)
{
	size_t n = 0;
	if (DIR* d = opendir(dir.c_str())) {
		while (struct dirent* e = readdir(d)) {
			std::string name = e->d_name;
			if (name != "." && name != "..")
				n++;
		}
		closedir(d);
	}
	return n;
}
