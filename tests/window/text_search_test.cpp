// Finding and replacing text as the find bar does: directions, the three options, wrapping,
// and Replace All's one range.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <TextSearch.h>

namespace {

// Leaves regex as SearchOptions sets it by default, and the tests that pass these options count on
// that being plain text. Regex() below starts from the same three options and turns regex on.
SearchOptions Opts(bool match_case, bool whole_word, bool wrap)
{
	SearchOptions o;
	o.match_case = match_case;
	o.whole_word = whole_word;
	o.wrap_around = wrap;
	return o;
}

}  // namespace

// Each row is one call of FindText. Offsets are bytes, not characters: in "\xC3\xA9x x" the
// accented letter takes two bytes, so the x that stands alone is at 4.
TEST(TextSearch, FindsInBothDirectionsWithTheOptions)
{
	struct Case {
		const char* name;
		std::string text;
		std::string pattern;
		// Going forward, a match has to start at or after this offset; going backward, it has to
		// end at or before it. So in "xab ab" from 5 backward, the match at 4 to 6 is passed over
		// and the one at 1 is found.
		size_t from;
		bool forward;
		SearchOptions options;
		bool found;
		size_t start;
		// True when the match was reached only by going round an end of the text. After wrapping,
		// the match may cover `from` itself: "abc" from 1 is found at 0.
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
		// An ASSERT ends the whole test at the first row with the wrong answer, and the trace
		// above names that row. On a miss the other fields of the match are not compared, so their
		// expected values in the table are mere fillers.
		ASSERT_EQ(found, c.found);
		if (!found)
			continue;
		EXPECT_EQ(match.start, c.start);
		// The table needs no end column, because a plain match is as many bytes long as its
		// pattern, with case folded or not.
		EXPECT_EQ(match.end, c.start + c.pattern.size());
		EXPECT_EQ(match.wrapped, c.wrapped);
	}
}

// Against a plain search of every place: texts long and short (the search looks at 16
// places at a time), of letters in both cases and bytes that only differ from letters in
// the case bit, patterns from one byte up, from every place, both ways, case ignored or
// not.
TEST(TextSearch, FindsWhatAPlainSearchOfEveryPlaceFinds)
{
	// The seed is fixed and the numbers are cut down with %, not with a library distribution, so
	// each run gets the same texts and a failure can be repeated.
	std::mt19937 random(11);
	// Patterns are drawn from the first four characters only, so the order matters here. The rest
	// just fill the text with near misses: \xC1 and \xE1, for one, are 'A' and 'a' with the top
	// bit set, and must not be taken for them.
	const std::string alphabet = "aAbB@`[{\xC1\xE1 \n";
	// The yardstick for FindText: a byte by byte comparison that folds A to Z and nothing else. It
	// does not check bounds, so the caller must make sure that `at` plus the pattern's length
	// stays within the text.
	auto same = [](const std::string& text, size_t at, const std::string& pattern, bool match_case) {
		for (size_t k = 0; k < pattern.size(); k++) {
			unsigned char a = static_cast<unsigned char>(text[at + k]);
			unsigned char b = static_cast<unsigned char>(pattern[k]);
			if (!match_case) {
				a = a >= 'A' && a <= 'Z' ? a + 32 : a;
				b = b >= 'A' && b <= 'Z' ? b + 32 : b;
			}
			if (a != b)
				return false;
		}
		return true;
	};
	for (int round = 0; round < 300; round++) {
		// From 0 to 89 bytes, so empty texts, texts shorter than the pattern, and texts below and
		// above 16 places all come up.
		std::string text(random() % 90, ' ');
		for (char& c : text)
			c = alphabet[random() % alphabet.size()];
		std::string pattern(1 + random() % 4, ' ');
		for (char& c : pattern)
			c = alphabet[random() % 4];
		for (bool match_case : {false, true}) {
			// The end of the text is a valid place to start from too, hence <=. With an empty text
			// it is the one place tried.
			for (size_t from = 0; from <= text.size(); from++) {
				size_t want_forward = std::string::npos, want_backward = std::string::npos;
				// Written as a sum because text.size() - pattern.size() would wrap to a huge
				// number when the pattern is the longer one.
				for (size_t i = 0; i + pattern.size() <= text.size(); i++) {
					if (!same(text, i, pattern, match_case))
						continue;
					// Forward keeps the first place that qualifies, while backward is overwritten
					// by each later one and so ends up with the last. For "aa" in "aaaa" from 2,
					// forward wants 2 and backward wants 0, since the match at 1 ends at 3.
					if (i >= from && want_forward == std::string::npos)
						want_forward = i;
					if (i + pattern.size() <= from)
						want_backward = i;
				}
				for (bool forward : {true, false}) {
					SearchMatch match;
					// Wrapping and whole words are off because the plain search above knows
					// neither; with wrapping on, a miss would turn into a match from the other
					// side.
					bool found = FindText(text.data(), text.size(), pattern, from, forward,
						Opts(match_case, false, false), &match);
					size_t want = forward ? want_forward : want_backward;
					ASSERT_EQ(found, want != std::string::npos) << text << " / " << pattern
						<< " from " << from << (forward ? " forward" : " backward");
					if (found) {
						ASSERT_EQ(match.start, want) << text << " / " << pattern << " from " << from;
					}
				}
			}
		}
	}
}

// IsMatch is asked about one exact range, not whether a match lies somewhere in it. Bytes 5 to 9
// are "name" but an "s" follows, so they fail as a whole word; 0 to 3 is shorter than the pattern;
// and an empty pattern does not match even an empty range.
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

// ReplaceAllText changes nothing itself: it hands back a range of the old text and what to put
// there, which the test then does. Matches do not overlap and the replacement is not searched
// again, so "aaaaa" with "aa" to "b" gives two matches and keeps the last "a".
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
		// Marker values: when nothing matches, the text must still read "untouched" afterwards.
		std::string replaced = "untouched";
		size_t first = 99, last = 99;
		size_t count = ReplaceAllText(c.text.data(), c.text.size(), c.pattern, c.replacement,
			c.options, &replaced, &first, &last);
		ASSERT_EQ(count, c.count);
		std::string result = c.text;
		// The bounds mean something only when there was a match. Their exact values are not
		// checked, only that they are in order and that the text comes out right.
		if (count > 0) {
			ASSERT_LE(first, last);
			result.replace(first, last - first, replaced);
		} else {
			EXPECT_EQ(replaced, "untouched");
		}
		EXPECT_EQ(result, c.result);
	}
}

namespace {

// The defaults are those most rows want: case ignored, parts of words allowed, wrapping on.
SearchOptions Regex(bool match_case = false, bool whole_word = false, bool wrap = true)
{
	SearchOptions o = Opts(match_case, whole_word, wrap);
	o.regex = true;
	return o;
}

}  // namespace

TEST(TextSearch, RegularExpressionsFindTheirMatches)
{
	struct Case {
		const char* name;
		std::string text;
		std::string pattern;
		size_t from;
		bool forward;
		SearchOptions options;
		bool found;
		// The end is listed here, unlike in the plain table, because the length of a match does
		// not follow from that of the pattern: "\\d+" covers 2 to 4 in one row and 7 to 10 in
		// another.
		size_t start, end;
		bool wrapped;
	} cases[] = {
		{"digits", "a 12 b 345", "\\d+", 0, true, Regex(), true, 2, 4, false},
		{"the next one", "a 12 b 345", "\\d+", 4, true, Regex(), true, 7, 10, false},
		{"round the end", "a 12 b 345", "\\d+", 10, true, Regex(), true, 2, 4, true},
		{"not round without wrap", "a 12 b 345", "\\d+", 10, true, Regex(true, false, false), false, 0, 0, false},
		{"backward", "a 12 b 345", "\\d+", 10, false, Regex(), true, 7, 10, false},
		{"backward, one that ends by from", "a 12 b 345", "\\d+", 9, false, Regex(), true, 2, 4, false},
		{"backward round the start", "a 12 b 345", "\\d+", 1, false, Regex(), true, 7, 10, true},
		{"either case", "Print(x)", "print\\(", 0, true, Regex(), true, 0, 6, false},
		{"match case", "Print print", "print", 0, true, Regex(true), true, 6, 11, false},
		{"whole words", "ax1 x2", "x\\d", 0, true, Regex(false, true), true, 4, 6, false},
		{"^ and $ are the line's ends", "a\nbc\n", "^b.$", 0, true, Regex(), true, 2, 4, false},
		{". is no line feed", "a\nb", "a.b", 0, true, Regex(), false, 0, 0, false},
		{"an empty match is none", "bab", "a*", 0, true, Regex(), true, 1, 2, false},
		{"characters, not bytes", "\xC3\xA9t\xC3\xA9", "\\w+", 0, true, Regex(), true, 0, 5, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		SearchMatch match;
		ASSERT_EQ(FindText(c.text.data(), c.text.size(), c.pattern, c.from, c.forward, c.options,
			&match), c.found);
		// Checked before the misses are skipped, since an empty error is what tells "not found"
		// from "pattern refused".
		EXPECT_EQ(match.error, "");
		if (!c.found)
			continue;
		EXPECT_EQ(match.start, c.start);
		EXPECT_EQ(match.end, c.end);
		EXPECT_EQ(match.wrapped, c.wrapped);
	}
}

TEST(TextSearch, ABadOrRunawayPatternSaysWhyAndEnds)
{
	// About a million letters that nested repeats can divide up in a vast number of ways. The "!"
	// at the end keeps "(a+)+$" from matching, and there is no "b" for the other pattern, so
	// neither can end early with a match.
	std::string many(1 << 20, 'a');
	many += "!";
	struct Case {
		const char* name;
		std::string text;
		std::string pattern;
		// Only the beginning of the message is compared, so what follows it is free to vary.
		const char* error_start;
	} cases[] = {
		{"unbalanced", "text", "(ab", "Invalid pattern: missing closing parenthesis"},
		{"nothing to repeat", "text", "*a", "Invalid pattern: quantifier does not follow"},
		{"nested repeats on a long line", many, "(a+)+$", "The pattern takes too much work"},
		{"nested repeats, no anchor", many, "(a|aa)+b", "The pattern takes too much work"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		SearchMatch match;
		for (bool forward : {true, false}) {
			// The same match serves both directions; without clearing, the message left by the
			// forward search could pass for the backward one's.
			match.error.clear();
			EXPECT_FALSE(FindText(c.text.data(), c.text.size(), c.pattern, 0, forward, Regex(),
				&match));
			// rfind with position 0 can match only at the very start, so a result of 0 means
			// "begins with".
			EXPECT_EQ(match.error.rfind(c.error_start, 0), 0u) << match.error;
		}
		std::string replaced, error;
		size_t first = 0, last = 0;
		EXPECT_EQ(ReplaceAllText(c.text.data(), c.text.size(), c.pattern, "x", Regex(), &replaced,
			&first, &last, &error), 0u);
		EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
		// The two patterns run on the long text are well formed and fail only while searching, so
		// PatternError has nothing to say of them. The other two are refused before any text is
		// looked at.
		EXPECT_EQ(PatternError(c.pattern, Regex()).empty(), c.text == many);
	}
	EXPECT_EQ(PatternError("(ab", Opts(false, false, true)), "") << "plain text is no pattern";
}

// Here, unlike in FindText, an empty match counts: "x*" in "ab" matches before "a", between the
// letters and at the end, which makes three. In a replacement, \0 is the whole match and \1 and \2
// are groups; $1 has no special meaning and stays as typed.
TEST(TextSearch, RegularExpressionReplacementsPutInTheGroups)
{
	struct Case {
		const char* name;
		std::string text;
		std::string pattern;
		std::string replacement;
		size_t count;
		std::string result;
	} cases[] = {
		{"groups swapped", "x = 1\ny = 22", "(\\w+) = (\\d+)", "\\2 = \\1", 2, "1 = x\n22 = y"},
		{"the whole match", "a b", "\\w", "<\\0>", 2, "<a> <b>"},
		{"an unset group is nothing", "ab", "(x)?(a)", "[\\1\\2]", 1, "[a]b"},
		{"escapes", "a,b", ",", "\\\\\\n\\t$1", 1, "a\\\n\t$1b"},
		{"other backslashes stay", "a", "a", "\\q", 1, "\\q"},
		{"at every line's start", "a\nb", "^", "# ", 2, "# a\n# b"},
		{"empty matches between the characters", "ab", "x*", "-", 3, "-a-b-"},
		{"none", "abc", "\\d", "x", 0, "abc"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string replaced, error;
		size_t first = 0, last = 0;
		size_t count = ReplaceAllText(c.text.data(), c.text.size(), c.pattern, c.replacement,
			Regex(), &replaced, &first, &last, &error);
		EXPECT_EQ(error, "");
		ASSERT_EQ(count, c.count);
		std::string result = c.text;
		if (count > 0)
			result.replace(first, last - first, replaced);
		EXPECT_EQ(result, c.result);
	}
	// One match, as Replace takes the selection: only a whole match counts.
	std::string text = "x = 12";
	std::string out;
	// The range 4 to 6 is "12", and the swapped groups give "21". A single "\\d" fails on the same
	// range because it covers just the "1", and "\\d+" fails on 0 to 1 because that is the "x".
	EXPECT_TRUE(ReplacementFor(text.data(), text.size(), "(\\d)(\\d)", 4, 6, "\\2\\1", Regex(), &out));
	EXPECT_EQ(out, "21");
	EXPECT_FALSE(ReplacementFor(text.data(), text.size(), "\\d", 4, 6, "y", Regex(), &out));
	EXPECT_FALSE(ReplacementFor(text.data(), text.size(), "\\d+", 0, 1, "y", Regex(), &out));
	EXPECT_TRUE(IsMatch(text.data(), text.size(), "\\d+", 4, 6, Regex()));
	EXPECT_TRUE(ReplacementFor(text.data(), text.size(), "x", 0, 1, "\\1", Opts(false, false, true), &out));
	EXPECT_EQ(out, "\\1") << "plain text replaces as it is";
}
