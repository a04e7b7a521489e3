// A bar between two views that the user drags up and down (a split's divider). It moves
// nothing itself: while it is dragged, a copy of its message goes to its window with
// "y", the pointer's place in the window's coordinates (float), and "done" (bool), true
// once the button is let go. The window lays its views out from that.
#pragma once

#include <memory>

#include <View.h>

class BMessage;

class DividerView : public BView {
public:
	static constexpr float kHeight = 5;

	// Takes the message.
	DividerView(BRect frame, const char* name, BMessage* message, uint32 resizing_mode);
	~DividerView() override;

	struct Shared;

private:
	std::shared_ptr<Shared> shared_;
};
