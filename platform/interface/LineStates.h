// Which lines of a styled text start in a state that is sure: the view's bookkeeping of
// the styler states kept in its line index (TextLines).
//
// A line is "unsure" when its kept state may differ from what styling the line above
// from that line's kept state gives. Every other line's kept state follows from the one
// above it, so every line above the first unsure one starts in its exact state, and a
// line below it is exact only once the work has gone past it.
//
// The work goes down from the first unsure line: it styles the line above, keeps the
// state that comes out, and the line is sure. When that state is the one kept before,
// the lines below are as they were and the work jumps to the next unsure line; when it
// differs, the line below becomes unsure in turn. So an edit that changes no state
// costs a line or two, and one that does is followed only until the states settle.
//
// A new text makes every line but the first unsure (the first always starts in state
// 0); an edit makes unsure the lines it put in and the first line after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

class LineStates {
public:
	static const int32_t kNone = std::numeric_limits<int32_t>::max();

	// Every line of a text of `count` lines is unsure but the first.
	void Reset(int32_t count);
	// Every line is sure (nothing to work out).
	void Clear() { unsure_.clear(); }
	// Lines [first, first + removed) became `added` lines; the text has `count` lines now.
	void Replace(int32_t first, int32_t removed, int32_t added, int32_t count);

	// The first unsure line, kNone when every line is sure.
	int32_t FirstUnsure() const { return unsure_.empty() ? kNone : unsure_.front().first; }
	bool Sure(int32_t line) const { return line < FirstUnsure(); }
	bool AllSure() const { return unsure_.empty(); }
	// How many stretches of unsure lines there are (for tests).
	size_t Stretches() const { return unsure_.size(); }

	// Works down from the first unsure line while it is at most `until`, and while
	// `source.Afford(line_above)` allows styling the line above it. `source` gives
	//   uint32_t StateAfter(int32_t line): styles the line from its kept state (which is
	//     sure) and returns the state the next line starts in;
	//   uint32_t Kept(int32_t line) and void Keep(int32_t line, uint32_t state): the
	//     kept states;
	//   bool Afford(int32_t line): whether styling the line fits what is left to spend.
	// Returns whether line `until` is sure.
	template <class Source>
	bool Work(int32_t until, int32_t count, Source& source);

private:
	// Line `line`, the first unsure one, is sure now; `changed`: its kept state changed.
	void Settled(int32_t line, bool changed, int32_t count);
	void Add(int32_t first, int32_t end);

	// Unsure lines as [first, end) stretches, in order, apart and not touching.
	std::vector<std::pair<int32_t, int32_t>> unsure_;
};

template <class Source>
bool LineStates::Work(int32_t until, int32_t count, Source& source)
{
	for (;;) {
		int32_t line = FirstUnsure();
		if (line > until || line >= count)
			return until < line;
		if (!source.Afford(line - 1))
			return false;
		uint32_t state = source.StateAfter(line - 1);
		bool changed = state != source.Kept(line);
		if (changed)
			source.Keep(line, state);
		Settled(line, changed, count);
	}
}
