#include "TextSearch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

namespace {

unsigned char Fold(unsigned char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Letters, digits, '_' and every byte of a non-ASCII character make up names.
bool IsWordByte(unsigned char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
		|| c == '_' || c >= 0x80;
}

bool WordBounded(const char* text, size_t length, size_t start, size_t end)
{
	if (start > 0 && IsWordByte(static_cast<unsigned char>(text[start - 1]))
		&& IsWordByte(static_cast<unsigned char>(text[start])))
		return false;
	if (end < length && IsWordByte(static_cast<unsigned char>(text[end]))
		&& IsWordByte(static_cast<unsigned char>(text[end - 1])))
		return false;
	return true;
}

struct FoldedEqual {
	bool operator()(char a, char b) const
	{
		return Fold(static_cast<unsigned char>(a)) == Fold(static_cast<unsigned char>(b));
	}
};

struct FoldedHash {
	size_t operator()(char c) const { return Fold(static_cast<unsigned char>(c)); }
};

// Finds matches in one direction over text[low, high); each candidate is offered to
// `accept` (whole-word check) and the search goes on past a refused one.
class Searcher {
public:
	Searcher(const std::string& pattern, bool match_case)
		: pattern_(pattern), reversed_(pattern.rbegin(), pattern.rend()),
		  match_case_(match_case),
		  folded_(pattern.begin(), pattern.end(), FoldedHash(), FoldedEqual()),
		  folded_back_(reversed_.begin(), reversed_.end(), FoldedHash(), FoldedEqual())
	{
	}

	// The first match starting in [low, high - m], or npos.
	size_t Forward(const char* text, size_t low, size_t high) const
	{
		size_t m = pattern_.size();
		if (high < low || high - low < m)
			return std::string::npos;
		if (match_case_) {
			// One long search: glibc's memmem. Many short ones (one per match): the
			// library's find, whose setup costs nothing.
			if (m >= 8) {
				const void* hit = memmem(text + low, high - low, pattern_.data(), m);
				return hit != nullptr ? static_cast<const char*>(hit) - text : std::string::npos;
			}
			size_t at = std::string_view(text + low, high - low).find(pattern_);
			return at != std::string_view::npos ? low + at : std::string::npos;
		}
		auto found = folded_(text + low, text + high);
		return found.first != text + high ? found.first - text : std::string::npos;
	}

	// The start of the last match that lies within [low, high), or npos.
	size_t Backward(const char* text, size_t low, size_t high) const
	{
		size_t m = pattern_.size();
		if (high < low || high - low < m)
			return std::string::npos;
		using Reverse = std::reverse_iterator<const char*>;
		Reverse first(text + high), last(text + low);
		std::pair<Reverse, Reverse> found = match_case_
			? std::boyer_moore_horspool_searcher<std::string::const_iterator>(
				reversed_.begin(), reversed_.end())(first, last)
			: folded_back_(first, last);
		if (found.first == last)
			return std::string::npos;
		// found.second is one before the match's first byte, seen backwards.
		return found.second.base() - text;
	}

private:
	std::string pattern_;
	std::string reversed_;
	bool match_case_;
	std::boyer_moore_horspool_searcher<std::string::const_iterator, FoldedHash, FoldedEqual>
		folded_;
	std::boyer_moore_horspool_searcher<std::string::const_iterator, FoldedHash, FoldedEqual>
		folded_back_;
};

size_t FindForward(const Searcher& searcher, const char* text, size_t length, size_t m,
	size_t low, size_t high, bool whole_word)
{
	while (true) {
		size_t at = searcher.Forward(text, low, high);
		if (at == std::string::npos || !whole_word || WordBounded(text, length, at, at + m))
			return at;
		low = at + 1;
	}
}

size_t FindBackward(const Searcher& searcher, const char* text, size_t length, size_t m,
	size_t low, size_t high, bool whole_word)
{
	while (true) {
		size_t at = searcher.Backward(text, low, high);
		if (at == std::string::npos || !whole_word || WordBounded(text, length, at, at + m))
			return at;
		high = at + m - 1;
	}
}

}  // namespace

bool FindText(const char* text, size_t length, const std::string& pattern, size_t from,
	bool forward, const SearchOptions& options, SearchMatch* match)
{
	size_t m = pattern.size();
	if (m == 0 || m > length || text == nullptr)
		return false;
	from = std::min(from, length);
	Searcher searcher(pattern, options.match_case);
	size_t at;
	bool wrapped = false;
	if (forward) {
		at = FindForward(searcher, text, length, m, from, length, options.whole_word);
		if (at == std::string::npos && options.wrap_around && from > 0) {
			// Round the end: up to a match that starts before `from`.
			at = FindForward(searcher, text, length, m, 0, std::min(length, from + m - 1),
				options.whole_word);
			wrapped = true;
		}
	} else {
		at = FindBackward(searcher, text, length, m, 0, from, options.whole_word);
		if (at == std::string::npos && options.wrap_around && from < length) {
			size_t low = from >= m - 1 ? from - (m - 1) : 0;
			at = FindBackward(searcher, text, length, m, low, length, options.whole_word);
			wrapped = true;
		}
	}
	if (at == std::string::npos)
		return false;
	match->start = at;
	match->end = at + m;
	match->wrapped = wrapped;
	return true;
}

bool IsMatch(const char* text, size_t length, const std::string& pattern, size_t start,
	size_t end, const SearchOptions& options)
{
	if (pattern.empty() || end > length || start > end || end - start != pattern.size())
		return false;
	bool same = options.match_case
		? memcmp(text + start, pattern.data(), pattern.size()) == 0
		: std::equal(pattern.begin(), pattern.end(), text + start, FoldedEqual());
	return same && (!options.whole_word || WordBounded(text, length, start, end));
}

size_t ReplaceAllText(const char* text, size_t length, const std::string& pattern,
	const std::string& replacement, const SearchOptions& options, std::string* replaced,
	size_t* first, size_t* last)
{
	size_t m = pattern.size();
	if (m == 0 || m > length || text == nullptr)
		return 0;
	Searcher searcher(pattern, options.match_case);
	size_t count = 0;
	size_t pos = 0;
	std::string out;
	out.reserve(replacement.size() > m ? length + length / 8 : length);
	size_t begin = 0;
	while (true) {
		size_t at = FindForward(searcher, text, length, m, pos, length, options.whole_word);
		if (at == std::string::npos)
			break;
		if (count == 0)
			begin = at;
		else
			out.append(text + pos, at - pos);
		out += replacement;
		pos = at + m;
		count++;
	}
	if (count == 0)
		return 0;
	*first = begin;
	*last = pos;
	replaced->swap(out);
	return count;
}
