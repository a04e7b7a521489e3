#include "LineStates.h"

#include <algorithm>

void LineStates::Reset(int32_t count)
{
	unsure_.clear();
	if (count > 1)
		unsure_.push_back({1, count});
}

void LineStates::Replace(int32_t first, int32_t removed, int32_t added, int32_t count)
{
	// What was unsure stays so: above the edit as it was, below it moved with its lines.
	// The lines that went take their marks with them.
	int32_t old_end = first + removed;
	int32_t shift = added - removed;
	std::vector<std::pair<int32_t, int32_t>> moved;
	moved.reserve(unsure_.size() + 1);
	for (const auto& stretch : unsure_) {
		int32_t a = stretch.first, b = std::min(stretch.second, first + 1);
		if (a < b)
			moved.push_back({a, b});
		a = std::max(stretch.first, old_end);
		b = stretch.second;
		if (a < b)
			moved.push_back({a + shift, b + shift});
	}
	unsure_.swap(moved);
	// The new lines after the edit's first one, and the old line after them: the
	// edit's first line starts where it did, but what comes out of it may differ.
	Add(first + 1, std::min(first + added + 1, count));
}

void LineStates::Settled(int32_t line, bool changed, int32_t count)
{
	// `line` is the first unsure line, at the front of the first stretch; while the
	// stretch goes on, the line below is unsure already.
	auto& front = unsure_.front();
	front.first = line + 1;
	if (front.first < front.second)
		return;
	unsure_.erase(unsure_.begin());
	if (changed && line + 1 < count)
		Add(line + 1, line + 2);
}

void LineStates::Add(int32_t first, int32_t end)
{
	if (first < 1)
		first = 1;
	if (first >= end)
		return;
	// The first stretch that ends at or after `first` (touching counts), and the first
	// that starts past `end`: those in between join the new one.
	auto from = std::lower_bound(unsure_.begin(), unsure_.end(), first,
		[](const std::pair<int32_t, int32_t>& s, int32_t value) { return s.second < value; });
	auto to = from;
	while (to != unsure_.end() && to->first <= end) {
		first = std::min(first, to->first);
		end = std::max(end, to->second);
		++to;
	}
	from = unsure_.erase(from, to);
	unsure_.insert(from, {first, end});
}
