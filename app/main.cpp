#include <cstdio>
#include <unistd.h>

#include "ScrivletApp.h"

int main(int, char**)
{
	ScrivletApp* app = new ScrivletApp();
	app->Run();
	delete app;
	// Runner threads may still wait for their terminals; they must not see the
	// program's static objects torn down under them, and the terminals stay open.
	fflush(nullptr);
	_exit(0);
}
