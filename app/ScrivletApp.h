#pragma once

#include <string>

#include <Application.h>

class ScrivletWindow;

class ScrivletApp : public BApplication {
public:
	// `file`: the file the command line names, NULL for none.
	explicit ScrivletApp(const char* file = nullptr);
	void ReadyToRun() override;
	// Saves as Exit does, without asking anything.
	void SessionEnded(int32 cause) override;

	ScrivletWindow* main_window;

private:
	std::string start_file_;
};
