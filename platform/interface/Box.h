/*
 * Declares a view that groups others inside a border with an optional label; it stores both
 * itself, so the getters need no toolkit lock.
 */
#pragma once

#include <View.h>

class BBox : public BView {
public:
	BBox(BRect frame, const char* name = nullptr, uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
		border_style border = B_FANCY_BORDER);
	virtual ~BBox();

	void SetBorder(border_style border);
	border_style Border() const;
	void SetLabel(const char* label);
	const char* Label() const;

protected:
	void LayoutWidget() override;

private:
	border_style border_;
	std::string label_;
};
