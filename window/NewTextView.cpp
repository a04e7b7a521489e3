#include "NewTextView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <Message.h>
#include <Font.h>
#include <StringView.h>
#include <Window.h>

#include <PythonStyler.h>
#include <ScriptStyler.h>

#include "Indentation.h"

#include "ScrivletWindow.h"

namespace {

// The Python colours, the blanks Python rejects, then the error line: a pale red behind
// it, its plain text and a wavy line under it in dark red.
const text_style* Styles()
{
	static const std::vector<text_style> styles = [] {
		std::vector<text_style> table(PythonStyler::Styles(),
			PythonStyler::Styles() + python_colour::kClassCount);
		table.resize(kViewStyleCount);
		table[kMixedIndentStyle] = ScriptStyler::MixedIndentStyle();
		table[kErrorLineStyle] = {{0xA0, 0x00, 0x00, 255}, {0xFF, 0xDD, 0xDD, 255},
			B_TEXT_WAVY_LINE};
		return table;
	}();
	return styles.data();
}

}  // namespace

NewTextView::NewTextView(bool indent, BRect frame, const char* name, BRect text_rect,
	uint32 resizing_mode, uint32 flags, BStringView* label)
	:
	BTextView(frame, name, text_rect, resizing_mode, flags),
	line_label(label),
	shown_line(-1),
	last_key(0),
	indent_after_colon(indent)
{
	SetStyleTable(Styles(), kViewStyleCount);
	SetPythonColouring(true);
	SetHighlightCurrentLine(true);
}

// Colouring off still checks the indentation.
void NewTextView::SetPythonColouring(bool on)
{
	if (Styler() == nullptr || on != DoesPythonColouring())
		SetStyler(new ScriptStyler(on));
}

bool NewTextView::DoesPythonColouring() const
{
	ScriptStyler* styler = dynamic_cast<ScriptStyler*>(Styler());
	return styler != nullptr && styler->Colours();
}

int32 NewTextView::EnterLevelChange()
{
	int32 start, end;
	GetSelection(&start, &end);
	if (start != end || !indent_after_colon)
		return 0;
	int32 line_start = start;
	while (line_start > 0 && ByteAt(line_start - 1) != '\n')
		line_start--;
	std::string before(static_cast<size_t>(start - line_start) + 1, '\0');
	GetText(line_start, start - line_start, &before[0]);
	before.resize(static_cast<size_t>(start - line_start));
	python_colour::State state = python_colour::kNormal;
	if (ScriptStyler* styler = dynamic_cast<ScriptStyler*>(Styler()))
		state = styler->LexState(LineStyleState(CurrentLine()));
	return python_indent::LevelChangeAfter(before.data(), static_cast<int32>(before.size()),
		state);
}

void NewTextView::KeyDown(const char* bytes, int32 num_bytes)
{
	if (num_bytes > 0 && IndentKey(bytes[0])) {
		last_key = bytes[0];
		TextChanged();
		return;
	}
	// Enter copies the line's leading blanks; after a line whose code ends in a colon
	// a level more, after one that ends its block (return, pass, ...) a level less.
	int32 change = num_bytes > 0 && bytes[0] == B_ENTER ? EnterLevelChange() : 0;
	BTextView::KeyDown(bytes, num_bytes);
	if (change > 0)
		Indentation::InsertLevel(this, indent_style);
	else if (change < 0)
		Indentation::DropLevel(this, indent_style);
	if (change != 0)
		ScrollToSelection();
	last_key = num_bytes > 0 ? bytes[0] : 0;
	// The title says at once that a key changed the text, before the next message, and
	// the label follows the caret with the key that moved it.
	TextChanged();
	ShowLine();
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
		if (!Indentation::Backspace(this, indent_style))
			return false;
	} else if (modifiers & B_SHIFT_KEY) {
		Indentation::ShiftLines(this, false, indent_style);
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
			Indentation::ShiftLines(this, true, indent_style);
		else if (!indent_style.tabs)
			Indentation::InsertLevel(this, indent_style);
		else
			return false;
	}
	ScrollToSelection();
	return true;
}

void NewTextView::Pulse()
{
	BTextView::Pulse();
	ShowLine();
}

void NewTextView::ShowLine()
{
	// The run script's first line is the "#!" line, so the editor's first line is line 2.
	int32 line = CurrentLine() + 2;
	if (line == shown_line)
		return;
	char text[32];
	snprintf(text, sizeof text, "Line: %li", (long)line);
	if (line_label != nullptr) {
		line_label->SetText(text);
		// A longer number gets room in the strip first; only where there is none left
		// does it shrink.
		BFont font;
		line_label->GetFont(&font);
		if (font.StringWidth(text) > line_label->Bounds().Width() - 1) {
			if (ScrivletWindow* window = dynamic_cast<ScrivletWindow*>(Window()))
				window->LayoutStrip();
		}
		FitLabel(text);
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
