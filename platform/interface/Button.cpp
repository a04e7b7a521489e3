/*
 * Puts an Fl_Button behind a control: the constructor builds it under the toolkit lock and routes
 * presses to toolkit_control_pressed.
 */
#include "Button.h"

#include <FL/Fl_Button.H>

#include "ToolkitPrivate.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizing_mode, uint32 flags)
	:
	BControl(frame, name, label, message, resizing_mode, flags)
{
	ToolkitLock lock;
	Fl_Button* button = new Fl_Button(0, 0, 0, 0);
	// The label must be copied, as the converted text is a temporary gone after this statement.
	button->copy_label(toolkit_label_text(label_.c_str(), true).c_str());
	button->callback(toolkit_control_pressed);
	SetToolkitWidget(button);
	FitHeight();
}

BButton::~BButton()
{
}

void BButton::SetLabel(const char* label)
{
	BControl::SetLabel(label);
	ShowLabelOnWidget();
}

void BButton::LayoutWidget()
{
	LayoutLabelledWidget(6);
}
