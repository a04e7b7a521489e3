/*
 * Connects the terminal view to the run and the window: typed bytes and size changes go straight
 * to `run`, while Escape and an invoked traceback link become messages posted to the window.
 */
#include "OutputPane.h"

#include <Message.h>
#include <Window.h>

#include <PaneRun.h>
#include <RunError.h>

#include "ScrivletMessages.h"

OutputPane::OutputPane(BRect frame)
	:
	TerminalView(frame, "output_pane", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM)
{
}

void OutputPane::KeyDown(const char* bytes, int32 num_bytes)
{
	if (num_bytes > 0 && bytes[0] == B_ESCAPE && Window() != nullptr) {
		Window()->PostMessage(MSG_PANE_ESCAPE);
		return;
	}
	TerminalView::KeyDown(bytes, num_bytes);
}

bool OutputPane::FindLink(const std::string& line, size_t* start, size_t* end, int64* value)
{
	std::string file;
	int32 number;
	if (link_file.empty() || !RunError::ParseFileLine(line, &file, &number) || file != link_file)
		return false;
	// From "File" to the end of the line's number.
	*start = line.find("File");
	size_t digits = line.rfind("\", line ") + 8;
	*end = digits;
	while (*end < line.size() && line[*end] >= '0' && line[*end] <= '9')
		(*end)++;
	*value = number;
	return true;
}

void OutputPane::LinkInvoked(int64 value)
{
	if (Window() == nullptr)
		return;
	BMessage go(MSG_GO_TO_SCRIPT_LINE);
	go.AddInt32("line", static_cast<int32>(value));
	Window()->PostMessage(&go);
}

void OutputPane::InputTyped(const char* bytes, size_t length)
{
	// With no run the typed bytes are dropped, not kept for the next one.
	if (run != nullptr)
		run->Write(std::string(bytes, length));
}

void OutputPane::TerminalResized(int32 columns, int32 rows)
{
	if (run != nullptr)
		run->Resize(columns, rows);
}
