#pragma once

#include <Control.h>

// A label and a one-line text field. The divider is the width of the label part; a
// label wider than that is drawn smaller, down to a legible size, then clipped.
class BTextControl : public BControl {
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* initial_text,
		BMessage* message, uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BTextControl();

	void SetText(const char* text);
	// The field's current text, as the user left it; valid until the next call.
	const char* Text() const;
	void SetDivider(float divider);
	float Divider() const;
	void SetLabel(const char* label) override;
	void MakeFocus(bool focus = true) override;
	// A key posted to the control edits its field as the same key typed into it would
	// (printable text, Backspace, Delete, the arrows, Home, End; Enter invokes). The keys
	// the field does not use itself come here too: Escape, Shift+Enter, F1 to F12.
	void KeyDown(const char* bytes, int32 num_bytes) override;
	// B_CUT, B_COPY, B_PASTE, B_SELECT_ALL and B_UNDO edit the field, as the Edit menu
	// does when the field has the keyboard.
	void MessageReceived(BMessage* message) override;
	// Sent (a copy, with "when" and "source") to the target each time the user changes
	// the text; NULL for none. Takes ownership.
	void SetModificationMessage(BMessage* message);
	BMessage* ModificationMessage() const;

protected:
	void LayoutWidget() override;
	void _ToolkitEvent(BMessage* message) override;

private:
	mutable std::string text_;
	float divider_;
	BMessage* modification_ = nullptr;
};
