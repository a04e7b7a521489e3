/*
 * Keeps an FLTK check button and the control's value in step, both ways. SetValue pushes value_ to
 * the button under the toolkit lock; a click runs toggled, which reads the button and posts its
 * state to the view, for BControl::_ToolkitEvent to store and send on. Layout may then widen the
 * button to hold its label.
 */
#include "CheckBox.h"

#include <algorithm>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>

#include <Message.h>

#include "ToolkitPrivate.h"

namespace {

void toggled(Fl_Widget* widget, void*)
{
	ViewPeer* peer = toolkit_peer_for(widget);
	if (peer == nullptr || peer->view == nullptr)
		return;
	BMessage* message = new BMessage(kMsgControlValue);
	message->AddInt32("value",
		static_cast<Fl_Check_Button*>(widget)->value() ? B_CONTROL_ON : B_CONTROL_OFF);
	toolkit_post_to_view(peer->view, message);
}

}  // namespace

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizing_mode, uint32 flags)
	:
	BControl(frame, name, label, message, resizing_mode, flags)
{
	ToolkitLock lock;
	Fl_Check_Button* box = new Fl_Check_Button(0, 0, 0, 0);
	box->copy_label(toolkit_label_text(label_.c_str(), true).c_str());
	box->callback(toggled);
	SetToolkitWidget(box);
	FitHeight();
}

BCheckBox::~BCheckBox()
{
}

void BCheckBox::SetValue(int32 value)
{
	// Anything but B_CONTROL_OFF is stored as B_CONTROL_ON. Setting an FLTK button's value runs no
	// callback, so a change made here posts no message.
	BControl::SetValue(value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
	ToolkitLock lock;
	if (Fl_Check_Button* box = static_cast<Fl_Check_Button*>(ToolkitWidget()))
		box->value(value_ != B_CONTROL_OFF ? 1 : 0);
}

void BCheckBox::SetLabel(const char* label)
{
	BControl::SetLabel(label);
	ShowLabelOnWidget();
}

void BCheckBox::LayoutWidget()
{
	LayoutLabelledWidget(3);
	// A label longer than the frame would be drawn past the widget, where its focus
	// frame and its clicks do not reach: the widget takes the label's width, as far as
	// the view around it has room.
	Fl_Widget* box = ToolkitWidget();
	if (box == nullptr || box->label() == nullptr)
		return;
	int label_w = 0, label_h = 0;
	box->measure_label(label_w, label_h);
	int dx = Fl::box_dx(box->box());
	// With a label size of 12, dx of 2 and a label 80 wide, this needs 12 + 4 + 4 + 80 + 4 = 104
	// pixels.
	int need = box->labelsize() + 2 * dx + 4 + label_w + 4;
	if (need <= box->w())
		return;
	int end = box->x() + need;
	if (Fl_Widget* parent = box->parent()) {
		// FLTK places children relative to their window, not to a plain group, so only a group's
		// right edge includes its own x().
		int room = parent->as_window() != nullptr ? parent->w() : parent->x() + parent->w();
		room -= Fl::box_dx(parent->box());
		end = std::min(end, room);
	}
	if (end > box->x() + box->w())
		box->resize(box->x(), box->y(), end - box->x(), box->h());
}
