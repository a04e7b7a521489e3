#include "NewTextView.h"

#include <cstdio>

#include <Font.h>
#include <StringView.h>

NewTextView::NewTextView(bool indent, BRect frame, const char* name, BRect text_rect,
	uint32 resizing_mode, uint32 flags, BStringView* label)
	:
	BTextView(frame, name, text_rect, resizing_mode, flags),
	line_label(label),
	shown_line(-1),
	last_key(0),
	indent_after_colon(indent)
{
}

void NewTextView::KeyDown(const char* bytes, int32 num_bytes)
{
	BTextView::KeyDown(bytes, num_bytes);
	// Only the key pressed right before Enter counts, not the text: any key between
	// the colon and Enter cancels the extra tab.
	if (num_bytes > 0 && bytes[0] == B_ENTER && last_key == ':' && indent_after_colon)
		BTextView::KeyDown("\t", 1);
	last_key = num_bytes > 0 ? bytes[0] : 0;
}

void NewTextView::Pulse()
{
	BTextView::Pulse();
	// The run script's first line is the "#!" line, so the editor's first line is line 2.
	int32 line = CurrentLine() + 2;
	if (line == shown_line)
		return;
	char text[32];
	snprintf(text, sizeof text, "Line: %li", (long)line);
	if (line_label != nullptr) {
		FitLabel(text);
		line_label->SetText(text);
	}
	shown_line = line;
}

// The label's frame is the layout's; a number too long for it is shown in a smaller
// size rather than cut off.
void NewTextView::FitLabel(const char* text)
{
	if (label_size <= 0) {
		BFont font;
		line_label->GetFont(&font);
		label_size = font.Size();
	}
	BFont font;
	line_label->GetFont(&font);
	float room = line_label->Bounds().Width() - 1;
	float size = label_size;
	BFont fitted(font);
	fitted.SetSize(size);
	while (size > 6 && fitted.StringWidth(text) > room)
		fitted.SetSize(--size);
	if (size != font.Size())
		line_label->SetFont(&fitted, B_FONT_SIZE);
}

void NewTextView::ShowLineNumbers(bool show)
{
	SetLineNumbers(show, 2);
}

void NewTextView::Set_Indent(bool indent)
{
	indent_after_colon = indent;
}
