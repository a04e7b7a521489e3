#pragma once

#include <Application.h>

class ScrivletWindow;

class ScrivletApp : public BApplication {
public:
	ScrivletApp();
	void ReadyToRun() override;
	// Saves as Exit does, without asking anything.
	void SessionEnded(int32 cause) override;

	ScrivletWindow* main_window;
};
