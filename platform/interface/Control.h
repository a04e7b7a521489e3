#pragma once

#include <View.h>

class BMessage;

// A view that holds a value and sends its message to a target (by default its window)
// when the user changes it.
class BControl : public BView {
public:
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizing_mode, uint32 flags);
	virtual ~BControl();

	virtual void SetValue(int32 value);
	int32 Value() const;
	virtual void SetLabel(const char* label);
	const char* Label() const;
	void SetMessage(BMessage* message);  // takes ownership
	BMessage* Message() const;
	uint32 Command() const;
	status_t SetTarget(BHandler* target);
	BHandler* Target() const;
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	// Sends a copy of `message` (or of the control's own message), with "when" and
	// "source" added, to the target (the window when none was set).
	virtual status_t Invoke(BMessage* message = nullptr);

protected:
	// Size the control's text is drawn at: the view's font, made smaller when the frame
	// is too low for it (a control 15 pixels high still shows its text whole).
	int FittedFontSize(int pixel_height, int margin) const;
	// Gives a control whose frame is too low for any legible text its natural height.
	void FitHeight();
	// For controls whose widget draws the label itself (buttons, check boxes): shows
	// label_ on it, and lays it out with the label font fitted to its height.
	void ShowLabelOnWidget();
	void LayoutLabelledWidget(int margin);

protected:
	int32 value_ = 0;
	std::string label_;

	void _ToolkitEvent(BMessage* message) override;

private:
	BMessage* message_ = nullptr;
	BHandler* target_ = nullptr;
	bool enabled_ = true;
};
