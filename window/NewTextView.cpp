#include "NewTextView.h"

#include <cstdio>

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
	if (line_label != nullptr)
		line_label->SetText(text);
	shown_line = line;
}

void NewTextView::ShowLineNumbers(bool show)
{
	SetLineNumbers(show, 2);
}

void NewTextView::Set_Indent(bool indent)
{
	indent_after_colon = indent;
}
