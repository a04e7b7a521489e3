// The editor's styler: rejected indentation is marked whether or not colouring is on,
// and equal line states come back as the same state, so restyling stops.
#include <ScriptStyler.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Styled {
	std::vector<std::vector<text_style_span>> spans;
	std::vector<uint32> states;  // the state each line starts in
};

Styled Style(ScriptStyler& styler, const std::string& text)
{
	Styled out;
	uint32 state = 0;
	size_t start = 0;
	while (true) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		out.states.push_back(state);
		out.spans.emplace_back();
		state = styler.StyleLine(text.data() + start, static_cast<int32>(end - start), state,
			&out.spans.back());
		if (end == text.size())
			return out;
		start = end + 1;
	}
}

bool Marked(const std::vector<text_style_span>& spans, int32 blanks)
{
	return !spans.empty() && spans[0].style == ScriptStyler::kMixedIndentStyle
		&& spans[0].start == 0 && spans[0].end == blanks;
}

}  // namespace

TEST(ScriptStyler, MarksTheBlanksPythonRejectsColouredOrNot)
{
	const std::string text = "if x:\n\ty = 'a'\n        z = 1\n\tw = 2  # c\n";
	for (bool colour : {true, false}) {
		SCOPED_TRACE(colour ? "colour" : "plain");
		ScriptStyler styler(colour);
		Styled s = Style(styler, text);
		EXPECT_FALSE(Marked(s.spans[1], 1));
		EXPECT_TRUE(Marked(s.spans[2], 8));
		EXPECT_FALSE(Marked(s.spans[3], 1));
		// Colour: the keyword, the string and the comment; plain: the mark alone.
		size_t spans = s.spans[0].size() + s.spans[1].size() + s.spans[2].size() + s.spans[3].size();
		if (colour)
			EXPECT_GT(spans, 4u);
		else
			EXPECT_EQ(spans, 1u);
		// After the mark, the spans are in order and apart.
		for (const auto& line : s.spans) {
			for (size_t i = 1; i < line.size(); i++)
				EXPECT_GE(line[i].start, line[i - 1].end);
		}
	}
}

TEST(ScriptStyler, EqualStatesAreTheSameState)
{
	ScriptStyler styler(true);
	Styled a = Style(styler, "if x:\n\tpass\ny = 1\nz = 2\n");
	// The line after the block starts inside it (its dedent is its own); the one after
	// that starts where the text starts.
	EXPECT_NE(a.states[2], 0u);
	EXPECT_EQ(a.states[3], 0u);
	// The same text again gives the same states, and a string's lines carry its state.
	Styled b = Style(styler, "if x:\n\tpass\ny = 1\nz = 2\n");
	EXPECT_EQ(a.states, b.states);
	Styled c = Style(styler, "s = '''\nif x:\n\tpass'''\n");
	std::vector<python_colour::Span> ignored;
	python_colour::State open = python_colour::LexLine("s = '''", 7, python_colour::kNormal,
		&ignored);
	EXPECT_NE(open, python_colour::kNormal);
	EXPECT_EQ(styler.LexState(c.states[1]), open);
	EXPECT_EQ(styler.LexState(c.states[2]), python_colour::LexLine("if x:", 5, open, &ignored));
	EXPECT_EQ(styler.LexState(12345), python_colour::kNormal) << "a state it never gave";
}
