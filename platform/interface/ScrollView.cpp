/*
 * Puts a target view inside a border and gives it scroll bars of one of two kinds. A target whose
 * widget is an Fl_Text_Display uses the bars that widget draws; for other targets the group widget
 * gets bars of its own, which LayoutWidget() places. The frame is worked out in Be units from the
 * target's frame before the target is moved inside, and pixels come in only through toolkit_px().
 */
#include "ScrollView.h"

#include <cmath>

#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Display.H>

#include "ToolkitPrivate.h"

namespace {

float border_width(border_style border)
{
	switch (border) {
		case B_FANCY_BORDER: return 2;
		case B_PLAIN_BORDER: return 1;
		default: return 0;
	}
}

// The target's frame grown by the border and by the scroll bars.
BRect scroll_frame(BView* target, bool horizontal, bool vertical, border_style border)
{
	// Without a target the border and bars go around a rect at 0, 0 with no width or height.
	BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
	float b = border_width(border);
	// A target at 0, 0, 99, 49 with the fancy border gives -2, -2, 101, 51 before the bars are
	// added.
	frame.InsetBy(-b, -b);
	if (vertical)
		frame.right += B_V_SCROLL_BAR_WIDTH;
	if (horizontal)
		frame.bottom += B_H_SCROLL_BAR_HEIGHT;
	return frame;
}

// The border, and scroll bars for a target whose widget has none of its own.
class ScrollWidget : public Fl_Group {
public:
	explicit ScrollWidget(border_style style) : Fl_Group(0, 0, 0, 0)
	{
		box(style == B_FANCY_BORDER ? FL_DOWN_FRAME
			: style == B_PLAIN_BORDER ? FL_BORDER_FRAME : FL_NO_BOX);
		// An Fl_Group becomes the current group when built; without end(), widgets created later
		// would land in it.
		end();
		// Stops the group from scaling its children when resized, as LayoutWidget() sets the bars'
		// places.
		resizable(nullptr);
	}

	Fl_Scrollbar* AddBar(bool vertical)
	{
		Fl_Scrollbar* bar = new Fl_Scrollbar(0, 0, 0, 0);
		bar->type(vertical ? FL_VERTICAL : FL_HORIZONTAL);
		// A new bar starts inactive and without a size.
		bar->deactivate();
		add(bar);
		return bar;
	}

	Fl_Scrollbar* vertical_bar = nullptr;
	Fl_Scrollbar* horizontal_bar = nullptr;
};

}  // namespace

BScrollView::BScrollView(const char* name, BView* target, uint32 resizing_mode, uint32 flags,
	bool horizontal, bool vertical, border_style border)
	:
	BView(scroll_frame(target, horizontal, vertical, border), name, resizing_mode, flags),
	target_(target),
	border_(border),
	horizontal_(horizontal),
	vertical_(vertical)
{
	ToolkitLock lock;
	ScrollWidget* widget = new ScrollWidget(border);
	Fl_Text_Display* text = target != nullptr
		? dynamic_cast<Fl_Text_Display*>(target->ToolkitWidget()) : nullptr;
	// A target that is null or has no toolkit widget also ends up here.
	if (text == nullptr) {
		if (vertical)
			widget->vertical_bar = widget->AddBar(true);
		if (horizontal)
			widget->horizontal_bar = widget->AddBar(false);
	}
	SetToolkitWidget(widget);
	if (target == nullptr)
		return;
	// The target leaves any earlier parent before it is added here, and its position becomes
	// relative to this view, just inside the border.
	target->RemoveSelf();
	float b = border_width(border);
	target->MoveTo(b, b);
	AddChild(target);
	if (text != nullptr && (vertical || horizontal)) {
		// The text widget draws its own scroll bars, in the room the scroll view keeps
		// for them beside the target.
		text->scrollbar_width(toolkit_px(B_V_SCROLL_BAR_WIDTH));
		text->scrollbar_align(static_cast<Fl_Align>(FL_ALIGN_RIGHT
			| (horizontal ? FL_ALIGN_BOTTOM : 0)));
		if (vertical)
			ViewPeer::SetScrollBarSpace(target, B_V_SCROLL_BAR_WIDTH);
	}
}

BScrollView::~BScrollView()
{
}

BView* BScrollView::Target() const
{
	return target_;
}

border_style BScrollView::Border() const
{
	return border_;
}

bool BScrollView::HasVerticalScrollBar() const
{
	return vertical_;
}

bool BScrollView::HasHorizontalScrollBar() const
{
	return horizontal_;
}

void BScrollView::LayoutWidget()
{
	BView::LayoutWidget();
	ScrollWidget* widget = static_cast<ScrollWidget*>(ToolkitWidget());
	if (widget == nullptr)
		return;
	// The border is scaled to pixels here, and the bars are placed within what it leaves.
	int b = toolkit_px(border_width(border_));
	int bar = toolkit_px(B_V_SCROLL_BAR_WIDTH);
	int x = widget->x() + b, y = widget->y() + b;
	int w = widget->w() - 2 * b, h = widget->h() - 2 * b;
	// With both bars on, each stops one bar width short so that they do not overlap in the corner:
	// an inner height of 200 and a bar of 15 leave 185.
	if (widget->vertical_bar != nullptr)
		widget->vertical_bar->resize(x + w - bar, y, bar, h - (horizontal_ ? bar : 0));
	if (widget->horizontal_bar != nullptr)
		widget->horizontal_bar->resize(x, y + h - bar, w - (vertical_ ? bar : 0), bar);
}
