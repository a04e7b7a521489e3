// A text field of the editor's bars (find, go to line): Shift+Enter and Escape in it
// become messages to the bar, as Enter invokes it.
#pragma once

#include <TextControl.h>

enum {
	kBarFieldShiftEnter = 'bfSE',
	kBarFieldEscape = 'bfEs',
};

class BarField : public BTextControl {
public:
	BarField(BRect frame, const char* name, const char* label, BMessage* message,
		BHandler* bar);

	void KeyDown(const char* bytes, int32 num_bytes) override;

private:
	BHandler* bar_;
};
