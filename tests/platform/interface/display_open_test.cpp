// Whatever in the interface kit needs the display first opens it the cheap way, without
// the input method's Compose table (which costs a third of the time to the first
// window): each way in is tried in a process of its own, where nothing has opened the
// display before it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include <Application.h>
#include <Font.h>
#include <MenuBar.h>
#include <Screen.h>

#include "InputMethod.h"
#include "ToolkitPrivate.h"

namespace {

void OpensCheaply(const std::function<void()>& first_use)
{
	first_use();
	_exit(input_method_deferred() ? 0 : 1);
}

}  // namespace

TEST(DisplayOpen, EveryWayInOpensItWithoutTheComposeTable)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct Case {
		const char* what;
		std::function<void()> first_use;
	} cases[] = {
		{"a string measured", [] { BFont font(be_plain_font); font.StringWidth("x"); }},
		{"a font's height", [] { font_height h; BFont(be_bold_font).GetHeight(&h); }},
		{"the screens", [] { BScreen().Frame(); }},
		{"the scale", [] { toolkit_scale(); }},
		{"a menu bar's size", [] {
			BMenuBar bar(BRect(0, 0, 100, 20), "bar");
			float w = 0, h = 0;
			bar.GetPreferredSize(&w, &h);
		}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EXIT(OpensCheaply(c.first_use), ::testing::ExitedWithCode(0), "");
	}
}

// Made first, the application starts loading the fonts beside the main thread, and
// names the empty Compose table in the environment for the display's opening. That name
// is gone again once a font is opened; a Compose file of the user's own stays as it was,
// and then the full table is read at once.
TEST(DisplayOpen, AnApplicationMadeFirstPutsTheEnvironmentBack)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct Case {
		const char* users_file;  // XCOMPOSEFILE before the start, or none
		bool deferred;
	} cases[] = {
		{nullptr, true},
		{"/tmp/own-compose-file", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.users_file != nullptr ? c.users_file : "no file of the user's");
		EXPECT_EXIT({
			if (c.users_file != nullptr)
				setenv("XCOMPOSEFILE", c.users_file, 1);
			else
				unsetenv("XCOMPOSEFILE");
			new BApplication("application/x-vnd.Scrivlet-test");
			BScreen().Frame();
			BFont(be_plain_font).StringWidth("x");
			const char* now = getenv("XCOMPOSEFILE");
			bool back = c.users_file == nullptr ? now == nullptr
				: now != nullptr && strcmp(now, c.users_file) == 0;
			_exit(back && input_method_deferred() == c.deferred ? 0 : 1);
		}, ::testing::ExitedWithCode(0), "");
	}
}
