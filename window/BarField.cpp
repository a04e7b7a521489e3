/*
 * Catches Escape and Shift+Enter before the text control handles them and posts them to the bar
 * through the window's queue.
 */
#include "BarField.h"

#include <Looper.h>
#include <Message.h>
#include <Window.h>

BarField::BarField(BRect frame, const char* name, const char* label, BMessage* message,
	BHandler* bar)
	:
	BTextControl(frame, name, label, "", message, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		B_WILL_DRAW | B_NAVIGABLE),
	bar_(bar)
{
}

void BarField::KeyDown(const char* bytes, int32 num_bytes)
{
	uint32 modifiers = 0;
	// KeyDown gets only the bytes, so Shift is read from the message being handled; without one,
	// Enter counts as plain.
	if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
		modifiers = static_cast<uint32>(Window()->CurrentMessage()->GetInt32("modifiers", 0));
	if (num_bytes > 0 && Window() != nullptr) {
		if (bytes[0] == B_ESCAPE) {
			BMessage message(kBarFieldEscape);
			Window()->PostMessage(&message, bar_);
			return;
		}
		if (bytes[0] == B_ENTER && (modifiers & B_SHIFT_KEY)) {
			BMessage message(kBarFieldShiftEnter);
			Window()->PostMessage(&message, bar_);
			return;
		}
	}
	BTextControl::KeyDown(bytes, num_bytes);
}
