// A temporary HOME for one test: settings and runner files never touch a real user's folder.
#pragma once

#include <functional>
#include <string>

class TempHome {
public:
	TempHome();   // makes a fresh folder, sets HOME to it and unsets XDG_CONFIG_HOME
	~TempHome();  // restores HOME and XDG_CONFIG_HOME and removes the folder
	TempHome(const TempHome&) = delete;
	TempHome& operator=(const TempHome&) = delete;

	const std::string& Path() const { return path_; }
	// ~/.config/Scrivlet
	std::string ProgramFolder() const { return path_ + "/.config/Scrivlet"; }

private:
	std::string path_;
	std::string old_home_;
	std::string old_xdg_;
	bool had_home_ = false;
	bool had_xdg_ = false;
};

// Whole-file helpers for tests.
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Sets (or, for a null value, unsets) an environment variable for a test. setenv may
// move the strings that another thread's getenv is reading: in-process GUI tests, whose
// toolkit thread reads the environment, make every change under the toolkit lock by
// installing that guard (GuiTestMain does).
void SetTestEnv(const char* name, const char* value);
void SetTestEnvGuard(std::function<void(const std::function<void()>&)> guard);
