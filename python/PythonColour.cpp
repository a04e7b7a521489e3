#include "PythonColour.h"

#include <algorithm>
#include <cstring>

#include "PythonStates.h"
#include "PythonWords.h"

namespace python_colour {

namespace {

using namespace lexing;

void Add(std::vector<Span>* spans, int32_t start, int32_t end, TokenClass token)
{
	if (spans == nullptr || end <= start)
		return;
	if (!spans->empty() && spans->back().token == token && spans->back().end == start)
		spans->back().end = end;
	else
		spans->push_back({start, end, token});
}

// What a look ahead over the rest of a line found, to tell a match statement or a case
// clause from code that uses the names.
struct Probe {
	bool any_colon = false;   // a colon outside brackets
	bool last_colon = false;  // ... as the last token
};

// Lexes physical lines: one Line() call for each, with the context carried over.
class Lexer {
public:
	Lexer(const char* text, Context* context, std::vector<Span>* spans, Probe* probe = nullptr)
		: t_(text), c_(*context), spans_(spans), probe_(probe)
	{
	}

	void Line(int32_t begin, int32_t end);
	// The tokens of [begin, end), with no line start or line end.
	void Tokens(int32_t begin, int32_t end);
	bool EndsEscaped() const { return escaped_; }

private:
	unsigned char At(int32_t i) const { return static_cast<unsigned char>(t_[i]); }
	bool IsBom(int32_t i) const
	{
		return At(i) == 0xef && i + 2 < end_ && At(i + 1) == 0xbb && At(i + 2) == 0xbf;
	}
	int32_t SkipBlanks(int32_t i) const;
	void LineEnd();
	int32_t PlainString(int32_t i);
	int32_t FStringText(int32_t i);
	int32_t FormatSpecifier(int32_t i);
	int32_t Backslash(int32_t i, bool raw);
	int32_t Code(int32_t i);
	int32_t Number(int32_t i);
	int32_t Word(int32_t i, uint8_t statement, bool after_dot);
	int32_t StringStart(int32_t start, int32_t quote, bool f, bool raw);
	int32_t Decorator(int32_t i);
	bool SoftKeyword(int32_t i, bool match);
	bool TypeAlias(int32_t i) const;
	bool Wildcard(int32_t i) const;
	uint16_t& Depth() { return c_.count ? c_.Top().depth : c_.depth; }
	// Opens a level; false when the nesting is too deep for the state.
	bool Push(uint8_t bits, uint8_t quote)
	{
		if (c_.count >= kMaxLevels)
			return false;
		c_.levels[c_.count++] = {bits, quote, 0};
		return true;
	}
	// The f-string that the field on top belongs to.
	int Owner() const
	{
		int k = c_.count - 1;
		while (k > 0 && (c_.levels[k].bits & kField))
			k--;
		return k;
	}

	const char* t_;
	Context& c_;
	std::vector<Span>* spans_;
	Probe* probe_;
	int32_t end_ = 0;
	// 2 at the start of a logical line, 1 where a simple statement may start (after a
	// semicolon, or after the colon of a compound statement's header), else 0.
	uint8_t statement_ = 0;
	bool after_dot_ = false;
	bool escaped_ = false;  // the line ends in a backslash that continues it
};

int32_t Lexer::SkipBlanks(int32_t i) const
{
	while (i < end_ && (IsBlank(At(i)) || IsBom(i)))
		i += IsBom(i) ? 3 : 1;
	return i;
}

void Lexer::Line(int32_t begin, int32_t end)
{
	bool logical_start = c_.count == 0 && c_.string == 0 && c_.depth == 0 && !(c_.flags & kContinued);
	if (logical_start)
		c_.flags = 0;
	c_.flags &= static_cast<uint8_t>(~kContinued);
	statement_ = logical_start ? 2 : 0;
	after_dot_ = (c_.flags & kAfterDot) != 0;
	c_.flags &= static_cast<uint8_t>(~kAfterDot);
	Tokens(begin, end);
	if (after_dot_ && c_.string == 0 && c_.InCode())
		c_.flags |= kAfterDot;
	LineEnd();
}

void Lexer::Tokens(int32_t begin, int32_t end)
{
	end_ = end;
	escaped_ = false;
	int32_t i = begin;
	while (i < end) {
		int32_t next;
		if (c_.string != 0)
			next = PlainString(i);
		else if (c_.count == 0 || (c_.Top().bits & (kField | kFormat)) == kField)
			next = Code(i);
		else if (c_.Top().bits & kField)
			next = FormatSpecifier(i);
		else
			next = FStringText(i);
		i = next > i ? next : i + 1;  // every step moves on: the view's thread never hangs here
	}
}

// What a line end does to what is open: triple-quoted strings and replacement fields go
// on; a string with one quote goes on only after a backslash, and is closed otherwise
// (Python takes it for an error), with the single-quoted f-string around it.
void Lexer::LineEnd()
{
	if (c_.string != 0) {
		if ((c_.string & 0x80) || escaped_)
			return;
		c_.string = 0;
		for (int k = c_.count - 1; k >= 0; k--) {
			const Level& level = c_.levels[k];
			if (!(level.bits & kField) && !(level.bits & kTriple)) {
				c_.count = static_cast<uint8_t>(k);
				break;
			}
		}
		return;
	}
	if (c_.count == 0) {
		if (escaped_)
			c_.flags |= kContinued;
		return;
	}
	Level& top = c_.Top();
	if (!(top.bits & kField)) {
		if (!(top.bits & kTriple) && !escaped_)
			c_.count--;
	} else if ((top.bits & kFormat) && !(c_.levels[Owner()].bits & kTriple)) {
		// Python reads the next line of a one-line f-string's format specifier as code.
		top.bits &= static_cast<uint8_t>(~kFormat);
	}
}

int32_t Lexer::PlainString(int32_t i)
{
	char quote = static_cast<char>(c_.string & 0x7f);
	bool triple = (c_.string & 0x80) != 0;
	int32_t start = i;
	bool closed = false;
	while (i < end_) {
		char c = t_[i];
		if (c == '\\') {
			if (i + 1 >= end_) {
				escaped_ = true;
				i = end_;
				break;
			}
			i += 2;
			continue;
		}
		i++;
		if (c == quote) {
			if (!triple) {
				closed = true;
				break;
			}
			if (i + 1 < end_ && t_[i] == quote && t_[i + 1] == quote) {
				i += 2;
				closed = true;
				break;
			}
		}
	}
	Add(spans_, start, i, kString);
	if (closed)
		c_.string = 0;
	return i;
}

// A backslash in an f-string's text at i: where the text goes on.
int32_t Lexer::Backslash(int32_t i, bool raw)
{
	if (i + 1 >= end_) {
		escaped_ = true;
		return end_;
	}
	char next = t_[i + 1];
	if (next == '{' || next == '}')
		return i + 1;  // the brace is what it would be without it
	if (!raw && next == 'N' && i + 2 < end_ && t_[i + 2] == '{') {
		const void* close = memchr(t_ + i + 3, '}', static_cast<size_t>(end_ - i - 3));
		if (close != nullptr)
			return static_cast<int32_t>(static_cast<const char*>(close) - t_) + 1;
	}
	return i + 2;
}

// The text of the f-string on top: up to a replacement field, or the closing quote.
int32_t Lexer::FStringText(int32_t i)
{
	Level& level = c_.Top();
	char quote = static_cast<char>(level.quote);
	bool triple = (level.bits & kTriple) != 0;
	bool raw = (level.bits & kRaw) != 0;
	int32_t start = i;
	while (i < end_) {
		char c = t_[i];
		if (c == '\\') {
			i = Backslash(i, raw);
		} else if (c == '{' || c == '}') {
			if (i + 1 < end_ && t_[i + 1] == c) {
				i += 2;  // a brace written twice is one brace of text
			} else if (c == '{' && Push(kField, 0)) {
				Add(spans_, start, i, kString);
				return i + 1;
			} else {
				i++;
			}
		} else if (c == quote && (!triple || (i + 2 < end_ && t_[i + 1] == quote && t_[i + 2] == quote))) {
			i += triple ? 3 : 1;
			Add(spans_, start, i, kString);
			c_.count--;
			return i;
		} else {
			i++;
		}
	}
	Add(spans_, start, i, kString);
	return i;
}

// A format specifier: text up to a nested field or the end of the field.
int32_t Lexer::FormatSpecifier(int32_t i)
{
	int owner = Owner();
	const Level& string = c_.levels[owner];
	char quote = static_cast<char>(string.quote);
	bool triple = (string.bits & kTriple) != 0;
	int32_t start = i;
	while (i < end_) {
		char c = t_[i];
		if (c == '\\') {
			i = Backslash(i, (string.bits & kRaw) != 0);
		} else if (c == '{' && Push(kField, 0)) {
			Add(spans_, start, i, kString);
			return i + 1;
		} else if (c == '}') {
			Add(spans_, start, i, kString);
			c_.count--;
			return i + 1;
		} else if (c == quote && (!triple || (i + 2 < end_ && t_[i + 1] == quote && t_[i + 2] == quote))) {
			// The string ends before its field does: an error, closed here so that it
			// does not run on.
			Add(spans_, start, i, kString);
			i += triple ? 3 : 1;
			Add(spans_, i - (triple ? 3 : 1), i, kString);
			c_.count = static_cast<uint8_t>(owner);
			return i;
		} else {
			i++;
		}
	}
	Add(spans_, start, i, kString);
	return i;
}

// One token of code, outside f-strings or in a replacement field.
int32_t Lexer::Code(int32_t i)
{
	unsigned char c = At(i);
	if (IsBlank(c))
		return i + 1;
	if (IsBom(i))
		return i + 3;
	if (c == '#') {
		Add(spans_, i, end_, kComment);
		return end_;
	}
	if (c == '\\') {
		// Joins lines (at the line's end), so it is no token.
		if (i + 1 >= end_)
			escaped_ = true;
		return i + 1;
	}
	uint8_t statement = statement_;
	statement_ = 0;
	bool after_dot = after_dot_;
	after_dot_ = false;
	if (probe_ != nullptr && c_.count == 0)
		probe_->last_colon = false;
	if (IsIdentifierStart(c))
		return Word(i, statement, after_dot);
	c_.flags &= static_cast<uint8_t>(~kAfterDef);
	if (IsDigit(c) || (c == '.' && i + 1 < end_ && IsDigit(At(i + 1))))
		return Number(i);
	switch (c) {
	case '\'':
	case '"':
		return StringStart(i, i, false, false);
	case '@':
		if (statement == 2 && c_.count == 0)
			return Decorator(i);
		return i + 1;
	case '(':
	case '[':
	case '{':
		if (Depth() < kMaxDepth)
			Depth()++;
		return i + 1;
	case ')':
	case ']':
	case '}':
		if (c == '}' && c_.count != 0 && c_.Top().depth == 0) {
			c_.count--;  // the replacement field ends
			return i + 1;
		}
		if (Depth() > 0)
			Depth()--;
		return i + 1;
	case ':':
		if (Depth() != 0)
			return i + 1;
		if (c_.count != 0) {
			c_.Top().bits |= kFormat;  // even before =: a field's walrus needs brackets
			return i + 1;
		}
		if (i + 1 < end_ && t_[i + 1] == '=')
			return i + 2;
		if (probe_ != nullptr) {
			probe_->any_colon = true;
			probe_->last_colon = true;
		}
		c_.flags &= static_cast<uint8_t>(~kPattern);
		if (c_.flags & kCompound) {
			c_.flags &= static_cast<uint8_t>(~kCompound);
			statement_ = 1;
		}
		return i + 1;
	case ';':
		if (c_.count == 0 && c_.depth == 0) {
			c_.flags &= static_cast<uint8_t>(~(kPattern | kCompound));
			statement_ = 1;
		}
		return i + 1;
	case '.':
		after_dot_ = true;
		return i + 1;
	default:
		return i + 1;
	}
}

// A number as Python's tokenizer reads one: it ends where a name begins, so `1if` is a
// number and a keyword, and `1.5e3.real` a number, a dot and a name.
int32_t Lexer::Number(int32_t i)
{
	int32_t start = i;
	auto digits = [&](int32_t p, auto valid) {
		// Digits with single underscores between them, from p (which holds one).
		p++;
		while (p < end_) {
			if (valid(At(p)))
				p++;
			else if (At(p) == '_' && p + 1 < end_ && valid(At(p + 1)))
				p += 2;
			else
				break;
		}
		return p;
	};
	auto decimal = [](unsigned char d) { return d >= '0' && d <= '9'; };
	if (At(i) == '0' && i + 2 < end_) {
		unsigned char x = At(i + 1) | 0x20;
		bool (*valid)(unsigned char) = nullptr;
		if (x == 'x')
			valid = [](unsigned char d) { return IsDigit(d) || ((d | 0x20) >= 'a' && (d | 0x20) <= 'f'); };
		else if (x == 'o')
			valid = [](unsigned char d) { return d >= '0' && d <= '7'; };
		else if (x == 'b')
			valid = [](unsigned char d) { return d == '0' || d == '1'; };
		if (valid != nullptr) {
			int32_t p = i + 2;
			if (At(p) == '_' && p + 1 < end_)
				p++;
			if (valid(At(p))) {
				i = digits(p, valid);
				Add(spans_, start, i, kNumber);
				return i;
			}
		}
	}
	bool is_float = false;
	int32_t whole_end = i;
	if (At(i) != '.') {
		i = digits(i, decimal);
		whole_end = i;
	}
	if (i < end_ && At(i) == '.') {
		is_float = true;
		i++;
		if (i < end_ && IsDigit(At(i)))
			i = digits(i, decimal);
	}
	if (i < end_ && (At(i) | 0x20) == 'e') {
		int32_t p = i + 1;
		if (p < end_ && (At(p) == '+' || At(p) == '-'))
			p++;
		if (p < end_ && IsDigit(At(p))) {
			i = digits(p, decimal);
			is_float = true;
		}
	}
	if (i < end_ && (At(i) | 0x20) == 'j') {
		i++;
	} else if (!is_float && At(start) == '0') {
		// An integer that starts with 0 is zeros only: what follows is another token.
		i = start + 1;
		while (i < whole_end && (At(i) == '0' || (At(i) == '_' && i + 1 < whole_end && At(i + 1) == '0')))
			i += At(i) == '_' ? 2 : 1;
	}
	Add(spans_, start, i, kNumber);
	return i;
}

// The flags of a string prefix (r, u, b, f and t, as Python allows them), or -1.
int PrefixFlags(const char* p, int32_t n)
{
	if (n > 2)
		return -1;
	int flags = 0;  // 1 raw, 2 f-string, 4 bytes, 8 u
	for (int32_t k = 0; k < n; k++) {
		int bit;
		switch (p[k] | 0x20) {
		case 'r': bit = 1; break;
		case 'f':
		case 't': bit = 2; break;
		case 'b': bit = 4; break;
		case 'u': bit = 8; break;
		default: return -1;
		}
		if (flags & bit)
			return -1;
		flags |= bit;
	}
	if ((flags & 8) && flags != 8)
		return -1;  // u stands alone
	if ((flags & 6) == 6)
		return -1;  // no bytes f-strings
	return flags;
}

int32_t Lexer::Word(int32_t i, uint8_t statement, bool after_dot)
{
	int32_t start = i;
	while (i < end_ && IsIdentifierByte(At(i)) && !IsBom(i))
		i++;
	if (i < end_ && (t_[i] == '\'' || t_[i] == '"')) {
		int flags = PrefixFlags(t_ + start, i - start);
		if (flags >= 0) {
			c_.flags &= static_cast<uint8_t>(~kAfterDef);
			return StringStart(start, i, (flags & 2) != 0, (flags & 1) != 0);
		}
	}
	uint16_t kind = WordOf(t_ + start, i - start);
	bool top = c_.count == 0;
	TokenClass token = kPlain;
	if (c_.flags & kAfterDef) {
		c_.flags &= static_cast<uint8_t>(~kAfterDef);
		token = kDefinition;
	} else if (kind == 0) {
		// A name of the program's own: the most common word by far.
	} else if (kind & kWordKeyword) {
		token = kKeyword;
		if (kind & kWordDefiner)
			c_.flags |= kAfterDef;
		if (top && c_.depth == 0) {
			if (kind & kWordIf)
				c_.flags &= static_cast<uint8_t>(~kPattern);  // a case clause's guard
			if ((kind & kWordCompound) && statement == 2)
				c_.flags |= kCompound;
		}
	} else if (top && statement == 2 && (kind & (kWordMatch | kWordCase))) {
		if (SoftKeyword(i, (kind & kWordMatch) != 0)) {
			token = kSoftKeyword;
			if (kind & kWordCase)
				c_.flags |= kPattern | kCompound;
		}
	} else if (top && statement != 0 && (kind & kWordType) && TypeAlias(i)) {
		token = kSoftKeyword;
	} else if (top && (c_.flags & kPattern) && (kind & kWordUnderscore) && !after_dot && Wildcard(i)) {
		token = kSoftKeyword;
	}
	if (token == kPlain && !after_dot && (kind & kWordBuiltin))
		token = kBuiltin;
	Add(spans_, start, i, token);
	return i;
}

int32_t Lexer::StringStart(int32_t start, int32_t quote_at, bool f, bool raw)
{
	char quote = t_[quote_at];
	bool triple = quote_at + 2 < end_ && t_[quote_at + 1] == quote && t_[quote_at + 2] == quote;
	int32_t body = quote_at + (triple ? 3 : 1);
	Add(spans_, start, body, kString);
	if (f && c_.count + 2 <= kMaxLevels) {
		Push(static_cast<uint8_t>((triple ? kTriple : 0) | (raw ? kRaw : 0)), static_cast<uint8_t>(quote));
		return body;
	}
	c_.string = static_cast<uint8_t>(quote | (triple ? 0x80 : 0));
	return body;
}

// `@` and the dotted name after it, at the start of a statement.
int32_t Lexer::Decorator(int32_t i)
{
	Add(spans_, i, i + 1, kDecorator);
	i++;
	for (;;) {
		int32_t j = SkipBlanks(i);
		if (j >= end_ || !IsIdentifierStart(At(j)) || IsBom(j))
			return i;
		int32_t k = j;
		while (k < end_ && IsIdentifierByte(At(k)))
			k++;
		if (WordOf(t_ + j, k - j) & kWordKeyword)
			return i;  // an expression: @False or f
		Add(spans_, j, k, kDecorator);
		i = k;
		j = SkipBlanks(k);
		if (j >= end_ || t_[j] != '.')
			return i;
		Add(spans_, j, j + 1, kDecorator);
		i = j + 1;
	}
}

// Whether `match` or `case` at the start of a logical line, ending at i, starts a match
// statement or a case clause. What follows tells most cases: a name, a number, a
// string or a brace can only follow the keyword. After a bracket or a sign it may be a
// call, a subscript or an operation on a variable of that name, so the line's colon
// decides: for match the line's last token, for case a colon outside brackets. When
// the statement goes on past this line, a blank before the bracket tells it.
bool Lexer::SoftKeyword(int32_t i, bool match)
{
	int32_t j = SkipBlanks(i);
	if (j >= end_)
		return false;
	unsigned char c = At(j);
	bool ambiguous = false;
	if (IsIdentifierStart(c)) {
		int32_t k = j;
		while (k < end_ && IsIdentifierByte(At(k)))
			k++;
		uint16_t next = WordOf(t_ + j, k - j);
		if (k < end_ && (t_[k] == '\'' || t_[k] == '"') && PrefixFlags(t_ + j, k - j) >= 0)
			return true;
		if (!(next & kWordKeyword) || (next & kWordLiteral))
			return true;
		if (!(match && (next & kWordOperand)))
			return false;
		ambiguous = true;
	} else if (IsDigit(c) || c == '\'' || c == '"' || c == '{') {
		return true;
	} else if (c == '.' && j + 1 < end_ && (IsDigit(At(j + 1)) || At(j + 1) == '.')) {
		return true;  // a number or ...
	} else if (strchr("([-+*~", c) != nullptr && c != '\0') {
		ambiguous = true;
	}
	if (!ambiguous)
		return false;
	Context context;
	Probe probe;
	Lexer ahead(t_, &context, nullptr, &probe);
	ahead.Tokens(i, end_);
	bool resolved = context.count == 0 && context.string == 0 && context.depth == 0 && !ahead.EndsEscaped();
	if (resolved)
		return match ? probe.last_colon : probe.any_colon;
	return j > i;
}

// Whether `type` ending at i starts a type alias: a name follows it.
bool Lexer::TypeAlias(int32_t i) const
{
	int32_t j = SkipBlanks(i);
	if (j == i || j >= end_ || !IsIdentifierStart(At(j)) || IsBom(j))
		return false;
	int32_t k = j;
	while (k < end_ && IsIdentifierByte(At(k)))
		k++;
	if (k < end_ && (t_[k] == '\'' || t_[k] == '"'))
		return false;
	return !(WordOf(t_ + j, k - j) & kWordKeyword);
}

// Whether `_` ending at i is the wildcard of a pattern, not a name in a value pattern
// (_.x), a class pattern (_()) or a keyword pattern (_=1).
bool Lexer::Wildcard(int32_t i) const
{
	int32_t j = SkipBlanks(i);
	return j >= end_ || (t_[j] != '.' && t_[j] != '(' && !(t_[j] == '=' && (j + 1 >= end_ || t_[j + 1] != '=')));
}

}  // namespace

State LexLine(const char* text, int32_t length, State state, std::vector<Span>* spans)
{
	Context context;
	Decode(state, &context);
	Lexer lexer(text, &context, spans);
	// A CR ends a physical line, as Python reads it: the CR of a CR LF, and a lone one.
	int32_t begin = 0;
	for (;;) {
		const void* cr = begin < length ? memchr(text + begin, '\r', static_cast<size_t>(length - begin)) : nullptr;
		int32_t end = cr != nullptr ? static_cast<int32_t>(static_cast<const char*>(cr) - text) : length;
		lexer.Line(begin, end);
		if (cr == nullptr || end + 1 >= length)
			break;
		begin = end + 1;
	}
	return Encode(context);
}

TokenClass ClassAt(const std::vector<Span>& spans, int32_t column)
{
	auto it = std::upper_bound(spans.begin(), spans.end(), column,
		[](int32_t c, const Span& span) { return c < span.start; });
	if (it == spans.begin())
		return kPlain;
	--it;
	return column < it->end ? it->token : kPlain;
}

}  // namespace python_colour
