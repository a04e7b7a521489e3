/*
 * A view that keeps its own copy of a text, with an alignment, and has a toolkit label widget show
 * them.
 */
#pragma once

#include <View.h>

class BStringView : public BView {
public:
	BStringView(BRect frame, const char* name, const char* text,
		uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	virtual ~BStringView();

	void SetText(const char* text);  // copied
	const char* Text() const;
	void SetAlignment(alignment flag);
	alignment Alignment() const;

protected:
	void LayoutWidget() override;

private:
	std::string text_;
	alignment alignment_ = B_ALIGN_LEFT;
};
