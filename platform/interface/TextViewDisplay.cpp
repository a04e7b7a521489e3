// BTextView: where its text shows, how it is styled and marked, and the gutter.
#include "TextViewPrivate.h"

#include <algorithm>
#include <cmath>

#include <ToolkitGlue.h>

#include "ToolkitPrivate.h"

using namespace text_view;

// The offset is clamped to the text first, so -5 counts as 0 and one past the end counts as the
// end. When the display cannot place it, the result is (0, 0) and *height keeps whatever the
// caller had there.
BPoint BTextView::PointAt(int32 offset, float* height) const
{
	ToolkitLock lock;
	TextDisplay* display = impl_->display;
	int x = 0, y = 0, h = 0;
	if (!display->PointAt(Clamp(offset, 0, impl_->buffer->length()), &x, &y, &h))
		return BPoint(0, 0);
	if (height != nullptr)
		*height = static_cast<float>(toolkit_be(h));
	// The display's own origin comes off in pixels, before the scaling to Be units; OffsetAt
	// undoes the two steps in the opposite order.
	return BPoint(static_cast<float>(toolkit_be(x - display->x())),
		static_cast<float>(toolkit_be(y - display->y())));
}

int32 BTextView::OffsetAt(BPoint point) const
{
	ToolkitLock lock;
	TextDisplay* display = impl_->display;
	// The 1e-4 absorbs rounding in the scaled product: 28.99999 floors to pixel 29, not 28.
	return display->OffsetAt(display->x() + toolkit_int(std::floor(point.x * toolkit_scale() + 1e-4)),
		display->y() + toolkit_int(std::floor(point.y * toolkit_scale() + 1e-4)));
}

void BTextView::SetStyler(BTextStyler* styler)
{
	ToolkitLock lock;
	impl_->display->SetStyler(styler);
}

// The lock covers only the read, so the pointer is good until SetStyler replaces the styler or the
// view goes.
BTextStyler* BTextView::Styler() const
{
	ToolkitLock lock;
	return impl_->display->Styler();
}

void BTextView::SetStyleTable(const text_style* styles, int32 count)
{
	ToolkitLock lock;
	// A null table counts as empty whatever count says, and a negative count becomes 0.
	impl_->display->SetStyles(styles, styles != nullptr ? std::max<int32>(0, count) : 0);
}

void BTextView::SetLineMark(int32 line, uint8 style, bool until_edited)
{
	ToolkitLock lock;
	impl_->display->SetLineMark(line, style, until_edited);
}

void BTextView::ClearLineMark(int32 line)
{
	ToolkitLock lock;
	// -1 stands for no mark. SetLineMark cannot pass it, since its uint8 style would turn -1 into
	// 255.
	impl_->display->SetLineMark(line, -1);
}

void BTextView::ClearLineMarks()
{
	ToolkitLock lock;
	impl_->display->ClearLineMarks();
}

int32 BTextView::LineMark(int32 line) const
{
	ToolkitLock lock;
	return impl_->display->LineMark(line);
}

uint32 BTextView::LineStyleState(int32 line) const
{
	ToolkitLock lock;
	return impl_->display->LineState(line);
}

void BTextView::SetShowWhitespace(bool show)
{
	ToolkitLock lock;
	impl_->display->SetShowWhitespace(show);
}

bool BTextView::ShowsWhitespace() const
{
	ToolkitLock lock;
	return impl_->display->ShowsWhitespace();
}

void BTextView::SetHighlightCurrentLine(bool on)
{
	ToolkitLock lock;
	impl_->display->SetHighlightLine(on);
}

bool BTextView::HighlightsCurrentLine() const
{
	ToolkitLock lock;
	return impl_->display->HighlightsLine();
}

int32 BTextView::FindLineMark(uint8 style) const
{
	ToolkitLock lock;
	return impl_->display->FindLineMark(style);
}

void BTextView::SetLineNumbers(bool show, int32 first_number)
{
	ToolkitLock lock;
	// The number goes along even when show is false. With 10, line index 5 is numbered 15.
	impl_->display->SetGutter(show, static_cast<int>(first_number));
}

bool BTextView::ShowsLineNumbers() const
{
	ToolkitLock lock;
	return impl_->display->Gutter();
}
