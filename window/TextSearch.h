// Finding and replacing a piece of text in the editor's text, as the find bar does it.
// Plain functions on bytes, so that they are tested and measured without a window.
#pragma once

#include <cstddef>
#include <string>

struct SearchOptions {
	bool match_case = false;  // without it, ASCII letters match either case
	bool whole_word = false;  // a match is not part of a longer name or number
	bool wrap_around = true;  // past the end the search goes on from the start
	// The pattern is a regular expression (Perl's syntax, through PCRE2): "^" and "$" are
	// the ends of lines, "." is any character but a line feed; an empty match is none.
	// The replacement's "\0" to "\9" are the match and its groups, "\n" and "\t" a line
	// feed and a tab, "\\" a backslash; nothing else is special.
	bool regex = false;
};

// With a regular expression, the most work a match at any one place may take, in the
// library's steps, and the longest a search may take: a pattern that needs more gives up
// with a message.
const unsigned long kRegexWorkLimit = 1000000;
const double kRegexSeconds = 2.0;

struct SearchMatch {
	size_t start = 0;
	size_t end = 0;
	bool wrapped = false;  // found only by going round the end of the text
	// Why there is no answer when the search could not be made: an invalid pattern, or
	// one that takes too much work. Empty for a plain "not found".
	std::string error;
};

// "" when `pattern` can be searched for with `options`, else why not.
std::string PatternError(const std::string& pattern, const SearchOptions& options);

// The first match that starts at or after `from` (forward), or the last one that ends at
// or before `from` (backward); with wrap_around, the search goes on from the other end.
// False when there is none, or when `pattern` is empty.
bool FindText(const char* text, size_t length, const std::string& pattern, size_t from,
	bool forward, const SearchOptions& options, SearchMatch* match);

// Whether text[start, end) is a match of `pattern` as the options count one.
bool IsMatch(const char* text, size_t length, const std::string& pattern, size_t start,
	size_t end, const SearchOptions& options);

// When text[start, end) is a match, what `replacement` makes of it (with a regular
// expression, its groups put in); false when it is no match.
bool ReplacementFor(const char* text, size_t length, const std::string& pattern, size_t start,
	size_t end, const std::string& replacement, const SearchOptions& options, std::string* out);

// Every match from the start, left to right, without overlaps. `replaced` gets the text
// from the first match's start to the last one's end with each match replaced, and
// *first, *last that range; returns the number of matches (0: nothing is set). When the
// search cannot be made, *error (if given) says why and 0 comes back.
size_t ReplaceAllText(const char* text, size_t length, const std::string& pattern,
	const std::string& replacement, const SearchOptions& options, std::string* replaced,
	size_t* first, size_t* last, std::string* error = nullptr);
