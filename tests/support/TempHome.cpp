/*
 * Gives a test a throwaway home folder and puts the environment back afterwards. The constructor
 * saves the old variables before changing them, and the destructor restores them before deleting
 * the folder. Both make their changes through SetTestEnv, so an installed guard covers them too.
 */
#include "TempHome.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void(const std::function<void()>&)>& EnvGuard()
{
	static std::function<void(const std::function<void()>&)> guard;
	return guard;
}

}  // namespace

void SetTestEnvGuard(std::function<void(const std::function<void()>&)> guard)
{
	EnvGuard() = std::move(guard);
}

void SetTestEnv(const char* name, const char* value)
{
	// Holds the caller's raw pointers, so a guard must run it before returning.
	std::function<void()> change = [name, value] {
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	};
	if (EnvGuard())
		EnvGuard()(change);
	else
		change();
}

TempHome::TempHome()
{
	const char* tmp = getenv("TMPDIR");
	std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/scrivlet-home-XXXXXX";
	char buf[4096];
	tmpl.copy(buf, sizeof buf - 1);
	buf[tmpl.size()] = 0;
	path_ = mkdtemp(buf) ? buf : "";
	// Copied because setenv may invalidate getenv's pointer; the flag tells an unset variable from
	// an empty one.
	if (const char* h = getenv("HOME")) {
		had_home_ = true;
		old_home_ = h;
	}
	if (const char* x = getenv("XDG_CONFIG_HOME")) {
		had_xdg_ = true;
		old_xdg_ = x;
	}
	SetTestEnv("HOME", path_.c_str());
	SetTestEnv("XDG_CONFIG_HOME", nullptr);
}

TempHome::~TempHome()
{
	SetTestEnv("HOME", had_home_ ? old_home_.c_str() : nullptr);
	if (had_xdg_)
		SetTestEnv("XDG_CONFIG_HOME", old_xdg_.c_str());
	// Keeps rm -rf off an empty path, left when mkdtemp fails.
	if (!path_.empty() && path_.find("/scrivlet-home-") != std::string::npos) {
		std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
		if (system(cmd.c_str()) != 0) {
		}
	}
}

std::string ReadFileBytes(const std::string& path)
{
	// A file that can't be opened reads as "", like an empty one.
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << bytes;
	return bool(out);
}

bool FileExists(const std::string& path)
{
	// lstat doesn't follow links, so a dangling symlink counts as existing.
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}
