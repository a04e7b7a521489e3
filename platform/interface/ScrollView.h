#pragma once

#include <View.h>

// Wraps a target view with a border and scroll bars. The scroll view's frame is the
// target's frame grown by the border and the scroll bars' width.
class BScrollView : public BView {
public:
	BScrollView(const char* name, BView* target, uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = 0, bool horizontal = false, bool vertical = false,
		border_style border = B_FANCY_BORDER);
	virtual ~BScrollView();

	BView* Target() const;
	border_style Border() const;
	bool HasVerticalScrollBar() const;
	bool HasHorizontalScrollBar() const;

protected:
	void LayoutWidget() override;

private:
	BView* target_;
	border_style border_;
	bool horizontal_, vertical_;
};
