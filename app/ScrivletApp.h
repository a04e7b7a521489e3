#pragma once

#include <Application.h>

class ScrivletWindow;

class ScrivletApp : public BApplication {
public:
	ScrivletApp();
	void ReadyToRun() override;

	ScrivletWindow* main_window;
};
