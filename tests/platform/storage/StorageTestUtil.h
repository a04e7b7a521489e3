// Small helpers for the storage kit's tests.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
public:
	explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
	~ScopedUmask() { umask(old_); }

private:
	mode_t old_;
};

// Sets or unsets an environment variable for one test and puts it back.
class ScopedEnv {
public:
	ScopedEnv(const char* name, const char* value) : name_(name)
	{
		if (const char* old = getenv(name)) {
			had_ = true;
			old_ = old;
		}
		if (value)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~ScopedEnv()
	{
		if (had_)
			setenv(name_.c_str(), old_.c_str(), 1);
		else
			unsetenv(name_.c_str());
	}

private:
	std::string name_;
	std::string old_;
	bool had_ = false;
};

// Changes the working directory for one test.
class ScopedCwd {
public:
	explicit ScopedCwd(const std::string& dir)
	{
		char* old = getcwd(nullptr, 0);
		old_ = old ? old : "/";
		free(old);
		if (chdir(dir.c_str()) != 0)
			ok_ = false;
	}
	~ScopedCwd()
	{
		if (chdir(old_.c_str()) != 0) {
		}
	}
	bool Ok() const { return ok_; }

private:
	std::string old_;
	bool ok_ = true;
};

inline mode_t ModeOf(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (mode_t)-1;
}

inline bool IsLink(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The names in a folder, without "." and "..", sorted.
inline std::vector<std::string> ListFolder(const std::string& dir)
{
	std::vector<std::string> names;
	if (DIR* d = opendir(dir.c_str())) {
		while (struct dirent* e = readdir(d)) {
			std::string name = e->d_name;
			if (name != "." && name != "..")
				names.push_back(name);
		}
		closedir(d);
	}
	std::sort(names.begin(), names.end());
	return names;
}

// Runs `body` in a child process and gives its exit code (-1 when it did not exit).
template <typename F>
int InChild(F body)
{
	pid_t child = fork();
	if (child == 0)
		_exit(body());
	int status = 0;
	if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}
