// TextLines, BTextView's line index, against a plain list of line lengths: random
// replacements of runs of lines, big and small, across and within its blocks; lines
// longer than a block's reach; blocks with more states than they name.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TextLines.h"

namespace {

struct Model {
	std::vector<TextLines::Line> lines{{0, 0}};

	int32_t Start(size_t line) const
	{
		int32_t start = 0;
		for (size_t i = 0; i < line; i++)
			start += lines[i].length;
		return start;
	}
};

void ExpectSame(const TextLines& index, const Model& model, const std::string& step)
{
	ASSERT_EQ(index.Count(), static_cast<int32_t>(model.lines.size())) << step;
	int32_t start = 0;
	for (size_t l = 0; l < model.lines.size(); l++) {
		ASSERT_EQ(index.Start(static_cast<int32_t>(l)), start) << step << " line " << l;
		ASSERT_EQ(index.LengthOf(static_cast<int32_t>(l)), model.lines[l].length) << step << " line " << l;
		ASSERT_EQ(index.State(static_cast<int32_t>(l)), model.lines[l].state) << step << " line " << l;
		if (model.lines[l].length > 0) {
			ASSERT_EQ(index.LineAt(start), static_cast<int32_t>(l)) << step;
			ASSERT_EQ(index.LineAt(start + model.lines[l].length - 1), static_cast<int32_t>(l)) << step;
		}
		start += model.lines[l].length;
	}
	ASSERT_EQ(index.Length(), start) << step;
	ASSERT_EQ(index.LineAt(start), static_cast<int32_t>(model.lines.size()) - 1) << step;
}

}  // namespace

TEST(TextLines, ReplacementsKeepEveryLineAndItsState)
{
	std::mt19937 random(7);
	TextLines index;
	Model model;
	ExpectSame(index, model, "empty");
	for (int step = 0; step < 400; step++) {
		int32_t count = static_cast<int32_t>(model.lines.size());
		int32_t first = static_cast<int32_t>(random() % count);
		// Mostly short runs; now and then thousands of lines, or all of them.
		int32_t removed = random() % 10 == 0 ? static_cast<int32_t>(random() % (count - first + 1))
			: std::min<int32_t>(static_cast<int32_t>(random() % 3), count - first);
		int32_t added = random() % 8 == 0 ? static_cast<int32_t>(random() % 3000)
			: static_cast<int32_t>(random() % 4);
		if (removed == count - first && added == 0)
			added = 1;  // the text always has a line
		if (removed == 0 && added == 0)
			added = 1;
		// Now and then lines longer than a block reaches, and more states than a block
		// names.
		std::vector<TextLines::Line> lines;
		bool long_lines = random() % 6 == 0, many_states = random() % 6 == 0;
		for (int32_t i = 0; i < added; i++) {
			int32_t length = static_cast<int32_t>(1 + random() % (long_lines && random() % 4 == 0 ? 70000 : 80));
			uint32_t state = many_states ? static_cast<uint32_t>(random() % 1000) * 7919u : random() % 4;
			lines.push_back({length, state});
		}
		index.Replace(first, removed, lines);
		model.lines.erase(model.lines.begin() + first, model.lines.begin() + first + removed);
		model.lines.insert(model.lines.begin() + first, lines.begin(), lines.end());
		for (int k = random() % 5 == 0 ? 300 : 0; k > 0 && !model.lines.empty(); k--) {
			size_t l = random() % model.lines.size();
			uint32_t state = k % 2 ? 9 : static_cast<uint32_t>(random());
			model.lines[l].state = state;
			index.SetState(static_cast<int32_t>(l), state);
		}
		ExpectSame(index, model, "step " + std::to_string(step));
	}
}

TEST(TextLines, BuildFindsTheLineFeedsInEveryPiece)
{
	const std::string text = "ab\ncd\n\nlast";
	for (size_t cut = 0; cut <= text.size(); cut++) {
		TextLines index;
		index.Build(static_cast<int32_t>(text.size()), [&](auto f) {
			if (cut > 0)
				f(0, text.data(), static_cast<int32_t>(cut));
			if (cut < text.size())
				f(static_cast<int32_t>(cut), text.data() + cut, static_cast<int32_t>(text.size() - cut));
		});
		ASSERT_EQ(index.Count(), 4) << cut;
		EXPECT_EQ(index.Start(1), 3) << cut;
		EXPECT_EQ(index.Start(2), 6) << cut;
		EXPECT_EQ(index.Start(3), 7) << cut;
		EXPECT_EQ(index.End(3), 11) << cut;
		EXPECT_EQ(index.End(0), 2) << cut;
	}
}
