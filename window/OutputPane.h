// The output pane below the text: a run in the window shows there, takes the keys typed
// there, and the lines of its tracebacks that name the document's file lead to their
// line in the text.
#pragma once

#include <string>

#include <TerminalView.h>

class PaneRun;

class OutputPane : public TerminalView {
public:
	explicit OutputPane(BRect frame);

	// Escape gives the keyboard back to the text; the rest is the terminal's.
	void KeyDown(const char* bytes, int32 num_bytes) override;

	// Where typed keys and the terminal's size go (none between runs).
	PaneRun* run = nullptr;
	// Traceback lines `File "<link_file>", line N` are links to line N.
	std::string link_file;

protected:
	bool FindLink(const std::string& line, size_t* start, size_t* end, int64* value) override;
	void LinkInvoked(int64 value) override;
	void InputTyped(const char* bytes, size_t length) override;
	void TerminalResized(int32 columns, int32 rows) override;
};
