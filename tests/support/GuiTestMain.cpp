// The main of in-process GUI tests: the application runs on the main thread, the tests
// on a thread of their own.
#include "GuiTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <AppDefs.h>
#include <Application.h>
#include <FontWarmup.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>
#include <ToolkitGlue.h>
#include <Window.h>

#include <LeakCheck.h>

#include "TempHome.h"
#include "Timeouts.h"

namespace {

struct Signal {
	std::mutex m;
	std::condition_variable cv;
	bool done = false;

	void Set()
	{
		{
			std::lock_guard<std::mutex> g(m);
			done = true;
		}
		cv.notify_all();
	}
	bool Wait(int timeout_ms)
	{
		std::unique_lock<std::mutex> lk(m);
		return cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return done; });
	}
};

// Sync tokens: a window answers with a token, found here if its waiter still waits.
std::mutex tokens_mutex;
std::map<int64, std::shared_ptr<Signal>> tokens;
int64 next_token = 1;

void sync_reached(int64 token)
{
	std::shared_ptr<Signal> signal;
	{
		std::lock_guard<std::mutex> g(tokens_mutex);
		auto it = tokens.find(token);
		if (it == tokens.end())
			return;
		signal = it->second;
	}
	signal->Set();
}

class TestApplication : public BApplication {
public:
	TestApplication() : BApplication("application/x-vnd.Scrivlet-test") {}

	void ReadyToRun() override
	{
		runner = std::thread([this] {
			result = RUN_ALL_TESTS();
			be_app->PostMessage(B_QUIT_REQUESTED);
		});
	}

	std::thread runner;
	std::atomic<int> result{1};
};

}  // namespace

void SyncMain()
{
	auto signal = std::make_shared<Signal>();
	toolkit_run_on_main([signal] { signal->Set(); });
	if (!signal->Wait(ScaledMs(10000)))
		ADD_FAILURE() << "the main thread did not run its queued work within "
			<< ScaledMs(10000) / 1000 << " s";
}

void RunOnMain(std::function<void()> task)
{
	auto signal = std::make_shared<Signal>();
	toolkit_run_on_main([signal, task] {
		task();
		signal->Set();
	});
	if (!signal->Wait(ScaledMs(10000)))
		ADD_FAILURE() << "the main thread did not run the task within " << ScaledMs(10000) / 1000 << " s";
}

namespace {

// One round: returns once the window has dispatched everything posted before it.
// False when the window went away meanwhile.
bool SyncRound(BWindow* window)
{
	auto signal = std::make_shared<Signal>();
	int64 token;
	{
		std::lock_guard<std::mutex> g(tokens_mutex);
		token = next_token++;
		tokens[token] = signal;
	}
	BMessage message(B_TOOLKIT_SYNC);
	message.AddPointer("hook", reinterpret_cast<void*>(&sync_reached));
	message.AddInt64("token", token);
	bool posted = window->PostMessage(&message) == B_OK;
	// A window that quits meanwhile drops the message: stop waiting once it is gone.
	bool answered = false;
	// (LockWithTimeout looks the window up among the live loopers first, so it is safe
	// on a window that is gone; a busy window answers B_TIMED_OUT.)
	auto alive = [window] {
		status_t status = window->LockWithTimeout(0);
		if (status == B_OK)
			window->Unlock();
		return status == B_OK || status == B_TIMED_OUT;
	};
	for (int waited = 0; posted && !answered && waited < ScaledMs(10000); waited += 50) {
		answered = signal->Wait(50);
		if (!answered && !alive())
			break;
	}
	{
		std::lock_guard<std::mutex> g(tokens_mutex);
		tokens.erase(token);
	}
	if (posted && !answered && alive())
		ADD_FAILURE() << "the window did not answer within " << ScaledMs(10000) / 1000 << " s";
	return posted && answered;
}

}  // namespace

void SyncWindow(BWindow* window)
{
	// A message often makes another: a key invokes a menu item, which posts the item's
	// message; a press posts to the control, which posts its own message. Those land
	// behind the first round's marker, so a second round covers them, and a third one
	// what the main thread's share of the work posted back.
	if (SyncRound(window) && SyncRound(window)) {
		SyncMain();
		SyncRound(window);
	}
	SyncMain();
}

void PostKey(BWindow* window, const char* bytes, uint32 modifiers)
{
	if (bytes == nullptr || bytes[0] == '\0')
		return;
	unsigned char first = static_cast<unsigned char>(bytes[0]);
	int32 raw = first < 0x80 ? std::tolower(first) : first;
	BMessage* message = toolkit_make_key_message(bytes, modifiers, raw, raw);
	window->PostMessage(message);
	delete message;
}

void PostKeys(BWindow* window, const char* utf8_text)
{
	static const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?";
	for (const char* p = utf8_text; p != nullptr && *p != '\0';) {
		size_t length = 1;
		unsigned char lead = static_cast<unsigned char>(*p);
		if (lead >= 0xf0)
			length = 4;
		else if (lead >= 0xe0)
			length = 3;
		else if (lead >= 0xc0)
			length = 2;
		for (size_t i = 1; i < length; i++) {
			if (p[i] == '\0') {
				length = i;
				break;
			}
		}
		std::string key(p, length);
		uint32 modifiers = 0;
		if ((lead >= 'A' && lead <= 'Z') || (length == 1 && shifted.find(*p) != std::string::npos))
			modifiers = B_SHIFT_KEY;
		PostKey(window, key.c_str(), modifiers);
		p += length;
	}
}

bool WaitFor(std::function<bool()> condition, int timeout_ms)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(timeout_ms));
	while (std::chrono::steady_clock::now() < deadline) {
		if (condition())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return condition();
}

std::string ShellOutput(const std::string& command)
{
	std::string out;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return out;
	char buffer[512];
	size_t n;
	while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
		out.append(buffer, n);
	pclose(pipe);
	while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
		out.pop_back();
	return out;
}

std::string FindXWindow(const std::string& pattern, int timeout_ms)
{
	std::string id;
	std::string quoted = "'";
	for (char c : pattern)
		quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
	quoted += "'";
	WaitFor([&] {
		id = ShellOutput("xdotool search --onlyvisible --name " + quoted + " 2>/dev/null | head -n1");
		return !id.empty();
	}, timeout_ms);
	return id;
}

int main(int argc, char** argv)
{
	testing::InitGoogleTest(&argc, argv);
	// The toolkit's thread reads the environment (Xlib's input method) under its lock,
	// and the fonts' load, started with the application, reads it until it ends.
	SetTestEnvGuard([](const std::function<void()>& change) {
		ToolkitLock lock;
		toolkit_fonts_ready();
		change();
	});
	TestApplication* app = new TestApplication();
	app->Run();
	if (app->runner.joinable())
		app->runner.join();
	int result = app->result;
	fflush(nullptr);
	// Windows a failed test left behind must not be torn down by static destructors.
	check_leaks_before_exit();
	_exit(result);
}
