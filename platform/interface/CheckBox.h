#pragma once

#include <Control.h>

class BCheckBox : public BControl {
public:
	BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BCheckBox();
	// Reads the box as the user left it.
	void SetValue(int32 value) override;
	void SetLabel(const char* label) override;

protected:
	void LayoutWidget() override;
};
