/*
 * Declares a push button built on BControl, with its own handling of label changes and widget
 * layout.
 */
#pragma once

#include <Control.h>

class BButton : public BControl {
public:
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BButton();
	void SetLabel(const char* label) override;

protected:
	void LayoutWidget() override;
};
