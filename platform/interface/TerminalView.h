// TerminalView: a program's terminal output in a view, as a terminal window shows it
// (TerminalText: colours, carriage returns, the last lines kept), with a vertical scroll
// bar, the user's selection, a right-click menu, links, and keys typed for the program.
//
// It knows nothing of what runs: its owner feeds it the program's bytes (Append), says
// which lines hold links (FindLink), and takes the keys typed (InputTyped) and the links
// followed (LinkInvoked). All of it runs on the window's thread with the window locked;
// the mouse and the drawing run on the toolkit's thread.
//
// While it takes input (SetTakesInput), keys go to the program as a terminal sends them
// (Enter as CR, Backspace as DEL, the arrows as escape sequences, Ctrl+C, Ctrl+D, Ctrl+U
// and Ctrl+W as their control characters; Ctrl+C copies instead while text is
// selected, and unselects it, and Ctrl+Shift+C always copies), the view follows the
// output, and the
// terminal's cursor shows. Otherwise the keys move a line cursor (Up, Down, Page Up,
// Page Down, Home, End; Tab and Shift+Tab go to the next and previous link) and Enter
// follows the link on its line. A click on a link follows it too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <View.h>

class BMessage;

class TerminalView : public BView {
public:
	TerminalView(BRect frame, const char* name, uint32 resizing_mode,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
	~TerminalView() override;

	// Output, as the program wrote it, cut anywhere. Lines it ends are offered to
	// FindLink. The view follows the output while it shows the last line.
	void Append(const char* bytes, size_t length);
	// The end of a program's output: what is left half-read shows as it is, and colours
	// start again plain.
	void EndOutput();
	// A line of the owner's (how a run began or ended), in the note colour.
	void AppendNote(const char* text);
	void Clear();
	// Text between the private OSC sequences "code;1" and "code;0" shows in the mark
	// colour (a program's errors, set apart by its start-up).
	void SetMarkCode(int code);
	void SetColors(rgb_color mark, rgb_color note);

	void SetTakesInput(bool takes);
	bool TakesInput() const;

	// The user's selection, and the clipboard.
	bool HasSelection() const;
	std::string Selection() const;
	void Copy();
	void SelectAll();
	// The clipboard's text goes to the program (InputTyped), while it takes input.
	void Paste();
	// An item of the right-click menu after Copy and Select All: picked, a copy of
	// `message` goes to the window. The view keeps the message.
	void AddMenuItem(const char* label, BMessage* message);

	// Characters and lines that fit, as a terminal's size.
	void GetTerminalSize(int32* columns, int32* rows) const;

	// The line cursor: to the next (1) or previous (-1) link from where it is, or to
	// the last link (0). The line it went to (counted as LineText counts), or -1 when
	// there is none that way.
	int32 GoToLink(int32 direction);

	// What the view holds, for tests and the owner: lines counted from the oldest kept.
	int32 CountLines() const;
	std::string LineText(int32 index) const;
	bool LineHasLink(int32 index) const;
	int32 LineCursor() const;  // -1: none
	// The first line shown.
	int32 TopLine() const;
	std::string Text() const;

	void KeyDown(const char* bytes, int32 num_bytes) override;
	bool TakesCommandKey(char key, uint32 modifiers) override;
	void MessageReceived(BMessage* message) override;
	void FrameResized(float width, float height) override;
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;

	struct Shared;

protected:
	// A line the output has ended: whether bytes [*start, *end) of it are a link, and
	// the value LinkInvoked gets for it. Called on the window's thread, the toolkit
	// lock not held. None by default.
	virtual bool FindLink(const std::string& line, size_t* start, size_t* end,
		int64* value);
	virtual void LinkInvoked(int64 value);
	// Keys typed for the program, as a terminal sends them.
	virtual void InputTyped(const char* bytes, size_t length);
	// The size in characters has changed (GetTerminalSize).
	virtual void TerminalResized(int32 columns, int32 rows);

private:
	void ScanLinks();
	void TellSize();
	void Send(const std::string& bytes);

	std::shared_ptr<Shared> shared_;
	int32 told_columns_ = 0;
	int32 told_rows_ = 0;
};
