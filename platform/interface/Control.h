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
	// Sends a copy of `message` (or of the control's own message) to the target.
	virtual status_t Invoke(BMessage* message = nullptr);

protected:
	int32 value_ = 0;
	std::string label_;

private:
	BMessage* message_ = nullptr;
	BHandler* target_ = nullptr;
	bool enabled_ = true;
};
