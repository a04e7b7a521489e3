/*
 * Draws a frame, with an optional label, around child views. BBox keeps the border style and label
 * and copies them to a BoxWidget under the toolkit lock, since the widget draws from its own
 * copies. LayoutWidget passes on the view's font, which the widget measures to place the frame.
 */
#include "Box.h"

#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include "ToolkitPrivate.h"

namespace {

// A group with the box's border; a fancy border is an engraved frame with the label set
// into its top edge.
class BoxWidget : public Fl_Group {
public:
	BoxWidget() : Fl_Group(0, 0, 0, 0)
	{
		// The Fl_Group constructor makes itself the current group; without end(), widgets created
		// later would become its children.
		end();
		resizable(nullptr);
		box(FL_FLAT_BOX);
		clip_children(1);
	}

	void draw() override
	{
		// When only children need redrawing, the background and frame are left as they are.
		if (damage() & ~FL_DAMAGE_CHILD) {
			fl_rectf(x(), y(), w(), h(), color());
			int top = 0;
			bool labelled = !text.empty() && border != B_NO_BORDER;
			if (labelled) {
				fl_font(labelfont(), labelsize());
				// With a font height of 16 top is 8, so the frame's upper edge runs through the
				// middle of the label.
				top = fl_height() / 2;
			}
			if (border == B_FANCY_BORDER)
				fl_draw_box(FL_ENGRAVED_FRAME, x(), y() + top, w(), h() - top, color());
			else if (border == B_PLAIN_BORDER)
				fl_draw_box(FL_BORDER_FRAME, x(), y() + top, w(), h() - top, FL_DARK3);
			if (labelled) {
				fl_push_clip(x(), y(), w(), h());
				int width = static_cast<int>(fl_width(text.c_str()));
				// Blanks the frame line behind the label: at one pixel per unit, a text 50 wide
				// spans 9 to 59 and the patch 6 to 62, leaving 3 on each side.
				fl_rectf(x() + toolkit_px(6), y(), width + toolkit_px(6), fl_height(), color());
				fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
				fl_draw(text.c_str(), x() + toolkit_px(9), y() + fl_height() - fl_descent());
				fl_pop_clip();
			}
		}
		draw_children();
	}

	border_style border = B_FANCY_BORDER;
	std::string text;
};

}  // namespace

BBox::BBox(BRect frame, const char* name, uint32 resizing_mode, uint32 flags, border_style border)
	:
	BView(frame, name, resizing_mode, flags),
	border_(border)
{
	ToolkitLock lock;
	BoxWidget* widget = new BoxWidget();
	widget->border = border;
	SetToolkitWidget(widget);
}

BBox::~BBox()
{
}

void BBox::SetBorder(border_style border)
{
	border_ = border;
	ToolkitLock lock;
	if (BoxWidget* widget = static_cast<BoxWidget*>(ToolkitWidget())) {
		widget->border = border;
		widget->redraw();
	}
}

border_style BBox::Border() const
{
	return border_;
}

void BBox::SetLabel(const char* label)
{
	label_ = label != nullptr ? label : "";
	ToolkitLock lock;
	if (BoxWidget* widget = static_cast<BoxWidget*>(ToolkitWidget())) {
		widget->text = label_;
		widget->redraw();
	}
}

const char* BBox::Label() const
{
	return label_.c_str();
}

void BBox::LayoutWidget()
{
	BView::LayoutWidget();
	if (Fl_Widget* widget = ToolkitWidget()) {
		BFont font;
		GetFont(&font);
		widget->labelfont(font.ToolkitFont());
		widget->labelsize(toolkit_font_px(font.Size()));
	}
}
