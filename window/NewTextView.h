// The editing view: a text view that indents as Python code needs (a level more after a
// line whose code ends in a colon, one less after a statement that ends its block, in
// the document's own style) and keeps the line label showing the caret's line as the
// run script counts it.
#pragma once

#include <TextView.h>

#include <PythonColour.h>
#include <PythonIndent.h>
#include <ScriptStyler.h>

class BStringView;

// The view's styles: the Python colours, then the marks the editor puts on lines.
enum {
	kMixedIndentStyle = ScriptStyler::kMixedIndentStyle,  // blanks Python rejects
	kErrorLineStyle,  // the line a run's error is in
	kViewStyleCount,
};

class NewTextView : public BTextView {
public:
	NewTextView(bool indent, BRect frame, const char* name, BRect text_rect, uint32 resizing_mode,
		uint32 flags, BStringView* line_label);

	void KeyDown(const char* bytes, int32 num_bytes) override;
	void Pulse() override;
	void Set_Indent(bool indent);
	// The gutter numbers lines as the label and tracebacks do (the first is line 2).
	void ShowLineNumbers(bool show);
	// Lines as the Line label counts them (the "#!" line is line 1, the first line of
	// the text line 2), to the view's own (from 0), and back.
	static int32 ViewLine(int32 counted) { return counted - 2; }
	static int32 CountedLine(int32 view_line) { return view_line + 2; }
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
	// How the document indents: Tab, Enter's extra level, Shift+Tab, Backspace in
	// leading spaces and Indent/Dedent Lines follow it.
	python_indent::Style indent_style;

private:
	// Writes the caret's line into the label when it is not the one shown.
	void ShowLine();
	// Tab, Shift+Tab and Backspace as indentation has them; false for a key it leaves.
	bool IndentKey(char key);
	// What Enter now does to the level it copies: +1, -1 or 0.
	int32 EnterLevelChange();
};
