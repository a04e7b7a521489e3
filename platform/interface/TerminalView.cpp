/*
 * Joins a BView to a TerminalText and an FLTK widget through one Shared object. Append feeds
 * output to the text, has ScanLinks look for links in the ended lines, mends the selection and
 * redraws. Input goes the other way: KeyDown and MessageReceived call Send, which passes the bytes
 * to the InputTyped hook. Methods hold ToolkitLock while they use Shared and let go of it before
 * they call a hook such as FindLink or LinkInvoked. With input off, the keys move a line cursor
 * over the output instead.
 */
#include "TerminalView.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <Message.h>
#include <TerminalText.h>
#include <Window.h>

#include "TerminalViewPrivate.h"
#include "ToolkitPrivate.h"

using namespace terminal_view;

TerminalView::TerminalView(BRect frame, const char* name, uint32 resizing_mode, uint32 flags)
	:
	BView(frame, name, resizing_mode, flags),
	shared_(std::make_shared<Shared>())
{
	shared_->self = shared_;
	shared_->view = this;
	ToolkitLock lock;
	Fl_Group* building = Fl_Group::current();
	// FLTK adds a new widget to the current group, so there must be none while this one is built;
	// the old one is put back afterwards.
	Fl_Group::current(nullptr);
	TerminalWidget* widget = new TerminalWidget(shared_);
	Fl_Group::current(building);
	shared_->widget = widget;
	if (be_fixed_font != nullptr) {
		shared_->face = be_fixed_font->ToolkitFont();
		shared_->size = toolkit_font_px(be_fixed_font->Size());
		// Calls the base class so that TellSize, and with it the TerminalResized hook, doesn't run
		// during construction.
		BView::SetFont(be_fixed_font);
	}
	SetToolkitWidget(widget);
}

TerminalView::~TerminalView()
{
	ToolkitLock lock;
	// From here on no drawing, timer or event reaches the view.
	shared_->view = nullptr;
	// A paste still queued by Paste then finds another widget value and does nothing.
	shared_->widget = nullptr;
}

void TerminalView::Append(const char* bytes, size_t length)
{
	{
		// This block ends the lock before ScanLinks, which calls the FindLink hook without it.
		ToolkitLock lock;
		shared_->text.Feed(bytes, length);
	}
	ScanLinks();
	ToolkitLock lock;
	Shared& s = *shared_;
	// A selection keeps what of it is still there.
	int64_t first = s.text.FirstLine();
	if (s.anchor.line >= 0 && std::max(s.anchor, s.head).line < first)
		s.anchor = s.head = Pos();
	else if (s.anchor.line >= 0 && s.anchor.line < first)
		s.anchor = {first, 0};
	else if (s.head.line >= 0 && s.head.line < first)
		s.head = {first, 0};
	s.Redraw();
}

// Works in three steps: copies the ended lines under the lock, searches the copies without it,
// then takes it again to store the links. A slow FindLink thus doesn't hold up drawing.
void TerminalView::ScanLinks()
{
	std::vector<std::pair<int64_t, std::string>> ended;
	{
		ToolkitLock lock;
		int64_t first, end;
		shared_->text.TakeEndedLines(&first, &end);
		// Copied because a reference from LineAt is valid only until the next change.
		for (int64_t n = first; n < end; n++)
			ended.emplace_back(n, shared_->text.LineAt(n).text);
	}
	struct Found {
		int64_t line;
		size_t start, end;
		int64 value;
	};
	std::vector<Found> found;
	for (const auto& line : ended) {
		Found f{line.first, 0, 0, 0};
		if (FindLink(line.second, &f.start, &f.end, &f.value))
			found.push_back(f);
	}
	if (found.empty())
		return;
	// The text may have changed while the lock was free; SetLink ignores lines that are no longer
	// kept.
	ToolkitLock lock;
	for (const Found& f : found)
		shared_->text.SetLink(f.line, f.start, f.end, f.value);
}

void TerminalView::EndOutput()
{
	{
		ToolkitLock lock;
		shared_->text.Flush();
	}
	ScanLinks();
	ToolkitLock lock;
	shared_->RedrawNow();
}

void TerminalView::AppendNote(const char* text)
{
	ToolkitLock lock;
	shared_->text.AppendNote(text != nullptr ? text : "");
	shared_->RedrawNow();
}

void TerminalView::Clear()
{
	ToolkitLock lock;
	Shared& s = *shared_;
	s.text.Clear();
	s.anchor = s.head = Pos();
	s.line_cursor = -1;
	s.follow = true;
	// Read after the text is cleared, as that moves FirstLine on.
	s.top = s.text.FirstLine();
	if (s.widget != nullptr)
		s.widget->redraw();
}

void TerminalView::SetMarkCode(int code)
{
	ToolkitLock lock;
	shared_->text.SetMarkCode(code);
}

void TerminalView::SetColors(rgb_color mark, rgb_color note)
{
	ToolkitLock lock;
	shared_->mark = fl_rgb_color(mark.red, mark.green, mark.blue);
	shared_->note = fl_rgb_color(note.red, note.green, note.blue);
	if (shared_->widget != nullptr)
		shared_->widget->redraw();
}

void TerminalView::SetTakesInput(bool takes)
{
	ToolkitLock lock;
	Shared& s = *shared_;
	s.takes_input = takes;
	// The line cursor belongs to the mode without input, and typing happens at the end of the
	// output.
	if (takes) {
		s.line_cursor = -1;
		s.follow = true;
	}
	if (s.widget != nullptr)
		s.widget->redraw();
}

bool TerminalView::TakesInput() const
{
	ToolkitLock lock;
	return shared_->takes_input;
}

bool TerminalView::HasSelection() const
{
	ToolkitLock lock;
	return shared_->HasSelection();
}

std::string TerminalView::Selection() const
{
	ToolkitLock lock;
	return shared_->SelectedText();
}

void TerminalView::Copy()
{
	ToolkitLock lock;
	std::string text = shared_->SelectedText();
	// The 1 picks the clipboard rather than the selection buffer. An empty selection leaves the
	// clipboard as it was.
	if (!text.empty())
		Fl::copy(text.data(), static_cast<int>(text.size()), 1);
}

void TerminalView::SelectAll()
{
	ToolkitLock lock;
	Shared& s = *shared_;
	s.anchor = {s.text.FirstLine(), 0};
	// A column far past the end of a line stands for its end, and half the maximum leaves room to
	// add to it without overflow.
	s.head = {s.text.EndLine() - 1, INT32_MAX / 2};
	if (s.widget != nullptr)
		s.widget->redraw();
}

void TerminalView::Paste()
{
	ToolkitLock lock;
	if (!shared_->takes_input || shared_->widget == nullptr)
		return;
	// The text comes as FL_PASTE on the main thread, then as a message here.
	TerminalWidget* widget = shared_->widget;
	// The view may be gone by the time the main thread runs this. The weak pointer doesn't keep
	// Shared alive, and the comparison shows whether the widget is still the one in use.
	std::weak_ptr<Shared> weak = shared_;
	toolkit_run_on_main([weak, widget] {
		std::shared_ptr<Shared> s = weak.lock();
		if (s && s->widget == widget)
			Fl::paste(*widget, 1);
	});
}

void TerminalView::AddMenuItem(const char* label, BMessage* message)
{
	ToolkitLock lock;
	// Takes ownership of message: the caller must not delete it.
	shared_->items.push_back({label != nullptr ? label : "", std::shared_ptr<BMessage>(message)});
}

void TerminalView::GetTerminalSize(int32* columns, int32* rows) const
{
	ToolkitLock lock;
	Shared& s = *shared_;
	// Until the font can be measured, the size is given as 80 by 24.
	if (!s.Measure()) {
		*columns = 80;
		*rows = 24;
		return;
	}
	*columns = s.Columns();
	*rows = s.Rows();
}

// Direction 0 finds the last link, 1 the next and -1 the one before. Returns the line's index
// counted from the oldest line kept, or -1, with nothing moved, when there is no link that way.
int32 TerminalView::GoToLink(int32 direction)
{
	ToolkitLock lock;
	Shared& s = *shared_;
	const TerminalText& t = s.text;
	int64_t found = -1;
	if (direction == 0) {
		for (int64_t n = t.EndLine() - 1; n >= t.FirstLine() && found < 0; n--) {
			if (t.LineAt(n).HasLink())
				found = n;
		}
	} else {
		// Without a valid cursor the search starts just outside the text, so that the first step
		// lands on the first or the last line.
		int64_t from = s.line_cursor >= t.FirstLine() ? s.line_cursor
			: direction > 0 ? t.FirstLine() - 1 : t.EndLine();
		for (int64_t n = from + direction; n >= t.FirstLine() && n < t.EndLine(); n += direction) {
			if (t.LineAt(n).HasLink()) {
				found = n;
				break;
			}
		}
	}
	if (found < 0)
		return -1;
	s.line_cursor = found;
	// Into view, with a little room around it.
	if (s.Measure()) {
		int rows = s.Rows();
		if (found < s.top || found >= s.top + rows) {
			s.top = found - rows / 2;
			s.follow = false;
			s.ClampTop();
			s.follow = s.top >= s.LastTop();
		}
	}
	if (s.widget != nullptr)
		s.widget->redraw();
	return static_cast<int32>(found - t.FirstLine());
}

int32 TerminalView::CountLines() const
{
	ToolkitLock lock;
	// The cursor's line counts, so the result is at least 1.
	return static_cast<int32>(shared_->text.EndLine() - shared_->text.FirstLine());
}

std::string TerminalView::LineText(int32 index) const
{
	ToolkitLock lock;
	const TerminalText& t = shared_->text;
	int64_t n = t.FirstLine() + index;
	if (index < 0 || n >= t.EndLine())
		return std::string();
	return t.LineAt(n).text;
}

bool TerminalView::LineHasLink(int32 index) const
{
	ToolkitLock lock;
	const TerminalText& t = shared_->text;
	int64_t n = t.FirstLine() + index;
	return index >= 0 && n < t.EndLine() && t.LineAt(n).HasLink();
}

int32 TerminalView::LineCursor() const
{
	ToolkitLock lock;
	const Shared& s = *shared_;
	// A cursor whose line has been trimmed away counts as none.
	if (s.line_cursor < s.text.FirstLine())
		return -1;
	return static_cast<int32>(s.line_cursor - s.text.FirstLine());
}

int32 TerminalView::TopLine() const
{
	ToolkitLock lock;
	Shared& s = *shared_;
	if (s.Measure())
		s.ClampTop();
	return static_cast<int32>(s.top - s.text.FirstLine());
}

std::string TerminalView::Text() const
{
	ToolkitLock lock;
	const TerminalText& t = shared_->text;
	return t.TextOf(t.FirstLine(), 0, t.EndLine() - 1, INT32_MAX / 2);
}

void TerminalView::Send(const std::string& bytes)
{
	{
		ToolkitLock lock;
		Shared& s = *shared_;
		// Typing shows where the output goes on.
		s.follow = true;
		s.RedrawNow();
	}
	// Called after the block above has let go of its lock, so an override doesn't run under it.
	InputTyped(bytes.data(), bytes.size());
}

bool TerminalView::TakesCommandKey(char key, uint32 modifiers)
{
	if ((modifiers & (B_CONTROL_KEY | B_OPTION_KEY)) != 0)
		return false;
	char lower = static_cast<char>(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
	// Ctrl+Shift+C copies, as terminals have it.
	if (lower == 'c' && (modifiers & B_SHIFT_KEY) != 0)
		return true;
	if (!TakesInput())
		return false;
	if (lower == 'c')
		return true;
	if ((modifiers & B_SHIFT_KEY) != 0)
		return false;
	// These keys, with c above, must match kControls in KeyDown, which sends their control codes.
	return lower == 'd' || lower == 'u' || lower == 'w' || lower == '\\';
}

void TerminalView::KeyDown(const char* bytes, int32 num_bytes)
{
	if (bytes == nullptr || num_bytes <= 0)
		return;
	uint32 modifiers = toolkit_key_modifiers(this);
	unsigned char key = static_cast<unsigned char>(bytes[0]);
	bool command = (modifiers & B_COMMAND_KEY) != 0;
	bool shift = (modifiers & B_SHIFT_KEY) != 0;

	if (key == B_PAGE_UP || key == B_PAGE_DOWN) {
		ToolkitLock lock;
		Shared& s = *shared_;
		if (s.Measure()) {
			s.follow = false;
			// One row less than a page, so a line stays in sight: 23 lines with 24 rows.
			s.top += (key == B_PAGE_UP ? -1 : 1) * std::max(1, s.Rows() - 1);
			s.ClampTop();
			s.follow = s.top >= s.LastTop();
			if (s.widget != nullptr)
				s.widget->redraw();
		}
		return;
	}

	if (command && shift && (key == 'c' || key == 'C')) {
		Copy();
		return;
	}
	if (TakesInput()) {
		if (command) {
			char lower = static_cast<char>(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
			if (lower == 'c' && HasSelection()) {
				// The selection goes with the copy, so that the next Ctrl+C interrupts.
				Copy();
				ToolkitLock lock;
				shared_->anchor = shared_->head = Pos();
				shared_->RedrawNow();
				return;
			}
			static const struct {
				char key;
				char control;
			} kControls[] = {{'c', 0x03}, {'d', 0x04}, {'u', 0x15}, {'w', 0x17}, {'\\', 0x1c}};
			// Each code is the key's low five bits: c is 0x63 and gives 0x03. Other command keys
			// send nothing.
			for (const auto& c : kControls) {
				if (c.key == lower) {
					Send(std::string(1, c.control));
					return;
				}
			}
			return;
		}
		switch (key) {
			case B_ENTER: Send("\r"); return;
			case B_BACKSPACE: Send("\x7f"); return;
			case B_TAB: Send("\t"); return;
			case B_ESCAPE: Send("\x1b"); return;
			case B_UP_ARROW: Send("\x1b[A"); return;
			case B_DOWN_ARROW: Send("\x1b[B"); return;
			case B_RIGHT_ARROW: Send("\x1b[C"); return;
			case B_LEFT_ARROW: Send("\x1b[D"); return;
			case B_HOME: Send("\x1b[H"); return;
			case B_END: Send("\x1b[F"); return;
			case B_DELETE: Send("\x1b[3~"); return;
			case B_INSERT: Send("\x1b[2~"); return;
			case B_FUNCTION_KEY: return;
			default:
				break;
		}
		// Control characters without a case above are not sent.
		if (key < 0x20)
			return;
		// All the bytes go in one call, so a UTF-8 character is not split.
		Send(std::string(bytes, static_cast<size_t>(num_bytes)));
		return;
	}

	// Not taking input: the line cursor.
	if (command)
		return;
	int64 value = 0;
	bool follow_link = false;
	{
		ToolkitLock lock;
		Shared& s = *shared_;
		const TerminalText& t = s.text;
		int64_t cursor = s.line_cursor >= t.FirstLine() ? s.line_cursor : -1;
		int rows = s.Measure() ? s.Rows() : 24;
		switch (key) {
			case B_UP_ARROW:
				// Without a cursor, up starts at the last line and down at the first.
				cursor = cursor < 0 ? t.EndLine() - 1 : std::max(t.FirstLine(), cursor - 1);
				break;
			case B_DOWN_ARROW:
				cursor = cursor < 0 ? t.FirstLine() : std::min(t.EndLine() - 1, cursor + 1);
				break;
			case B_HOME:
				cursor = t.FirstLine();
				break;
			case B_END:
				cursor = t.EndLine() - 1;
				break;
			case B_ENTER:
				if (cursor >= 0 && t.LineAt(cursor).HasLink()) {
					// Copied under the lock, so that LinkInvoked can run after it without touching
					// the text.
					value = t.LineAt(cursor).link_value;
					follow_link = true;
				}
				break;
			case B_TAB:
				break;
			default:
				return;
		}
		if (key != B_TAB && key != B_ENTER) {
			s.line_cursor = cursor;
			if (cursor >= 0 && (cursor < s.top || cursor >= s.top + rows)) {
				s.top = cursor < s.top ? cursor : cursor - rows + 1;
				s.follow = false;
				s.ClampTop();
				s.follow = s.top >= s.LastTop();
			}
			if (s.widget != nullptr)
				s.widget->redraw();
		}
	}
	// GoToLink is called once the block's lock has ended, and takes its own.
	if (key == B_TAB)
		GoToLink(shift ? -1 : 1);
	if (follow_link)
		LinkInvoked(value);
}

void TerminalView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_COPY:
		// Output can't be removed, so cut only copies.
		case B_CUT:
			Copy();
			return;
		case B_SELECT_ALL:
			SelectAll();
			return;
		case B_PASTE:
			Paste();
			return;
		case kMsgLinkClicked: {
			int64 value = 0;
			if (message->FindInt64("value", &value) == B_OK)
				LinkInvoked(value);
			return;
		}
		case kMsgPasted: {
			const void* data = nullptr;
			ssize_t size = 0;
			// Input may have been turned off between the paste request and this message, so it is
			// checked again.
			if (TakesInput() && message->FindData("text", B_RAW_TYPE, &data, &size) == B_OK
				&& size > 0)
				Send(std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
			return;
		}
		default:
			BView::MessageReceived(message);
			return;
	}
}

void TerminalView::TellSize()
{
	int32 columns, rows;
	GetTerminalSize(&columns, &rows);
	// Tells the hook only about real changes: a resize that leaves the columns and rows as they
	// were is silent.
	if (columns == told_columns_ && rows == told_rows_)
		return;
	told_columns_ = columns;
	told_rows_ = rows;
	TerminalResized(columns, rows);
}

void TerminalView::FrameResized(float width, float height)
{
	BView::FrameResized(width, height);
	{
		ToolkitLock lock;
		if (shared_->widget != nullptr)
			shared_->widget->redraw();
	}
	TellSize();
}

void TerminalView::SetFont(const BFont* font, uint32 mask)
{
	BView::SetFont(font, mask);
	// Read back from the view, since mask may have let only part of font through.
	BFont own;
	GetFont(&own);
	{
		ToolkitLock lock;
		shared_->face = own.ToolkitFont();
		shared_->size = toolkit_font_px(own.Size());
		if (shared_->widget != nullptr)
			shared_->widget->redraw();
	}
	// Comes after the new face and size are stored, as the columns and rows are worked out from
	// them.
	TellSize();
}

bool TerminalView::FindLink(const std::string&, size_t*, size_t*, int64*)
{
	return false;
}

void TerminalView::LinkInvoked(int64)
{
}

void TerminalView::InputTyped(const char*, size_t)
{
}

void TerminalView::TerminalResized(int32, int32)
{
}
