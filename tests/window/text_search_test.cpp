// Finding and replacing text as the find bar does: directions, the three options, wrapping,
// and Replace All's one range.
#include <gtest/gtest.h>

#include <string>

#include <TextSearch.h>

namespace {

SearchOptions Opts(bool match_case, bool whole_word, bool wrap)
{
	SearchOptions o;
	o.match_case = match_case;
	o.whole_word = whole_word;
	o.wrap_around = wrap;
	return o;
}

}  // namespace

TEST(TextSearch, FindsInBothDirectionsWithTheOptions)
{
	struct Case {
		const char* name;
		std::string text;
		std::string pattern;
		size_t from;
		bool forward;
		SearchOptions options;
		bool found;
		size_t start;
		bool wrapped;
	} cases[] = {
		{"forward from the start", "a = 1\nb = a\n", "a", 0, true, Opts(false, false, true), true, 0, false},
		{"forward past the first", "a = 1\nb = a\n", "a", 1, true, Opts(false, false, true), true, 10, false},
		{"forward wraps", "a = 1\nb = a\n", "a", 11, true, Opts(false, false, true), true, 0, true},
		{"forward without wrap", "a = 1\nb = a\n", "a", 11, true, Opts(false, false, false), false, 0, false},
		{"backward from the end", "a = 1\nb = a\n", "a", 12, false, Opts(false, false, true), true, 10, false},
		{"backward skips a match that ends after from", "xab ab", "ab", 5, false, Opts(false, false, true), true, 1, false},
		{"backward wraps to the last", "a = 1\nb = a\n", "a", 0, false, Opts(false, false, true), true, 10, true},
		{"backward without wrap", "a = 1\nb = a\n", "a", 0, false, Opts(false, false, false), false, 0, false},
		{"case folds by default", "Print print", "PRINT", 0, true, Opts(false, false, true), true, 0, false},
		{"match case", "Print print", "print", 0, true, Opts(true, false, true), true, 6, false},
		{"match case backward", "print Print", "print", 11, false, Opts(true, false, true), true, 0, false},
		{"match case, none", "Print", "print", 0, true, Opts(true, false, true), false, 0, false},
		{"whole word skips longer names", "xs x_1 x x2", "x", 0, true, Opts(false, true, true), true, 7, false},
		{"whole word backward", "x xs x_1", "x", 8, false, Opts(false, true, true), true, 0, false},
		{"whole word next to punctuation", "f(x)", "x", 0, true, Opts(false, true, true), true, 2, false},
		{"non-ASCII letters are part of a word", "\xC3\xA9x x", "x", 0, true, Opts(false, true, true), true, 4, false},
		{"UTF-8 pattern", "\xCE\xB1\xCE\xB2 \xCE\xB2", "\xCE\xB2", 3, true, Opts(false, false, true), true, 5, false},
		{"a match may start where the last one ended", "aaaa", "aa", 2, true, Opts(false, false, true), true, 2, false},
		{"wrap finds a match that covers from", "abc", "abc", 1, true, Opts(false, false, true), true, 0, true},
		{"pattern longer than the text", "ab", "abc", 0, true, Opts(false, false, true), false, 0, false},
		{"empty pattern", "ab", "", 0, true, Opts(false, false, true), false, 0, false},
		{"from beyond the end is the end", "ab", "b", 99, false, Opts(false, false, true), true, 1, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		SearchMatch match;
		bool found = FindText(c.text.data(), c.text.size(), c.pattern, c.from, c.forward,
			c.options, &match);
		ASSERT_EQ(found, c.found);
		if (!found)
			continue;
		EXPECT_EQ(match.start, c.start);
		EXPECT_EQ(match.end, c.start + c.pattern.size());
		EXPECT_EQ(match.wrapped, c.wrapped);
	}
}

TEST(TextSearch, IsMatchFollowsTheOptions)
{
	std::string text = "Name names";
	EXPECT_TRUE(IsMatch(text.data(), text.size(), "name", 0, 4, Opts(false, false, true)));
	EXPECT_FALSE(IsMatch(text.data(), text.size(), "name", 0, 4, Opts(true, false, true)));
	EXPECT_TRUE(IsMatch(text.data(), text.size(), "name", 0, 4, Opts(false, true, true)));
	EXPECT_FALSE(IsMatch(text.data(), text.size(), "name", 5, 9, Opts(false, true, true)));
	EXPECT_FALSE(IsMatch(text.data(), text.size(), "name", 0, 3, Opts(false, false, true)));
	EXPECT_FALSE(IsMatch(text.data(), text.size(), "", 0, 0, Opts(false, false, true)));
}

TEST(TextSearch, ReplaceAllGivesOneRangeAndTheCount)
{
	struct Case {
		const char* name;
		std::string text;
		std::string pattern;
		std::string replacement;
		SearchOptions options;
		size_t count;
		std::string result;  // the whole text after the range is put in place
	} cases[] = {
		{"every match", "x = x + 1\nprint(x)", "x", "value", Opts(false, false, true), 3,
			"value = value + 1\nprint(value)"},
		{"whole words only", "x xs x_1 x", "x", "y", Opts(false, true, true), 2, "y xs x_1 y"},
		{"match case", "A a A", "a", "b", Opts(true, false, true), 1, "A b A"},
		{"folded case", "A a A", "a", "b", Opts(false, false, true), 3, "b b b"},
		{"no overlaps", "aaaaa", "aa", "b", Opts(false, false, true), 2, "bba"},
		{"the replacement holds the pattern", "ab", "a", "aa", Opts(false, false, true), 1, "aab"},
		{"to nothing", "a,b,c", ",", "", Opts(false, false, true), 2, "abc"},
		{"none", "abc", "x", "y", Opts(false, false, true), 0, "abc"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string replaced = "untouched";
		size_t first = 99, last = 99;
		size_t count = ReplaceAllText(c.text.data(), c.text.size(), c.pattern, c.replacement,
			c.options, &replaced, &first, &last);
		ASSERT_EQ(count, c.count);
		std::string result = c.text;
		if (count > 0) {
			ASSERT_LE(first, last);
			result.replace(first, last - first, replaced);
		} else {
			EXPECT_EQ(replaced, "untouched");
		}
		EXPECT_EQ(result, c.result);
	}
}
