#include "TextSearch.h"

#include <algorithm>
#include <cstring>
#include <time.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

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

// Finds the pattern in one direction over text[low, high). Candidates are picked 16
// places at a time by the pattern's first and last bytes (both cases of a letter, when
// case is ignored), then checked whole; a 256-entry table folds the bytes in between.
// It sets up in no time, so the many short searches of Replace All cost nothing more.
class Searcher {
public:
	Searcher(const std::string& pattern, bool match_case)
		: pattern_(pattern), match_case_(match_case)
	{
		for (int c = 0; c < 256; c++)
			fold_[c] = match_case ? static_cast<unsigned char>(c) : Fold(static_cast<unsigned char>(c));
		for (char& c : pattern_)
			c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
		if (!pattern_.empty()) {
			first_ = static_cast<unsigned char>(pattern_.front());
			last_ = static_cast<unsigned char>(pattern_.back());
		}
		// A letter matches in either case: the 0x20 bit is set on the text's byte before
		// comparing (which lets a few non-letters through, for the check to refuse).
		first_bit_ = !match_case && first_ >= 'a' && first_ <= 'z' ? 0x20 : 0;
		last_bit_ = !match_case && last_ >= 'a' && last_ <= 'z' ? 0x20 : 0;
	}

	// The first match starting in [low, high - m], or npos.
	size_t Forward(const char* text, size_t low, size_t high) const
	{
		size_t m = pattern_.size();
		if (high < low || high - low < m)
			return std::string::npos;
		if (match_case_ && m == 1) {
			const void* hit = memchr(text + low, first_, high - low);
			return hit != nullptr ? static_cast<const char*>(hit) - text : std::string::npos;
		}
		const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
		size_t last_start = high - m;  // the last place a match can start
		size_t at = low;
#if defined(__SSE2__)
		const __m128i first = _mm_set1_epi8(static_cast<char>(first_));
		const __m128i last = _mm_set1_epi8(static_cast<char>(last_));
		const __m128i first_bit = _mm_set1_epi8(static_cast<char>(first_bit_));
		const __m128i last_bit = _mm_set1_epi8(static_cast<char>(last_bit_));
		for (; at + 15 <= last_start; at += 16) {
			unsigned bits = Candidates(t + at, first, last, first_bit, last_bit, m);
			while (bits != 0) {
				size_t i = at + static_cast<size_t>(__builtin_ctz(bits));
				if (Same(t + i))
					return i;
				bits &= bits - 1;
			}
		}
#endif
		for (; at <= last_start; at++)
			if (Same(t + at))
				return at;
		return std::string::npos;
	}

	// The start of the last match that lies within [low, high), or npos.
	size_t Backward(const char* text, size_t low, size_t high) const
	{
		size_t m = pattern_.size();
		if (high < low || high - low < m)
			return std::string::npos;
		const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
		// Places [low, end) are left to try, from the end.
		size_t end = high - m + 1;
#if defined(__SSE2__)
		const __m128i first = _mm_set1_epi8(static_cast<char>(first_));
		const __m128i last = _mm_set1_epi8(static_cast<char>(last_));
		const __m128i first_bit = _mm_set1_epi8(static_cast<char>(first_bit_));
		const __m128i last_bit = _mm_set1_epi8(static_cast<char>(last_bit_));
		for (; end >= low + 16; end -= 16) {
			unsigned bits = Candidates(t + end - 16, first, last, first_bit, last_bit, m);
			while (bits != 0) {
				int top = 31 - __builtin_clz(bits);
				size_t i = end - 16 + static_cast<size_t>(top);
				if (Same(t + i))
					return i;
				bits &= ~(1u << top);
			}
		}
#endif
		while (end > low) {
			end--;
			if (Same(t + end))
				return end;
		}
		return std::string::npos;
	}

private:
#if defined(__SSE2__)
	// Bit i: place p + i starts with the first byte and has the last one m - 1 on.
	static unsigned Candidates(const unsigned char* p, __m128i first, __m128i last,
		__m128i first_bit, __m128i last_bit, size_t m)
	{
		__m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), first_bit);
		__m128i b = _mm_or_si128(
			_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1)), last_bit);
		__m128i both = _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last));
		return static_cast<unsigned>(_mm_movemask_epi8(both));
	}
#endif

	// Whether the pattern is at p.
	bool Same(const unsigned char* p) const
	{
		const unsigned char* q = reinterpret_cast<const unsigned char*>(pattern_.data());
		size_t m = pattern_.size();
		if (fold_[p[0]] != q[0] || fold_[p[m - 1]] != q[m - 1])
			return false;
		for (size_t i = 1; i + 1 < m; i++)
			if (fold_[p[i]] != q[i])
				return false;
		return true;
	}

	std::string pattern_;  // folded, when case is ignored
	bool match_case_;
	unsigned char fold_[256];
	unsigned char first_ = 0, last_ = 0;
	unsigned char first_bit_ = 0, last_bit_ = 0;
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


// --- regular expressions ---

const char* const kTooMuchWork = "The pattern takes too much work here: try a simpler one.";

double Seconds()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec + t.tv_nsec / 1e9;
}

size_t NextCharacter(const char* text, size_t length, size_t at)
{
	at++;
	while (at < length && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
		at++;
	return at;
}

// A compiled pattern with its limits; every search of the find bar compiles its own.
class Regex {
public:
	Regex(const std::string& pattern, bool match_case)
	{
		int code = 0;
		PCRE2_SIZE offset = 0;
		uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_MULTILINE
			| PCRE2_USE_OFFSET_LIMIT
			| (match_case ? 0 : PCRE2_CASELESS);
		code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
			&code, &offset, nullptr);
		if (code_ == nullptr) {
			// Where it went wrong, when that is not simply the end of the pattern.
			error_ = "Invalid pattern: " + Message(code)
				+ (offset < pattern.size() ? " (at " + std::to_string(offset + 1) + ")." : ".");
			return;
		}
		jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
		data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
		context_ = pcre2_match_context_create(nullptr);
		pcre2_set_match_limit(context_, kRegexWorkLimit);
		if (jit_) {
			stack_ = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
			pcre2_jit_stack_assign(context_, nullptr, stack_);
		}
		started_ = Seconds();
	}
	~Regex()
	{
		pcre2_jit_stack_free(stack_);
		pcre2_match_context_free(context_);
		pcre2_match_data_free(data_);
		pcre2_code_free(code_);
	}
	Regex(const Regex&) = delete;
	Regex& operator=(const Regex&) = delete;

	const std::string& Error() const { return error_; }

	// The first match that starts in [from, before): 1 with its bounds, 0 for none, -1
	// when the search gave up (Error() says why). The library bounds the work at each
	// place a match may start; the places are tried a stretch at a time, the stretches
	// sized to take a few milliseconds each, so that the time taken is known as it goes.
	int Match(const char* text, size_t length, size_t from, size_t before, bool anchored,
		size_t* start, size_t* end)
	{
		if (!error_.empty())
			return -1;
		static const char empty = '\0';
		PCRE2_SPTR subject = reinterpret_cast<PCRE2_SPTR>(text != nullptr ? text : &empty);
		size_t last = std::min(before, length + 1);
		if (anchored)
			last = from + 1;
		size_t pos = from;
		while (pos < last) {
			double began = Seconds();
			if (began - started_ > kRegexSeconds) {
				error_ = kTooMuchWork;
				return -1;
			}
			size_t limit = anchored ? from : std::min(last - 1, pos + window_ - 1);
			pcre2_set_offset_limit(context_, limit);
			int rc = pcre2_match(code_, subject, length, pos, anchored ? PCRE2_ANCHORED : 0,
				data_, context_);
			double took = Seconds() - began;
			if (took < 0.005 && window_ < (static_cast<size_t>(1) << 26))
				window_ *= 2;
			else if (took > 0.02)
				window_ = std::max<size_t>(1, window_ / 4);
			if (rc >= 0) {
				PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
				*start = ovector[0];
				*end = ovector[1];
				return 1;
			}
			if (rc != PCRE2_ERROR_NOMATCH) {
				error_ = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT
						|| rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT
					? std::string(kTooMuchWork)
					: "The pattern cannot be searched for: " + Message(rc) + ".";
				return -1;
			}
			pos = limit + 1;
			while (pos < length && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
				pos++;
		}
		return 0;
	}

	// What `replacement` makes of the last match, its groups put in.
	std::string Expand(const char* text, const std::string& replacement) const
	{
		PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
		uint32_t pairs = pcre2_get_ovector_count(data_);
		std::string out;
		for (size_t i = 0; i < replacement.size(); i++) {
			char c = replacement[i];
			if (c != '\\' || i + 1 == replacement.size()) {
				out += c;
				continue;
			}
			char next = replacement[++i];
			if (next >= '0' && next <= '9') {
				uint32_t group = static_cast<uint32_t>(next - '0');
				if (group < pairs && ovector[2 * group] != PCRE2_UNSET)
					out.append(text + ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group]);
			} else if (next == 'n') {
				out += '\n';
			} else if (next == 't') {
				out += '\t';
			} else if (next == '\\') {
				out += '\\';
			} else {
				out += '\\';
				out += next;
			}
		}
		return out;
	}

private:
	static std::string Message(int code)
	{
		PCRE2_UCHAR buffer[256];
		if (pcre2_get_error_message(code, buffer, sizeof(buffer)) < 0)
			return "error " + std::to_string(code);
		return reinterpret_cast<const char*>(buffer);
	}

	pcre2_code* code_ = nullptr;
	pcre2_match_data* data_ = nullptr;
	pcre2_match_context* context_ = nullptr;
	pcre2_jit_stack* stack_ = nullptr;
	bool jit_ = false;
	double started_ = 0;
	size_t window_ = 4096;  // places to start at in one call
	std::string error_;
};

// The first match that counts (not empty; whole words when asked) starting in
// [from, before): 1, 0 or -1 as Regex::Match.
int RegexForward(Regex& regex, const char* text, size_t length, size_t from, size_t before,
	bool whole_word, size_t* start, size_t* end)
{
	size_t pos = from;
	while (pos <= length) {
		int rc = regex.Match(text, length, pos, before, false, start, end);
		if (rc <= 0)
			return rc;
		if (*end > *start && (!whole_word || WordBounded(text, length, *start, *end)))
			return 1;
		pos = NextCharacter(text, length, *start);
	}
	return 0;
}

bool RegexFind(const char* text, size_t length, const std::string& pattern, size_t from,
	bool forward, const SearchOptions& options, SearchMatch* match)
{
	Regex regex(pattern, options.match_case);
	size_t start = 0, end = 0;
	int rc;
	bool wrapped = false;
	if (forward) {
		rc = RegexForward(regex, text, length, from, length + 1, options.whole_word, &start, &end);
		if (rc == 0 && options.wrap_around && from > 0) {
			rc = RegexForward(regex, text, length, 0, from, options.whole_word, &start, &end);
			wrapped = true;
		}
	} else {
		// Left to right through the whole text: the last match that ends by `from`, else
		// (going round) the last of all.
		bool before = false, any = false;
		size_t before_start = 0, before_end = 0, last_start = 0, last_end = 0;
		size_t pos = 0;
		while ((rc = RegexForward(regex, text, length, pos, length + 1, options.whole_word,
					&start, &end)) == 1) {
			if (end <= from) {
				before = true;
				before_start = start;
				before_end = end;
			}
			any = true;
			last_start = start;
			last_end = end;
			pos = end;
		}
		if (rc == 0 && before) {
			rc = 1;
			start = before_start;
			end = before_end;
		} else if (rc == 0 && any && options.wrap_around) {
			rc = 1;
			start = last_start;
			end = last_end;
			wrapped = true;
		} else if (rc == 1) {
			rc = 0;
		}
	}
	if (rc < 0)
		match->error = regex.Error();
	if (rc <= 0)
		return false;
	match->start = start;
	match->end = end;
	match->wrapped = wrapped;
	return true;
}

}  // namespace

std::string PatternError(const std::string& pattern, const SearchOptions& options)
{
	if (!options.regex)
		return std::string();
	Regex regex(pattern, options.match_case);
	return regex.Error();
}

bool FindText(const char* text, size_t length, const std::string& pattern, size_t from,
	bool forward, const SearchOptions& options, SearchMatch* match)
{
	if (options.regex) {
		if (pattern.empty())
			return false;
		return RegexFind(text, length, pattern, std::min(from, length), forward, options, match);
	}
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
	if (options.regex)
		return ReplacementFor(text, length, pattern, start, end, std::string(), options, nullptr);
	if (pattern.empty() || end > length || start > end || end - start != pattern.size())
		return false;
	bool same = options.match_case
		? memcmp(text + start, pattern.data(), pattern.size()) == 0
		: std::equal(pattern.begin(), pattern.end(), text + start, FoldedEqual());
	return same && (!options.whole_word || WordBounded(text, length, start, end));
}

bool ReplacementFor(const char* text, size_t length, const std::string& pattern, size_t start,
	size_t end, const std::string& replacement, const SearchOptions& options, std::string* out)
{
	if (!options.regex) {
		if (!IsMatch(text, length, pattern, start, end, options))
			return false;
		if (out != nullptr)
			*out = replacement;
		return true;
	}
	if (pattern.empty() || end > length || start >= end)
		return false;
	Regex regex(pattern, options.match_case);
	size_t s = 0, e = 0;
	if (regex.Match(text, length, start, start + 1, true, &s, &e) != 1 || e != end
		|| (options.whole_word && !WordBounded(text, length, s, e)))
		return false;
	if (out != nullptr)
		*out = regex.Expand(text, replacement);
	return true;
}

namespace {

size_t RegexReplaceAll(const char* text, size_t length, const std::string& pattern,
	const std::string& replacement, const SearchOptions& options, std::string* replaced,
	size_t* first, size_t* last, std::string* error)
{
	Regex regex(pattern, options.match_case);
	std::string out;
	size_t count = 0, begin = 0, pos = 0, search = 0;
	while (search <= length) {
		size_t s = 0, e = 0;
		int rc = regex.Match(text, length, search, length + 1, false, &s, &e);
		if (rc < 0) {
			if (error != nullptr)
				*error = regex.Error();
			return 0;
		}
		if (rc == 0)
			break;
		if (options.whole_word && !WordBounded(text, length, s, e)) {
			search = NextCharacter(text, length, s);
			continue;
		}
		if (count == 0)
			begin = s;
		else
			out.append(text + pos, s - pos);
		out += regex.Expand(text, replacement);
		count++;
		pos = e;
		// After an empty match the next one starts a character further on.
		search = e > s ? e : NextCharacter(text, length, e);
	}
	if (count == 0)
		return 0;
	*first = begin;
	*last = pos;
	replaced->swap(out);
	return count;
}

}  // namespace

size_t ReplaceAllText(const char* text, size_t length, const std::string& pattern,
	const std::string& replacement, const SearchOptions& options, std::string* replaced,
	size_t* first, size_t* last, std::string* error)
{
	if (options.regex) {
		if (pattern.empty())
			return 0;
		return RegexReplaceAll(text, length, pattern, replacement, options, replaced, first,
			last, error);
	}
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
