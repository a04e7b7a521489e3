// The lock order under load: window threads that touch widgets all the time, another
// thread that locks the windows and touches their views, and the main thread handling
// real X events and posting from toolkit callbacks, all at once. A deadlock shows as the
// work never finishing.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <AppDefs.h>
#include <Message.h>
#include <StringView.h>
#include <ToolkitGlue.h>
#include <Window.h>

#include "GuiTest.h"

namespace {

const uint32 kWork = 'work';
const uint32 kTick = 'tick';

class BusyWindow : public BWindow {
public:
	BusyWindow(BRect frame, const char* title, BusyWindow* partner)
		: BWindow(frame, title, B_TITLED_WINDOW, 0), partner_(partner)
	{
		for (int i = 0; i < 12; i++) {
			BStringView* label = new BStringView(BRect(0, i * 15, 150, i * 15 + 14), "label", "");
			AddChild(label);
			labels.push_back(label);
		}
		SetPulseRate(20000);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kWork:
				for (int round = 0; round < 10; round++) {
					for (BStringView* label : labels) {
						label->SetText(std::to_string(round).c_str());
						label->MoveBy(round % 2 ? 1 : -1, 0);
						label->Invalidate();
					}
					ResizeBy(round % 2 ? 1 : -1, 0);
				}
				// The one order between windows: this window's lock, then the partner's.
				if (partner_ != nullptr && partner_->Lock()) {
					partner_->labels[0]->SetText("from partner");
					partner_->Unlock();
				}
				work_done++;
				break;
			case kTick:
				ticks++;
				break;
			default:
				BWindow::MessageReceived(message);
				break;
		}
	}

	std::vector<BStringView*> labels;
	std::atomic<int> work_done{0};
	std::atomic<int> ticks{0};

private:
	BusyWindow* partner_;
};

struct TickData {
	BWindow* window;
	std::atomic<int> left;
};

// A toolkit timer on the main thread: posts to the window from under the toolkit lock,
// as toolkit callbacks do, and redraws.
void tick(void* data)
{
	TickData* tick = static_cast<TickData*>(data);
	if (Fl_Window* fl = toolkit_window_of(tick->window))
		fl->redraw();
	toolkit_post_to_window(tick->window, new BMessage(kTick));
	if (--tick->left > 0)
		Fl::repeat_timeout(0.002, ::tick, data);
}

}  // namespace

TEST(LockOrder, WindowsMainLoopAndOutsideLockersNeverDeadlock)
{
	const int kRounds = 150;
	std::string title = "lock order " + std::to_string(getpid());
	BusyWindow* second = new BusyWindow(BRect(400, 50, 600, 250), "second", nullptr);
	BusyWindow* first = new BusyWindow(BRect(50, 50, 250, 250), title.c_str(), second);
	first->Show();
	second->Show();
	SyncWindow(first);

	// Kept on the heap: after a deadlock the timer would outlive this test.
	TickData* data = new TickData{first, {kRounds * 2}};
	RunOnMain([&] { Fl::add_timeout(0.002, tick, data); });

	// Real X events for the main thread to handle meanwhile.
	std::atomic<bool> stop{false};
	std::string id = FindXWindow("^" + title + "$");
	std::thread mouse([&] {
		for (int i = 0; !stop && !id.empty() && i < 60; i++)
			ShellOutput("xdotool mousemove --window " + id + " " + std::to_string(10 + i % 100)
				+ " " + std::to_string(10 + (i * 7) % 150));
	});
	// A thread outside both windows that locks them and touches their views.
	std::thread locker([&] {
		for (int i = 0; !stop && i < kRounds; i++) {
			for (BusyWindow* window : {first, second}) {
				if (window->Lock()) {
					window->labels[i % 12]->SetText("locker");
					ToolkitLock lock;
					window->labels[(i + 1) % 12]->ToolkitWidget()->redraw();
					window->Unlock();
				}
			}
		}
	});
	for (int i = 0; i < kRounds; i++) {
		first->PostMessage(kWork);
		second->PostMessage(kWork);
	}

	bool finished = WaitFor([&] {
		return first->work_done == kRounds && second->work_done == kRounds && data->left <= 0;
	}, 60000);
	stop = true;
	mouse.join();
	locker.join();
	EXPECT_TRUE(finished) << "first " << first->work_done << ", second " << second->work_done
		<< ", ticks left " << data->left;
	if (!finished)
		return;  // the windows may be stuck: leave them
	SyncWindow(first);
	EXPECT_EQ(first->ticks, kRounds * 2);
	for (BWindow* window : {static_cast<BWindow*>(first), static_cast<BWindow*>(second)}) {
		if (window->Lock())
			window->Quit();
	}
	delete data;
}
