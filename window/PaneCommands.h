// Runs in the window: Options > Run in Window (F5), Run in Window with Arguments…
// (Ctrl+F5) and Stop (Shift+F5), View > Output Pane, Edit > Clear Output, and the pane
// below the text with its divider. The window builds its menus and views with it and
// hands it the messages it does not know.
//
// A run goes as Run does (PaneStart), on a terminal of its own (PaneRun); its output
// reaches the window as messages and goes into the pane; it ends with a line that says
// how, which the strip says too. The text and the window stay usable all along.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include <RunError.h>

class ArgumentsBar;
class BMenu;
class BMenuItem;
class BMessage;
class BView;
class DividerView;
class OutputPane;
class PaneRun;
class ScrivletWindow;

class PaneCommands {
public:
	explicit PaneCommands(ScrivletWindow* window);
	// Stops a run that still goes and waits until nothing of it is left.
	~PaneCommands();

	// Menus: after the Options menu's own items, at the ends of Edit and View.
	void AddOptionsItems(BMenu* options_menu);
	void AddEditItems(BMenu* edit_menu);
	void AddViewItems(BMenu* view_menu);
	// The pane shares the room of the text's scroll view (the pane and its divider are
	// made when first shown).
	void AddViews(BView* scroller);

	// True when the message was one of these commands or a run's news.
	bool MessageReceived(BMessage* message);
	// The window's new size: the pane keeps its height while there is room.
	void FrameResized();
	// The pane's text follows the editor's text size.
	void ApplyFont();
	// The window is going: a run still going is asked to stop now.
	void Quit();

	bool Running() const;
	bool PaneShown() const;

	OutputPane* pane;
	DividerView* divider;
	ArgumentsBar* arguments_bar;
	BMenuItem* pane_item;
	BMenuItem* stop_item;

private:
	void RunInWindow();
	void StartRun();
	void RunEnded(BMessage* message);
	void EnsurePane();
	void ShowPane(bool show);
	// Puts the pane `height` high at the bottom of the text's room (kept within what
	// fits), the divider above it and the text above that.
	void PlacePane(float height);
	void SetTextBottom(float bottom);
	void GoToScriptLine(int32 line);
	PaneRun* RunWithId(int32 id) const;

	ScrivletWindow* window_;
	BView* scroller_ = nullptr;
	float pane_height_ = 0;
	float bottom_gap_ = 15;  // from the text's room to the window's bottom
	float text_top_ = 21;
	std::unique_ptr<PaneRun> run_;
	// The next run's terminal and keeper, made once a run has ended, so that F5 costs
	// little more than starting the interpreter.
	std::unique_ptr<PaneRun> next_;
	// Runs that have ended, until nothing they started is left.
	std::vector<std::unique_ptr<PaneRun>> ending_;
	int32 last_id_ = 0;
	bool rerun_ = false;
	std::string run_name_;
	std::string error_file_;
	int32 run_first_line_ = 0;
	RunError last_error_;  // what the last run ended with
};
