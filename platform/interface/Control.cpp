/*
 * Holds a control's value, label and message apart from its widget, and turns user events into
 * messages for the program. A widget's callback changes nothing itself: it posts an event to the
 * view, where _ToolkitEvent stores a value if one came and calls Invoke. Invoke then posts a
 * marked copy of the message to the target's looper or to the window.
 */
#include "Control.h"

#include <cmath>

#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

#include "ToolkitPrivate.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizing_mode, uint32 flags)
	:
	BView(frame, name, resizing_mode, flags),
	label_(label != nullptr ? label : ""),
	message_(message)
{
}

BControl::~BControl()
{
	delete message_;
}

void BControl::SetValue(int32 value)
{
	value_ = value;
}

int32 BControl::Value() const
{
	return value_;
}

void BControl::SetLabel(const char* label)
{
	label_ = label != nullptr ? label : "";
}

const char* BControl::Label() const
{
	return label_.c_str();
}

void BControl::SetMessage(BMessage* message)
{
	// Setting the message already held must do nothing, or the delete below would leave message_
	// pointing at freed memory.
	if (message == message_)
		return;
	delete message_;
	message_ = message;
}

BMessage* BControl::Message() const
{
	return message_;
}

uint32 BControl::Command() const
{
	return message_ != nullptr ? message_->what : 0;
}

status_t BControl::SetTarget(BHandler* target)
{
	target_ = target;
	return B_OK;
}

BHandler* BControl::Target() const
{
	return target_;
}

void BControl::SetEnabled(bool enabled)
{
	if (enabled == enabled_)
		return;
	enabled_ = enabled;
	ToolkitLock lock;
	if (Fl_Widget* widget = ToolkitWidget()) {
		if (enabled)
			widget->activate();
		else
			widget->deactivate();
	}
}

bool BControl::IsEnabled() const
{
	return enabled_;
}

status_t BControl::Invoke(BMessage* message)
{
	BMessage* model = message != nullptr ? message : message_;
	if (model == nullptr)
		return B_BAD_VALUE;
	// Adding the fields to a copy keeps the model unchanged, so repeated calls do not pile up
	// "when" and "source" entries in it.
	BMessage copy(*model);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	if (target_ != nullptr) {
		BLooper* looper = target_->Looper();
		// A target without a looper is an error; the message does not fall back to the window.
		if (looper == nullptr)
			return B_BAD_HANDLER;
		return looper->PostMessage(&copy, target_);
	}
	BWindow* window = Window();
	if (window == nullptr)
		return B_BAD_HANDLER;
	return window->PostMessage(&copy);
}

void BControl::_ToolkitEvent(BMessage* message)
{
	switch (message->what) {
		case kMsgControlInvoked:
			if (enabled_ && message_ != nullptr)
				Invoke();
			break;
		case kMsgControlValue: {
			int32 value;
			if (message->FindInt32("value", &value) != B_OK)
				break;
			// Stored even when the control is disabled or has no message; those only stop the
			// sending. SetValue is not called, as the value came from the widget.
			value_ = value;
			if (enabled_ && message_ != nullptr)
				Invoke();
			break;
		}
		default:
			break;
	}
}

int BControl::FittedFontSize(int pixel_height, int margin) const
{
	BFont font;
	GetFont(&font);
	return toolkit_fit_size(font, pixel_height, margin);
}

void BControl::FitHeight()
{
	BFont font;
	GetFont(&font);
	int natural = toolkit_natural_height(font);
	// A small shortfall is left alone: if natural is 24 and toolkit_px(5) is 5, a frame 19 pixels
	// high stays and one of 18 grows. The 1 is taken off below because a BRect's height is one
	// less than the units it covers.
	if (toolkit_pixels(Frame()).h < natural - toolkit_px(5))
		ResizeTo(Frame().Width(), std::ceil(static_cast<float>(toolkit_be(natural))) - 1);
}

void BControl::ShowLabelOnWidget()
{
	ToolkitLock lock;
	if (Fl_Widget* widget = ToolkitWidget()) {
		// FLTK keeps its own copy of the text, so the string built here need not outlive the call.
		widget->copy_label(toolkit_label_text(label_.c_str(), true).c_str());
		widget->redraw();
	}
}

void BControl::LayoutLabelledWidget(int margin)
{
	BView::LayoutWidget();
	Fl_Widget* widget = ToolkitWidget();
	if (widget == nullptr)
		return;
	BFont font;
	GetFont(&font);
	toolkit_fit_label_font(widget, font, margin);
}

// Toolkit callback of a control's widget: the user pressed it.
void toolkit_control_pressed(Fl_Widget* widget, void*)
{
	ViewPeer* peer = toolkit_peer_for(widget);
	if (peer != nullptr && peer->view != nullptr)
		toolkit_post_to_view(peer->view, new BMessage(kMsgControlInvoked));
}
