// The caret's line and the selection on the real program under Xvfb, read back from the
// window's pixels: the tint behind the caret's line follows it and goes while text is
// selected, selected keywords keep their colour, and View > Highlight Current Line turns
// the tint off for good. At 96 and 192 dpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Desktop.h"
#include "TempHome.h"
#include "Timeouts.h"

namespace {

// The faint tint behind the caret's line, the selection's background and the keyword
// colour, as the window shows them.
const int kTint[3] = {0xF0, 0xF4, 0xFA};
const int kSelected[3] = {0xC6, 0xDC, 0xFF};
const int kKeyword[3] = {0xA0, 0x00, 0xA0};

// The rows of the window's picture that the caret line's tint runs across (most of the
// text area's width, so that a few stray pixels do not count).
std::vector<int> TintedRows(const Picture& shot)
{
	return shot.Rows(kTint[0], kTint[1], kTint[2], shot.width / 2);
}

// Reads the window until `done` holds of its picture or 10 s pass; returns the last one.
Picture WaitForPicture(const std::string& window, const std::function<bool(const Picture&)>& done)
{
	Picture shot;
	for (int waited = 0; waited < ScaledMs(10000); waited += 50) {
		shot = Editor::Grab(window);
		if (done(shot))
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return shot;
}

}  // namespace

// The caret's line shows a faint tint across the text area, which follows the caret from
// line to line and goes while a selection shows; selected text keeps its colours: a
// selected keyword is drawn in the keyword colour on the selection's background. The View
// menu turns the tint off, and the setting is kept.
TEST(CaretLineEndToEnd, TheCaretsLineIsTintedAndSelectedKeywordsKeepTheirColour)
{
	TempHome home;
	WriteFileBytes(home.Path() + "/tint.py", "x = 1\nif x:\n    pass\nwhile x:\n    break\n");
	Editor editor(home.Path(), "tint.py");
	std::string window = Editor::FindWindow("^Scrivlet -> tint.py$");
	ASSERT_FALSE(window.empty());
	Editor::Focus(window);

	// The first line: one band of rows, a line high, and no other tint.
	Picture shot = WaitForPicture(window, [](const Picture& p) { return !TintedRows(p).empty(); });
	std::vector<int> first = TintedRows(shot);
	ASSERT_FALSE(first.empty()) << (shot.SaveAs("tint-none.png"), "no tinted row: tint-none.png");
	int height = first.back() - first.front() + 1;
	EXPECT_EQ(static_cast<int>(first.size()), height) << "one band";
	// A row of text at the screen's scale (2 at 192 dpi), the tint across all of it.
	const char* expect = getenv("SCRIVLET_EXPECT_SCALE");
	int scale = expect != nullptr ? std::max(1, atoi(expect)) : 1;
	EXPECT_GE(height, 12 * scale);
	EXPECT_LE(height, 24 * scale);

	// Down twice: the band moves down two lines, whole, and leaves nothing behind.
	Editor::Key(window, "Down Down");
	shot = WaitForPicture(window, [&](const Picture& p) {
		std::vector<int> rows = TintedRows(p);
		return !rows.empty() && rows.front() > first.front();
	});
	std::vector<int> third = TintedRows(shot);
	ASSERT_FALSE(third.empty());
	EXPECT_EQ(third.front(), first.front() + 2 * height) << (shot.SaveAs("tint-down.png"), "tint-down.png");
	EXPECT_EQ(static_cast<int>(third.size()), height);

	// "while" selected on the fourth line: the keyword's colour on the selection's
	// background, and no tint while the selection shows.
	Editor::Key(window, "Down Home shift+ctrl+Right");
	shot = WaitForPicture(window, [](const Picture& p) {
		return TintedRows(p).empty() && p.Count(kSelected[0], kSelected[1], kSelected[2]) > 0;
	});
	EXPECT_TRUE(TintedRows(shot).empty()) << (shot.SaveAs("tint-selected.png"), "tint-selected.png");
	std::vector<int> selected = shot.Rows(kSelected[0], kSelected[1], kSelected[2], 10);
	ASSERT_FALSE(selected.empty());
	Picture band = shot.Crop(0, selected.front(), shot.width, selected.back() - selected.front() + 1);
	EXPECT_GT(band.Count(kKeyword[0], kKeyword[1], kKeyword[2], 16), 8)
		<< (shot.SaveAs("tint-selected.png"), "the keyword's colour: tint-selected.png");

	// The selection gone (Right), the tint is back, on the fourth line.
	Editor::Key(window, "Right");
	shot = WaitForPicture(window, [](const Picture& p) { return !TintedRows(p).empty(); });
	std::vector<int> fourth = TintedRows(shot);
	ASSERT_FALSE(fourth.empty());
	EXPECT_EQ(fourth.front(), first.front() + 3 * height);

	// View > Highlight Current Line turns it off, and off it stays at the next start.
	Editor::Key(window, "alt+v");
	Editor::Key(window, "h");
	shot = WaitForPicture(window, [](const Picture& p) { return TintedRows(p).empty(); });
	EXPECT_TRUE(TintedRows(shot).empty());
	Editor::Key(window, "ctrl+q");
	EXPECT_EQ(editor.WaitExit(), 0);
	EXPECT_TRUE(WaitForFile(home.ProgramFolder() + "/Scrivlet_More.Prefs", "Highlight Line = 0\n"));
	Editor again(home.Path(), "tint.py");
	window = Editor::FindWindow("^Scrivlet -> tint.py$");
	ASSERT_FALSE(window.empty());
	Editor::Focus(window);
	// Once the keyword shows, the text is drawn: and no row is tinted.
	shot = WaitForPicture(window, [](const Picture& p) { return p.Count(kKeyword[0], kKeyword[1], kKeyword[2], 16) > 8; });
	EXPECT_GT(shot.Count(kKeyword[0], kKeyword[1], kKeyword[2], 16), 8);
	EXPECT_TRUE(TintedRows(shot).empty());
	Editor::Key(window, "ctrl+q");
	EXPECT_EQ(again.WaitExit(), 0);
}
