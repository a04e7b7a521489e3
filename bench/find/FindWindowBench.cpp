// Find Next and Replace All through a real main window on a 50 MiB text, side by side with
// the same search on a plain string: what the window adds (the text's copy, selecting,
// scrolling, the one-step edit). Rounds interleaved, medians of 15. Needs a display.
// Run by hand: tests/with-xvfb build/bench/find/bench_find_window
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include <Application.h>
#include <Message.h>
#include <TextControl.h>

#include <EditorCommands.h>
#include <FindBar.h>
#include <NewTextView.h>
#include <ScrivletMessages.h>
#include <ScrivletWindow.h>
#include <TempHome.h>
#include <TextSearch.h>
#include "../common/BenchStats.h"

using bench_stats::Median;

namespace {

long long NowNs()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// "needle" comes once, halfway, so Find Next scans about 25 MiB. "value" comes once in each
// 57-byte line, so Replace All has more than 900,000 places to change.
std::string MakeText()
{
	std::string line = "    value = self.table.get(item.key, None)  # look it up\n";
	std::string text;
	while (text.size() < (50u << 20))
		text += line;
	text.insert(text.size() / 2, "needle = 1\n");
	return text;
}

class BenchApp : public BApplication {
public:
	BenchApp() : BApplication("application/x-vnd.Scrivlet-bench") {}

	void ReadyToRun() override
	{
		// Measuring on a thread of its own leaves the application's message loop free to run. The
		// quit message is posted last, so the app that `this` points to is still there while
		// Measure works.
		std::thread([this] { Measure(); be_app->PostMessage(B_QUIT_REQUESTED); }).detach();
	}

	// This runs outside the window's own thread, so the window's views are used only between Lock
	// and Unlock.
	void Measure()
	{
		TempHome home;
		ScrivletWindow* window = new ScrivletWindow(BRect(100, 100, 700, 500), false, false, true,
			true, 'R', "");
		window->Show();
		const std::string text = MakeText();
		window->Lock();
		window->text_view->SetText(text.c_str(), static_cast<int32>(text.size()));
		BMessage open(MSG_FIND);
		// The message is handed over directly and not posted, so it has been handled by the time
		// the next line uses find_bar.
		window->editor_commands->MessageReceived(&open);
		window->editor_commands->find_bar->find_field->SetText("needle");
		window->Unlock();

		std::vector<double> in_window, plain;
		for (int round = -1; round < 15; round++) {
			window->Lock();
			// Puts the selection back at the top before the clock starts; otherwise a round would
			// search on from the match of the round before.
			window->text_view->Select(0, 0);
			// The clock starts with the lock already held, so waiting for the window is not
			// counted.
			long long t0 = NowNs();
			window->editor_commands->find_bar->Find(true);
			long long t1 = NowNs();
			window->Unlock();
			SearchMatch match;
			long long t2 = NowNs();
			FindText(text.data(), text.size(), "needle", 0, true, SearchOptions(), &match);
			long long t3 = NowNs();
			if (round >= 0) {
				in_window.push_back((t1 - t0) / 1e6);
				plain.push_back((t3 - t2) / 1e6);
			}
		}
		printf("Find Next, 50 MiB:   window %8.2f ms   plain string %8.2f ms   ratio %.2f\n",
			Median(in_window), Median(plain), Median(in_window) / Median(plain));

		// Replace All "value" -> "amount" and its Undo, one step each.
		in_window.clear();
		plain.clear();
		std::vector<double> undo;
		window->Lock();
		window->editor_commands->find_bar->find_field->SetText("value");
		window->editor_commands->find_bar->replace_field->SetText("amount");
		window->Unlock();
		for (int round = -1; round < 15; round++) {
			window->Lock();
			long long t0 = NowNs();
			size_t count = window->editor_commands->find_bar->ReplaceAll();
			long long t1 = NowNs();
			// Undo gives the next round the same text to replace in; without it "value" would be
			// gone after the first. It is timed apart from the replacing.
			window->text_view->Undo();
			long long t2 = NowNs();
			window->Unlock();
			// A new string each round, so the plain side pays for growing its result every time,
			// as a single replacement would.
			std::string out;
			size_t first, last;
			long long t3 = NowNs();
			ReplaceAllText(text.data(), text.size(), "value", "amount", SearchOptions(), &out,
				&first, &last);
			long long t4 = NowNs();
			// With nothing replaced, the times would measure only a search.
			if (count == 0)
				fprintf(stderr, "nothing replaced\n");
			if (round >= 0) {
				in_window.push_back((t1 - t0) / 1e6);
				undo.push_back((t2 - t1) / 1e6);
				plain.push_back((t4 - t3) / 1e6);
			}
		}
		printf("Replace All, 50 MiB: window %8.2f ms   plain string %8.2f ms   ratio %.2f"
			"   (its Undo %.2f ms)\n", Median(in_window), Median(plain),
			Median(in_window) / Median(plain), Median(undo));
		// Quit must be called with the window locked, and it deletes the window, so no Unlock
		// follows.
		if (window->Lock())
			window->Quit();
	}
};

}  // namespace

int main()
{
	BenchApp app;
	// Returns once Measure's thread has posted the quit message.
	app.Run();
	return 0;
}
