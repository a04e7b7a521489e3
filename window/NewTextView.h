// The editing view: a text view that adds a tab after a line typed to end in a colon and
// keeps the line label showing the caret's line as the run script counts it.
#pragma once

#include <TextView.h>

class BStringView;

class NewTextView : public BTextView {
public:
	NewTextView(bool indent, BRect frame, const char* name, BRect text_rect, uint32 resizing_mode,
		uint32 flags, BStringView* line_label);

	void KeyDown(const char* bytes, int32 num_bytes) override;
	void Pulse() override;
	void Set_Indent(bool indent);
	// The gutter numbers lines as the label and tracebacks do (the first is line 2).
	void ShowLineNumbers(bool show);
	// View > Colour Python: the Python styler, or plain text (on from the start).
	void SetPythonColouring(bool on);
	bool DoesPythonColouring() const;

	void FitLabel(const char* text);

protected:
	// Tells the window, which keeps the document's modified state.
	void TextChanged() override;

public:

	BStringView* line_label;
	float label_size = 0;  // the label's own font size
	int32 shown_line;
	char last_key;
	bool indent_after_colon;
	// Tab puts in spaces to the next multiple of four columns, and Backspace in leading
	// spaces takes them back to the one before.
	bool indent_spaces;

private:
	// Tab, Shift+Tab and Backspace as indentation has them; false for a key it leaves.
	bool IndentKey(char key);
};
