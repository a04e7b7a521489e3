/*
 * Draws a line of text in an FLTK box and shortens it with an ellipsis when it is too wide.
 * BStringView keeps the text and alignment and passes them to a KitLabel widget, which measures
 * and cuts the text again at each draw, so a resize needs no bookkeeping here. Calls that reach
 * the widget hold ToolkitLock and allow for there being none.
 */
#include "StringView.h"

#include <FL/fl_draw.H>

#include <cstring>
#include <string>
#include <vector>

#include "ToolkitPrivate.h"

KitLabel::KitLabel() : Fl_Box(0, 0, 0, 0)
{
	box(FL_FLAT_BOX);
	align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
}

void KitLabel::draw()
{
	draw_box();
	// Returns before fl_push_clip, so the clip pushed below is still matched by its pop.
	if (label() == nullptr || w() <= 2)
		return;
	// The font must be set before fl_width measures anything.
	fl_font(labelfont(), labelsize());
	fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
	fl_push_clip(x(), y(), w(), h());
	// No symbols and no underline markers: the text shows as it is, and a text too long
	// for the label ends in an ellipsis where it is cut, in whole characters.
	const char* text = label();
	// Declared outside the block because text may point into its buffer until fl_draw is done.
	std::string cut;
	int room = w() - 2;
	if (elide && fl_width(text) > room) {
		const char* ellipsis = "\xE2\x80\xA6";
		double ellipsis_width = fl_width(ellipsis);
		// The longest head, in whole characters, that fits beside the ellipsis.
		std::vector<size_t> ends;
		for (size_t i = 1, n = strlen(text); i <= n; i++)
			if (i == n || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
				ends.push_back(i);
		size_t low = 0, high = ends.size();  // heads of ends[0 .. count) fit
		while (low < high) {
			// Rounds up, or low = mid would loop forever once high is low + 1.
			size_t mid = (low + high + 1) / 2;
			if (fl_width(text, static_cast<int>(ends[mid - 1])) + ellipsis_width <= room)
				low = mid;
			else
				high = mid - 1;
		}
		// From here low is a byte length, not a count; 0 leaves the ellipsis alone.
		low = low > 0 ? ends[low - 1] : 0;
		while (low > 0 && text[low - 1] == ' ')
			low--;
		cut.assign(text, low);
		cut += ellipsis;
		text = cut.c_str();
	}
	fl_draw(text, x() + 1, y(), w() - 2, h(),
		static_cast<Fl_Align>(align() | FL_ALIGN_INSIDE | FL_ALIGN_CLIP), nullptr, 0);
	fl_pop_clip();
}

namespace {

Fl_Align toolkit_alignment(alignment flag)
{
	switch (flag) {
		case B_ALIGN_RIGHT: return FL_ALIGN_RIGHT;
		case B_ALIGN_CENTER: return FL_ALIGN_CENTER;
		case B_ALIGN_LEFT:
		default: return FL_ALIGN_LEFT;
	}
}

}  // namespace

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizing_mode,
	uint32 flags)
	:
	BView(frame, name, resizing_mode, flags),
	text_(text != nullptr ? text : "")
{
	ToolkitLock lock;
	KitLabel* label = new KitLabel();
	label->elide = true;
	label->copy_label(text_.c_str());
	SetToolkitWidget(label);
}

BStringView::~BStringView()
{
}

void BStringView::SetText(const char* text)
{
	text_ = text != nullptr ? text : "";
	ToolkitLock lock;
	if (Fl_Widget* widget = ToolkitWidget()) {
		widget->copy_label(text_.c_str());
		widget->redraw();
	}
}

const char* BStringView::Text() const
{
	return text_.c_str();
}

void BStringView::SetAlignment(alignment flag)
{
	alignment_ = flag;
	ToolkitLock lock;
	if (Fl_Widget* widget = ToolkitWidget()) {
		// The inside flag has to be given again, as align replaces the whole value.
		widget->align(toolkit_alignment(flag) | FL_ALIGN_INSIDE);
		widget->redraw();
	}
}

alignment BStringView::Alignment() const
{
	return alignment_;
}

void BStringView::LayoutWidget()
{
	BView::LayoutWidget();
	Fl_Widget* widget = ToolkitWidget();
	if (widget == nullptr)
		return;
	BFont font;
	GetFont(&font);
	toolkit_fit_label_font(widget, font, 3);
}
