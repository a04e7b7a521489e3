// TextDisplay: working out the colouring state each line starts in, from the top of the
// text down: on the way to what is drawn when that is near the lines known, and
// otherwise in slices on the main thread, between its events and draws.
#include "TextDisplayPrivate.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include <poll.h>

#include <FL/Fl.H>
#include <FL/x.H>

#include "ToolkitPrivate.h"

using namespace text_display;

namespace {

double Now()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whether the X server has sent something the main loop has not read (a key, say).
bool InputWaiting()
{
	if (fl_display == nullptr)
		return false;
	if (XQLength(fl_display) > 0)
		return true;
	pollfd fd = {ConnectionNumber(fl_display), POLLIN, 0};
	return poll(&fd, 1, 0) > 0;
}

}  // namespace

// What LineStates::Work styles with: the lines from their kept states, within a budget
// of bytes (on the way to what is drawn) or of time (a slice).
struct TextDisplay::StateWork {
	explicit StateWork(TextDisplay* d) : display(d) {}

	TextDisplay* display;
	int bytes_left = INT_MAX;
	double deadline = 0;  // a slice's end; 0 when the budget is in bytes
	int lines = 0;        // styled so far
	double next_poll = 0;  // when a slice next looks for input
	bool waiting_for_quiet = false;  // a long line waits for the text to be left alone
	// Where the line after the last one styled starts, and the state it starts in, so
	// walking down needs no search.
	int next_line = -1;
	int next_start = 0;
	int kept_line = -1;
	uint32_t kept_state = 0;
	int last_changed = -1;

	bool Afford(int32_t line)
	{
		int length = display->lines_.LengthOf(line);
		if (deadline == 0) {
			if (length > bytes_left)
				return false;
			bytes_left -= length;
			return true;
		}
		if (length > kLongLine) {
			// Alone in its slice, and not while the user is typing.
			if (lines > 0)
				return false;
			if (Now() - display->last_edit_ < kLongLineQuiet) {
				waiting_for_quiet = true;
				return false;
			}
		} else if (lines > 0 && lines % 32 == 0) {
			// A thread that waits for the lock (a key's edit) goes first, and so does
			// what the X server sent (the key itself), looked for every 0.2 ms.
			double now = Now();
			if (now >= deadline || toolkit_lock_wanted())
				return false;
			if (now >= next_poll) {
				if (InputWaiting())
					return false;
				next_poll = now + kSlicePoll;
			}
		}
		lines++;
		return true;
	}
	uint32_t StateAfter(int32_t line)
	{
		const TextLines& lines = display->lines_;
		int start = line == next_line ? next_start : lines.Start(line);
		int length = lines.LengthOf(line);
		int end = line + 1 < lines.Count() ? start + length - 1 : start + length;
		next_line = line + 1;
		next_start = start + length;
		uint32_t state = line == kept_line ? kept_state : lines.State(line);
		const char* text = display->buffer_->Piece(start, end, &display->scratch_);
		return display->styler_->NextState(text, end - start, state);
	}
	uint32_t Kept(int32_t line)
	{
		kept_line = line;
		kept_state = display->lines_.State(line);
		return kept_state;
	}
	void Keep(int32_t line, uint32_t state)
	{
		last_changed = std::max(last_changed, static_cast<int>(line));
		kept_line = line;
		kept_state = state;
		display->lines_.SetState(line, state);
	}
};

bool TextDisplay::EnsureStates(int line, int* changed, int far_bytes)
{
	if (styler_ == nullptr)
		return true;
	int first = states_.FirstUnsure();
	if (line < first)
		return true;
	line = std::min(line, lines_.Count() - 1);
	// Far below the lines known the slices get there: a draw does not wait for them.
	bool far = lines_.Start(line) - lines_.Start(first - 1) > kNearBytes;
	if (far && far_bytes <= 0)
		return false;
	StateWork work(this);
	work.bytes_left = far ? far_bytes : kNearBytes;
	bool known = states_.Work(line, lines_.Count(), work);
	if (changed != nullptr)
		*changed = work.last_changed;
	return known;
}

int TextDisplay::ShownLast() const
{
	return std::min(top_line_ + VisibleRows(), lines_.Count() - 1);
}

void TextDisplay::ShowKnownStates()
{
	if (plain_line_ >= 0 && states_.Sure(plain_line_)) {
		MarkLines(plain_line_, INT_MAX);
		plain_line_ = -1;
	}
	if (brackets_plain_line_ >= 0 && states_.Sure(brackets_plain_line_)) {
		brackets_plain_line_ = -1;
		brackets_dirty_ = true;
		AskPrepare();
	}
}

bool TextDisplay::StateOf(int line, uint32_t* state)
{
	if (!states_.Sure(line))
		return false;
	*state = lines_.State(line);
	return true;
}

// The line's start, or for a point far into a very long line a way before it, from a
// guess (state 0) there, so that a key in a line of millions of bytes does not lex all
// of it.
bool TextDisplay::LexBase(int line, int pos, int* base, uint32_t* state)
{
	int start = lines_.Start(line);
	if (pos - start <= kLongLine) {
		*base = start;
		return StateOf(line, state);
	}
	*state = 0;
	int b = pos - kGuessBytes;
	while (b > start && (static_cast<unsigned char>(buffer_->Byte(b)) & 0xc0) == 0x80)
		b--;
	*base = b;
	return true;
}

double TextDisplay::WorkStates()
{
	if (styler_ == nullptr || states_.AllSure() || states_held_)
		return -1;
	// A draw that waits (a key's, say) goes first, as the main loop draws right after
	// its timeouts; and so do a thread that waits for the lock and input not read yet.
	if ((damage() != 0 || toolkit_lock_wanted() || InputWaiting()) && deferred_slices_ < kDeferLimit) {
		deferred_slices_++;
		return kSliceGap;
	}
	deferred_slices_ = 0;
	StateWork work(this);
	work.deadline = Now() + kSliceSeconds;
	states_.Work(lines_.Count() - 1, lines_.Count(), work);
	ShowKnownStates();
	if (states_.AllSure())
		return -1;
	if (work.waiting_for_quiet)
		return std::max(kSliceGap, last_edit_ + kLongLineQuiet - Now());
	return kSliceGap;
}

void TextDisplay::StatesTick(void* data)
{
	StatesTimer* timer = static_cast<StatesTimer*>(data);
	TextDisplay* display = timer->display;
	double next = display != nullptr ? display->WorkStates() : -1;
	if (next >= 0) {
		// From now, not from when this one was due (as repeat_timeout counts): the gap
		// is what lets the window's thread in.
		Fl::add_timeout(next, StatesTick, timer);
		return;
	}
	if (display != nullptr)
		display->states_timer_ = nullptr;
	delete timer;
}

// From the main thread (the toolkit's timeouts are its own).
void TextDisplay::ArmStates()
{
	if (states_timer_ != nullptr || styler_ == nullptr || states_.AllSure() || states_held_)
		return;
	states_timer_ = new StatesTimer{this};
	Fl::add_timeout(kSliceGap, StatesTick, states_timer_);
}

void TextDisplay::HoldStates(bool hold)
{
	states_held_ = hold;
	if (!hold)
		redraw();  // the draw sets the slices going
}

void TextDisplay::TextEdited()
{
	last_edit_ = Now();
}
