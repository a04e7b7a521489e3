// LineStates, which of the line index's styler states are sure, against a lex of the
// whole text from its first line: random edits, big and small, with the work done in
// random pieces between them; and what an edit costs to settle.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "LineStates.h"
#include "TextLines.h"

namespace {

// '{' and '}' open and close levels, up to 3 deep: the state a line ends in.
uint32_t Lex(const std::string& line, uint32_t state)
{
	for (char c : line) {
		if (c == '{' && state < 3)
			state++;
		else if (c == '}' && state > 0)
			state--;
	}
	return state;
}

struct Text {
	std::vector<std::string> lines{""};
	TextLines index;
	LineStates states;
	int styled = 0;  // lines lexed by the work

	int32_t Count() const { return static_cast<int32_t>(lines.size()); }

	// What the view does with a new text.
	void Assign(const std::vector<std::string>& text)
	{
		lines = text;
		std::vector<TextLines::Line> entries;
		for (size_t i = 0; i < lines.size(); i++)
			entries.push_back({static_cast<int32_t>(lines[i].size() + (i + 1 < lines.size())), 0});
		index.Replace(0, index.Count(), entries);
		states.Reset(Count());
	}
	// What the view does with an edit: lines [first, first + removed) become `added`,
	// the first of which keeps its kept state.
	void Edit(int32_t first, int32_t removed, const std::vector<std::string>& added)
	{
		lines.erase(lines.begin() + first, lines.begin() + first + removed);
		lines.insert(lines.begin() + first, added.begin(), added.end());
		std::vector<TextLines::Line> entries;
		for (size_t i = 0; i < added.size(); i++)
			entries.push_back({static_cast<int32_t>(added[i].size() + 1), 0});
		entries[0].state = index.State(first);
		index.Replace(first, removed, entries);
		states.Replace(first, removed, static_cast<int32_t>(added.size()), Count());
	}

	// LineStates::Work's source, `budget` lines at most.
	struct Source {
		Text* text;
		int budget;
		bool Afford(int32_t) { return budget-- > 0; }
		uint32_t StateAfter(int32_t line)
		{
			text->styled++;
			return Lex(text->lines[static_cast<size_t>(line)], text->index.State(line));
		}
		uint32_t Kept(int32_t line) { return text->index.State(line); }
		void Keep(int32_t line, uint32_t state) { text->index.SetState(line, state); }
	};
	bool Work(int32_t until, int budget)
	{
		Source source{this, budget};
		return states.Work(until, Count(), source);
	}

	// The lines whose kept state is not what a lex from the top gives, among those
	// LineStates calls sure; and those whose kept state does not follow from the line
	// above where LineStates says it does (-1 when all do).
	int FirstWrongSure() const
	{
		uint32_t state = 0;
		for (int32_t line = 0; line < Count(); line++) {
			if (!states.Sure(line))
				return -1;
			if (index.State(line) != state)
				return line;
			state = Lex(lines[static_cast<size_t>(line)], state);
		}
		return -1;
	}
};

std::string RandomLine(std::mt19937& random)
{
	static const char* pieces[] = {"a", "b c", "{", "}", "{{", "}}", "x{y}z", ""};
	std::string line;
	int n = static_cast<int>(random() % 4);
	for (int i = 0; i < n; i++)
		line += pieces[random() % 8];
	return line;
}

}  // namespace

TEST(LineStates, SureStatesAreAlwaysThoseOfALexFromTheTop)
{
	std::mt19937 random(7);
	Text text;
	std::vector<std::string> start;
	for (int i = 0; i < 3000; i++)
		start.push_back(RandomLine(random));
	text.Assign(start);
	for (int step = 0; step < 4000; step++) {
		int32_t count = text.Count();
		int kind = static_cast<int>(random() % 20);
		if (kind == 0) {
			std::vector<std::string> fresh;
			for (int i = 0, n = 1 + static_cast<int>(random() % 2000); i < n; i++)
				fresh.push_back(RandomLine(random));
			text.Assign(fresh);
		} else if (kind < 14) {
			int32_t first = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
			int32_t removed = 1 + static_cast<int32_t>(random() % (kind == 1 ? 500 : 3));
			removed = std::min(removed, count - first);
			std::vector<std::string> added;
			for (int i = 0, n = 1 + static_cast<int>(random() % (kind == 2 ? 400 : 3)); i < n; i++)
				added.push_back(RandomLine(random));
			text.Edit(first, removed, added);
		} else {
			int32_t until = static_cast<int32_t>(random() % static_cast<uint32_t>(text.Count()));
			text.Work(until, static_cast<int>(random() % 3000));
		}
		ASSERT_EQ(text.FirstWrongSure(), -1) << "step " << step;
		if (text.states.FirstUnsure() != LineStates::kNone) {
			ASSERT_LT(text.states.FirstUnsure(), text.Count()) << "step " << step;
		}
	}
	ASSERT_TRUE(text.Work(text.Count() - 1, 1 << 30));
	EXPECT_TRUE(text.states.AllSure());
	uint32_t state = 0;
	for (int32_t line = 0; line < text.Count(); line++) {
		ASSERT_EQ(text.index.State(line), state) << "line " << line;
		state = Lex(text.lines[static_cast<size_t>(line)], state);
	}
}

TEST(LineStates, AnEditIsFollowedOnlyUntilTheStatesSettle)
{
	struct Case {
		const char* what;
		int32_t first, removed;
		std::vector<std::string> added;
		int styled;  // lines the work lexes to settle
	} cases[] = {
		{"a letter typed", 500, 1, {"line 500x"}, 1},
		{"a line split", 500, 1, {"line", " 500"}, 2},
		{"lines joined", 500, 2, {"line 500line 501"}, 1},
		{"a level opened and closed at once", 500, 1, {"{}"}, 1},
		// Opening a level changes every state down to where it closes, and one more.
		{"a level opened", 500, 1, {"{"}, 1000 - 500 + 1},
		{"the level closed early", 700, 1, {"}"}, 1000 - 700 + 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Text text;
		std::vector<std::string> lines;
		for (int i = 0; i < 5000; i++)
			lines.push_back("line " + std::to_string(i));
		lines[600] = "{";
		lines[1000] = "}}";
		text.Assign(lines);
		ASSERT_TRUE(text.Work(text.Count() - 1, 1 << 30));
		ASSERT_EQ(text.styled, 4999);
		text.styled = 0;
		text.Edit(c.first, c.removed, c.added);
		EXPECT_TRUE(text.Work(text.Count() - 1, 1 << 30));
		EXPECT_EQ(text.styled, c.styled);
		EXPECT_EQ(text.FirstWrongSure(), -1);
		EXPECT_TRUE(text.states.AllSure());
	}

	// Edits far apart each settle on their own: the work between them is skipped.
	Text text;
	text.Assign(std::vector<std::string>(20000, "x"));
	ASSERT_TRUE(text.Work(text.Count() - 1, 1 << 30));
	text.styled = 0;
	for (int32_t line : {100, 5000, 15000})
		text.Edit(line, 1, {"y", "z"});
	EXPECT_EQ(text.states.Stretches(), 3u);
	EXPECT_TRUE(text.Work(text.Count() - 1, 1 << 30));
	EXPECT_EQ(text.styled, 6);
	// A line far down is sure only once the work has gone past every edit above it.
	text.Edit(10, 1, {"{"});
	text.Edit(10000, 1, {"}"});
	EXPECT_FALSE(text.Work(12000, 100));
	EXPECT_FALSE(text.states.Sure(12000));
	EXPECT_TRUE(text.Work(12000, 1 << 30));
	EXPECT_EQ(text.FirstWrongSure(), -1);
}
