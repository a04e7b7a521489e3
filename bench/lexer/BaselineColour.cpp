/*
 * Splits Python source into coloured spans, one line per call, by a single pass over the bytes.
 * LexLine first finishes a string that the line before left open, then takes one token per turn,
 * with StringEnd finding where strings stop and Add storing the spans. Nothing is kept between
 * calls: the returned state is the only link, so the caller must lex lines in order and pass each
 * result to the next. ClassAt then looks a column up in the finished spans and relies on their
 * being in order.
 */
#include "BaselineColour.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace baseline_colour {

namespace {

// Sorted, for binary search.
const std::string_view kKeywords[] = {
	"False", "None", "True", "and", "as", "assert", "async", "await", "break", "class",
	"continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global",
	"if", "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return",
	"try", "while", "with", "yield",
};

// The order is by byte value: capitals, then the underscore, then small letters, so "EOFError"
// comes before "Ellipsis". A name put in out of order can make the search miss it or others.
const std::string_view kBuiltins[] = {
	"ArithmeticError", "AssertionError", "AttributeError", "BaseException", "BlockingIOError",
	"BrokenPipeError", "BufferError", "BytesWarning", "ChildProcessError",
	"ConnectionAbortedError", "ConnectionError", "ConnectionRefusedError",
	"ConnectionResetError", "DeprecationWarning", "EOFError", "Ellipsis", "EnvironmentError",
	"Exception", "FileExistsError", "FileNotFoundError", "FloatingPointError", "FutureWarning",
	"GeneratorExit", "IOError", "ImportError", "ImportWarning", "IndentationError",
	"IndexError", "InterruptedError", "IsADirectoryError", "KeyError", "KeyboardInterrupt",
	"LookupError", "MemoryError", "ModuleNotFoundError", "NameError", "NotADirectoryError",
	"NotImplemented", "NotImplementedError", "OSError", "OverflowError",
	"PendingDeprecationWarning", "PermissionError", "ProcessLookupError", "RecursionError",
	"ReferenceError", "ResourceWarning", "RuntimeError", "RuntimeWarning",
	"StopAsyncIteration", "StopIteration", "SyntaxError", "SyntaxWarning", "SystemError",
	"SystemExit", "TabError", "TimeoutError", "TypeError", "UnboundLocalError",
	"UnicodeDecodeError", "UnicodeEncodeError", "UnicodeError", "UnicodeTranslateError",
	"UnicodeWarning", "UserWarning", "ValueError", "Warning", "ZeroDivisionError",
	"__import__", "abs", "aiter", "all", "anext", "any", "ascii", "bin", "bool", "breakpoint",
	"bytearray", "bytes", "callable", "chr", "classmethod", "compile", "complex", "delattr",
	"dict", "dir", "divmod", "enumerate", "eval", "exec", "exit", "filter", "float", "format",
	"frozenset", "getattr", "globals", "hasattr", "hash", "help", "hex", "id", "input", "int",
	"isinstance", "issubclass", "iter", "len", "list", "locals", "map", "max", "memoryview",
	"min", "next", "object", "oct", "open", "ord", "pow", "print", "property", "quit", "range",
	"repr", "reversed", "round", "set", "setattr", "slice", "sorted", "staticmethod", "str",
	"sum", "super", "tuple", "type", "vars", "zip",
};

// N is taken from the array itself, so a table can grow without a count to keep in step.
template <size_t N>
bool Contains(const std::string_view (&words)[N], std::string_view word)
{
	return std::binary_search(words, words + N, word);
}

// Bytes from 0x80 up count as letters, so a name with UTF-8 characters stays in one piece; whether
// the character is really a letter is not checked.
bool IsIdentifierStart(unsigned char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool IsIdentifierByte(unsigned char c)
{
	return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

// The carriage return is here so that one left at the end of a line is skipped like a space.
bool IsBlank(unsigned char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\f';
}

// Letters that may stand before a string's quote (r, b, f, u and their pairs).
bool IsStringPrefix(std::string_view word)
{
	if (word.empty() || word.size() > 2)
		return false;
	for (char c : word) {
		if (!strchr("rRbBfFuU", c))
			return false;
	}
	return true;
}

// Drops empty spans and joins a span to the one before when they touch and have the same class:
// the strings in `"a""b"` become one span, 0 to 6.
void Add(std::vector<Span>* spans, int32_t start, int32_t end, TokenClass token)
{
	if (end <= start)
		return;
	if (!spans->empty() && spans->back().token == token && spans->back().end == start)
		spans->back().end = end;
	else
		spans->push_back({start, end, token});
}

// Finds the end of a string whose body starts at `i`: just past its closing quote, or
// `length` when it runs on. `closed` tells which.
int32_t StringEnd(const char* text, int32_t length, int32_t i, char quote, bool triple, bool* closed)
{
	while (i < length) {
		char c = text[i];
		// Skips the escaped byte too, so an escaped quote does not close the string. After a
		// backslash at the very end, i is length + 1, which is why the code below tests for less
		// than length and returns length itself.
		if (c == '\\') {
			i += 2;
			continue;
		}
		if (c == quote) {
			if (!triple)
				break;
			// One or two quotes inside a triple-quoted string are part of its body; only three in
			// a row end it.
			if (i + 2 < length && text[i + 1] == quote && text[i + 2] == quote) {
				*closed = true;
				return i + 3;
			}
		}
		i++;
	}
	if (i < length) {
		*closed = true;
		return i + 1;
	}
	*closed = false;
	return length;
}

}  // namespace

State LexLine(const char* text, int32_t length, State state, std::vector<Span>* spans)
{
	int32_t i = 0;
	// A string that the line before left open.
	if (state != kNormal) {
		bool triple = state == kTripleSingle || state == kTripleDouble;
		char quote = (state == kTripleSingle || state == kSingleContinued) ? '\'' : '"';
		bool closed = false;
		i = StringEnd(text, length, 0, quote, triple, &closed);
		Add(spans, 0, i, kString);
		if (!closed) {
			if (triple)
				return state;
			// An empty line has no last byte to look at; it ends a continued string, while a
			// triple-quoted one stays open across it.
			return length > 0 && text[length - 1] == '\\' ? state : kNormal;
		}
	}

	// `state` is still the one passed in, so what follows a string carried over from the line
	// before does not count as the start of a statement.
	bool first_token = state == kNormal;
	bool after_def = false;       // the next name is the one def or class defines
	bool case_line = false;       // the line starts with the soft keyword "case"
	while (i < length) {
		unsigned char c = static_cast<unsigned char>(text[i]);
		if (IsBlank(c)) {
			i++;
			continue;
		}
		int32_t start = i;
		if (c == '#') {
			Add(spans, i, length, kComment);
			return kNormal;
		}
		// Further along a line, @ is an operator and falls to the last branch. In
		// `@app.route("/")` the span is 0 to 10, up to the bracket.
		if (c == '@' && first_token) {
			// A decorator: the @ and the dotted name after it.
			i++;
			while (i < length && (IsIdentifierByte(static_cast<unsigned char>(text[i])) || text[i] == '.'))
				i++;
			Add(spans, start, i, kDecorator);
			first_token = false;
			continue;
		}
		if (IsDigit(c) || (c == '.' && i + 1 < length && IsDigit(static_cast<unsigned char>(text[i + 1])))) {
			// In a hex number e is a digit, not an exponent: `1e-5` is one number, but `0xe-5` is
			// `0xe`, a minus and `5`.
			bool hex = c == '0' && i + 1 < length && (text[i + 1] == 'x' || text[i + 1] == 'X');
			i++;
			while (i < length) {
				unsigned char d = static_cast<unsigned char>(text[i]);
				if (IsIdentifierByte(d) || d == '.')
					i++;
				else if ((d == '+' || d == '-') && !hex && (text[i - 1] == 'e' || text[i - 1] == 'E'))
					i++;
				else
					break;
			}
			Add(spans, start, i, kNumber);
			first_token = false;
			after_def = false;
			continue;
		}
		char quote = 0;
		if (c == '\'' || c == '"') {
			quote = static_cast<char>(c);
		} else if (IsIdentifierStart(c)) {
			while (i < length && IsIdentifierByte(static_cast<unsigned char>(text[i])))
				i++;
			std::string_view word(text + start, static_cast<size_t>(i - start));
			// The quote must touch the word: `rb'x'` is one string from its r, while in `r 'x'`
			// the r is a name.
			if (i < length && (text[i] == '\'' || text[i] == '"') && IsStringPrefix(word)) {
				quote = text[i];
			} else {
				// Keeps `self.list` from being coloured as the builtin `list`.
				bool attribute = start > 0 && text[start - 1] == '.';
				// What follows the word, past blanks.
				int32_t next = i;
				while (next < length && IsBlank(static_cast<unsigned char>(text[next])))
					next++;
				// '\0' means that nothing follows the word, which rules out a soft keyword below.
				char follow = next < length ? text[next] : '\0';
				TokenClass token = kPlain;
				// Tested first, so that the name in `def list(self):` is a definition and not a
				// builtin.
				if (after_def) {
					token = kDefinition;
					after_def = false;
				} else if (Contains(kKeywords, word)) {
					token = kKeyword;
					after_def = word == "def" || word == "class";
				} else if (first_token && (word == "match" || word == "case" || word == "type")
					&& follow != '\0' && !strchr("=.,):;]}", follow)) {
					// A soft keyword only where a statement starts with it.
					token = kSoftKeyword;
					case_line = word == "case";
				} else if (word == "_" && case_line) {
					// Holds for the rest of the line, so the wildcard is found in `case _:` and
					// inside `case (_, x):` alike.
					token = kSoftKeyword;
				} else if (!attribute && Contains(kBuiltins, word)) {
					token = kBuiltin;
				}
				Add(spans, start, i, token);
				first_token = false;
				continue;
			}
			// The prefix belongs to the string.
		} else {
			// Any other byte, such as an operator or a bracket, is passed over without a span. It
			// also ends the wait for a name after def or class.
			i++;
			first_token = false;
			after_def = false;
			continue;
		}

		// A string from `start` (its prefix) with its quote at i.
		bool triple = i + 2 < length && text[i + 1] == quote && text[i + 2] == quote;
		bool closed = false;
		// The body starts after one quote or three. For `f"ab"`, start is 0 and i is 1, so the
		// body starts at 2 and the span is 0 to 5.
		int32_t end = StringEnd(text, length, i + (triple ? 3 : 1), quote, triple, &closed);
		Add(spans, start, end, kString);
		i = end;
		first_token = false;
		after_def = false;
		// An open triple-quoted string always carries over, another only after a final backslash.
		// Otherwise the state goes back to normal, so a missing quote colours no more than its own
		// line.
		if (!closed) {
			if (triple)
				return quote == '\'' ? kTripleSingle : kTripleDouble;
			if (length > 0 && text[length - 1] == '\\')
				return quote == '\'' ? kSingleContinued : kDoubleContinued;
			return kNormal;
		}
	}
	return kNormal;
}

// Finds the first span that starts after the column and steps back one, the only span that can
// cover it. For `def f`, with spans 0 to 3 and 4 to 5, column 3 steps back to the first, whose end
// is not past it, and gives kPlain.
TokenClass ClassAt(const std::vector<Span>& spans, int32_t column)
{
	auto it = std::upper_bound(spans.begin(), spans.end(), column,
		[](int32_t c, const Span& span) { return c < span.start; });
	// True for an empty list as well as for a column before the first span, so the step back below
	// stays inside the list.
	if (it == spans.begin())
		return kPlain;
	--it;
	return column < it->end ? it->token : kPlain;
}

}  // namespace baseline_colour
