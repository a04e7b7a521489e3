#include "StatusStrip.h"

#include <algorithm>
#include <numeric>

std::vector<StripSpan> LayOutStrip(float width, float gap, const std::vector<StripField>& fields)
{
	size_t n = fields.size();
	std::vector<float> widths(n);
	std::vector<bool> shown(n, true);
	for (size_t i = 0; i < n; i++)
		widths[i] = std::max(0.0f, std::max(fields[i].natural, fields[i].least));
	auto total = [&] {
		float sum = 0;
		int count = 0;
		for (size_t i = 0; i < n; i++) {
			if (shown[i]) {
				sum += widths[i];
				count++;
			}
		}
		return sum + gap * std::max(0, count - 1);
	};
	// Fields by rank, lowest first (and from the right among equals).
	std::vector<size_t> order(n);
	std::iota(order.begin(), order.end(), 0);
	std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
		return fields[a].rank != fields[b].rank ? fields[a].rank < fields[b].rank : a > b;
	});
	// In rank order each gives way down to its least width and then goes, before the
	// next one gives way; the field that ranks highest stays, at its least.
	for (size_t k = 0; k < order.size(); k++) {
		size_t i = order[k];
		float over = total() - width;
		if (over <= 0)
			break;
		float least = std::max(0.0f, std::min(fields[i].least, widths[i]));
		widths[i] = std::max(least, widths[i] - over);
		if (total() > width && k + 1 < order.size())
			shown[i] = false;
	}
	// What is left goes to the field that fills.
	float spare = width - total();
	for (size_t i = 0; i < n && spare > 0; i++) {
		if (fields[i].fills && shown[i]) {
			widths[i] += spare;
			break;
		}
	}
	std::vector<StripSpan> spans(n);
	float x = 0;
	for (size_t i = 0; i < n; i++) {
		if (!shown[i]) {
			spans[i] = StripSpan{x, 0};
			continue;
		}
		spans[i] = StripSpan{x, widths[i]};
		x += widths[i] + gap;
	}
	return spans;
}
