// Finding and replacing a piece of text in the editor's text, as the find bar does it.
// Plain functions on bytes, so that they are tested and measured without a window.
#pragma once

#include <cstddef>
#include <string>

struct SearchOptions {
	bool match_case = false;  // without it, ASCII letters match either case
	bool whole_word = false;  // a match is not part of a longer name or number
	bool wrap_around = true;  // past the end the search goes on from the start
};

struct SearchMatch {
	size_t start = 0;
	size_t end = 0;
	bool wrapped = false;  // found only by going round the end of the text
};

// The first match that starts at or after `from` (forward), or the last one that ends at
// or before `from` (backward); with wrap_around, the search goes on from the other end.
// False when there is none, or when `pattern` is empty.
bool FindText(const char* text, size_t length, const std::string& pattern, size_t from,
	bool forward, const SearchOptions& options, SearchMatch* match);

// Whether text[start, end) is a match of `pattern` as the options count one.
bool IsMatch(const char* text, size_t length, const std::string& pattern, size_t start,
	size_t end, const SearchOptions& options);

// Every match from the start, left to right, without overlaps. `replaced` gets the text
// from the first match's start to the last one's end with each match replaced, and
// *first, *last that range; returns the number of matches (0: nothing is set).
size_t ReplaceAllText(const char* text, size_t length, const std::string& pattern,
	const std::string& replacement, const SearchOptions& options, std::string* replaced,
	size_t* first, size_t* last);
