#pragma once

#include <Menu.h>

// With resize_to_fit the bar keeps its frame's width and takes its natural height.
class BMenuBar : public BMenu {
public:
	BMenuBar(BRect frame, const char* name,
		uint32 resizing_mode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		menu_layout layout = B_ITEMS_IN_ROW, bool resize_to_fit = true);
	virtual ~BMenuBar();
	void AttachedToWindow() override;  // becomes the window's key menu bar
	// In a row: the width that shows every title whole, and the bar's natural height.
	void GetPreferredSize(float* width, float* height) override;

private:
	friend class BMenu;
	friend class BWindow;
	// Gives the toolkit menu the items as they are now (on the main thread, so never
	// while the user has a menu open). Until the bar is in a window that shows, nobody
	// sees the menu: the bar is only marked stale, and joining a shown window or the
	// window's Show rebuilds it once (a window being built adds items one by one, each of
	// which would rebuild it all again).
	void _Rebuild();
	void _RebuildIfStale();
	bool stale_ = false;
	void _ToolkitEvent(BMessage* message) override;
};
