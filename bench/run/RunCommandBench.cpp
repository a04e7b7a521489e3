// The Run command as the user gives it: MSG_RUN posted to a real main window, to the
// script's first output line through the fake terminal, median of 20. Needs a display
// (make bench runs it on Xvfb).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <Application.h>
#include <Message.h>
#include <OS.h>
#include <TextControl.h>

#include <NewTextView.h>
#include <ScrivletMessages.h>
#include <ScrivletWindow.h>
#include <TempHome.h>

#include "Stamp.h"

namespace {

class BenchApp : public BApplication {
public:
	BenchApp() : BApplication("application/x-vnd.Scrivlet-bench") {}

	void ReadyToRun() override
	{
		std::thread([this] { Measure(); be_app->PostMessage(B_QUIT_REQUESTED); }).detach();
	}

	void Measure()
	{
		TempHome home;
		std::string term = home.Path() + "/term";
		mkdir(term.c_str(), 0755);
		setenv("FAKE_TERM_DIR", term.c_str(), 1);
		ScrivletWindow* window = new ScrivletWindow(BRect(100, 100, 300, 300), true, false, true,
			true, 'R', "");
		window->Show();
		window->Lock();
		strcpy(window->shell_path, "/bin/bash");
		strcpy(window->python_path, "/usr/bin/python3");
		snprintf(window->terminal_path, sizeof window->terminal_path, "%s/fake-terminal",
			SCRIVLET_TESTS_DIR);
		window->text_view->SetText("import time\nprint(time.monotonic_ns(), flush=True)");
		window->Unlock();

		std::vector<double> times;
		std::string output = term + "/output";
		for (int round = -1; round < 20; round++) {
			unlink(output.c_str());
			long long start = NowNs();
			window->PostMessage(MSG_RUN);
			long long stamp = -1;
			for (int i = 0; i < 2000 && stamp < 0; i++) {
				stamp = FirstStamp(output);
				if (stamp < 0)
					usleep(200);
			}
			if (stamp < 0) {
				fprintf(stderr, "the run printed nothing\n");
				break;
			}
			if (round >= 0)
				times.push_back((stamp - start) / 1e6);
			// Let the runner finish before the next round.
			usleep(50000);
		}
		std::sort(times.begin(), times.end());
		if (!times.empty())
			printf("Run command (MSG_RUN to a window) to first line: %8.2f ms (median of %zu)\n",
				times[times.size() / 2], times.size());
		if (window->Lock())
			window->Quit();
	}
};

}  // namespace

int main()
{
	BenchApp app;
	app.Run();
	fflush(nullptr);
	_exit(0);
}
