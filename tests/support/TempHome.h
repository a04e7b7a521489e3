// A temporary HOME for one test: settings and runner files never touch a real user's folder.
#pragma once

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
