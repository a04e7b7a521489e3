#include "NewTextView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <Message.h>
#include <Font.h>
#include <StringView.h>
#include <Window.h>

#include <PythonStyler.h>

#include "Indentation.h"

#include "ScrivletWindow.h"

NewTextView::NewTextView(bool indent, BRect frame, const char* name, BRect text_rect,
	uint32 resizing_mode, uint32 flags, BStringView* label)
	:
	BTextView(frame, name, text_rect, resizing_mode, flags),
	line_label(label),
	shown_line(-1),
	last_key(0),
	indent_after_colon(indent),
	indent_spaces(false)
{
	SetStyleTable(PythonStyler::Styles(), python_colour::kClassCount);
	SetPythonColouring(true);
}

void NewTextView::SetPythonColouring(bool on)
{
	if (on != DoesPythonColouring())
		SetStyler(on ? new PythonStyler() : nullptr);
}

bool NewTextView::DoesPythonColouring() const
{
	return dynamic_cast<PythonStyler*>(Styler()) != nullptr;
}

void NewTextView::KeyDown(const char* bytes, int32 num_bytes)
{
	if (num_bytes > 0 && IndentKey(bytes[0])) {
		last_key = bytes[0];
		TextChanged();
		return;
	}
	BTextView::KeyDown(bytes, num_bytes);
	// Only the key pressed right before Enter counts, not the text: any key between
	// the colon and Enter cancels the extra tab.
	if (num_bytes > 0 && bytes[0] == B_ENTER && last_key == ':' && indent_after_colon) {
		Indentation::InsertLevel(this, indent_spaces);
		ScrollToSelection();
	}
	last_key = num_bytes > 0 ? bytes[0] : 0;
	// The title says at once that a key changed the text, before the next message.
	TextChanged();
}

void NewTextView::TextChanged()
{
	if (ScrivletWindow* window = dynamic_cast<ScrivletWindow*>(Window()))
		window->TextWasChanged();
}

bool NewTextView::IndentKey(char key)
{
	if (key != B_TAB && key != B_BACKSPACE)
		return false;
	uint32 modifiers = 0;
	if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
		modifiers = static_cast<uint32>(Window()->CurrentMessage()->GetInt32("modifiers", 0));
	if (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY))
		return false;
	if (key == B_BACKSPACE) {
		if (!Indentation::Backspace(this, indent_spaces))
			return false;
	} else if (modifiers & B_SHIFT_KEY) {
		Indentation::ShiftLines(this, false, indent_spaces);
	} else {
		int32 start, end;
		GetSelection(&start, &end);
		// A selection over more than one line is indented as a block.
		bool lines = false;
		char chunk[4097];
		for (int32 at = start; at < end && !lines; at += 4096) {
			int32 n = std::min<int32>(4096, end - at);
			GetText(at, n, chunk);
			lines = memchr(chunk, '\n', static_cast<size_t>(n)) != nullptr;
		}
		if (lines)
			Indentation::ShiftLines(this, true, indent_spaces);
		else if (indent_spaces)
			Indentation::InsertLevel(this, true);
		else
			return false;
	}
	ScrollToSelection();
	return true;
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
