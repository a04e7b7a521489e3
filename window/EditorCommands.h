// The commands beyond the File, Options and Documentation menus' own items: the Edit
// menu (editing, find and replace, go to line, indenting lines), the View menu's
// indentation and text size, and File's New and Open Recent. The window builds its
// menus with it and hands it the messages it does not know.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

#include "RecentFiles.h"

class BMenu;
class BMenuItem;
class BMessage;
class BView;
class FindBar;
class GoToLineBar;
class ScrivletWindow;

class EditorCommands {
public:
	explicit EditorCommands(ScrivletWindow* window);

	// Menus: File's New and Open Recent go after its own items; the Edit menu between
	// File and Options, the View menu's items after the others in `view_menu`.
	void AddFileItems(BMenu* file_menu);
	BMenu* MakeEditMenu();
	void AddViewItems(BMenu* view_menu);
	// The bars under the text (made when first shown) take their room from `scroller`,
	// the text's scroll view.
	void AddBars(BView* scroller);

	// True when the message was one of these commands.
	bool MessageReceived(BMessage* message);

	// The settings the window keeps for these commands, applied again: the text's font
	// size, the indentation, and which shortcuts give way to the Run key.
	void Apply();

	// Notes a file opened or saved for Open Recent.
	void NoteRecentFile(const char* path);
	// The folder of the file opened or saved last that is still there, "" for none.
	std::string LastFolder() const;

	// `scrivlet FILE`: opens FILE as Open does; a FILE that is not there starts an empty
	// document that Save writes under that name. Posted to the window, so it comes after
	// what the window does first.
	void StartWithFile(const char* path);

	// The text size in pixels that Normal Size gives: 12 at 96 dpi, following the screen.
	static float NormalTextSize();
	float TextSize() const;

	FindBar* find_bar;
	GoToLineBar* line_bar;
	BMenu* edit_menu;
	BMenu* recent_menu;
	BMenuItem* spaces_item;

private:
	struct Shortcut {
		BMenuItem* item;  // NULL: a window shortcut
		char key;
		uint32 modifiers;
		uint32 command;
	};

	void SetMenuTriggers();
	FindBar* TheFindBar();
	GoToLineBar* TheLineBar();
	void RebuildRecentMenu();
	void ChangeTextSize(int direction);
	void NewDocument(BMessage* message);
	void StartFile(BMessage* message);

	ScrivletWindow* window_;
	BView* scroller_ = nullptr;
	RecentFiles recent_;
	std::vector<Shortcut> shortcuts_;
	char yielded_key_ = 0;
};
