// BScreen: the screens the windows are shown on, one at a time.
#pragma once

#include <Rect.h>
#include <SupportDefs.h>

struct screen_id {
	int32 id;
};

extern const screen_id B_MAIN_SCREEN_ID;

class BScreen {
public:
	explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);

	// False for a screen that is not there (past the last one, or no display).
	bool IsValid() const;
	// Moves on to the next screen; B_ERROR, and no longer valid, after the last one.
	status_t SetToNext();
	screen_id ID() const;
	// The screen's area in the coordinates windows are placed in; invalid when the
	// screen is not there.
	BRect Frame() const;

private:
	int32 index_;
};
