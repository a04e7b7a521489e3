/*
 * Answers what the lexer needs to know of a word with a single hash look-up that gives a set of
 * flags. The word lists are entered into one fixed table when the program starts, and WordOf only
 * reads it after that, so look-ups take no lock. A word on several lists gets the flags of them
 * all. BuiltinNames reads the builtin list directly, not the table.
 */
#include "PythonWords.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "PythonColour.h"

namespace python_colour {

namespace {

// Sorted.
const std::string_view kKeywords[] = {
	"False", "None", "True", "and", "as", "assert", "async", "await", "break", "class",
	"continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global",
	"if", "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return",
	"try", "while", "with", "yield",
};

// What dir(builtins) holds in Python 3.11 to 3.13 (with the site module's exit, quit,
// help, copyright, credits and license), less the keywords and the module's own
// attributes, with __import__.
const std::string_view kBuiltins[] = {
	"ArithmeticError", "AssertionError", "AttributeError", "BaseException",
	"BaseExceptionGroup", "BlockingIOError", "BrokenPipeError", "BufferError", "BytesWarning",
	"ChildProcessError", "ConnectionAbortedError", "ConnectionError",
	"ConnectionRefusedError", "ConnectionResetError", "DeprecationWarning", "EOFError",
	"Ellipsis", "EncodingWarning", "EnvironmentError", "Exception", "ExceptionGroup",
	"FileExistsError", "FileNotFoundError", "FloatingPointError", "FutureWarning",
	"GeneratorExit", "IOError", "ImportError", "ImportWarning", "IndentationError",
	"IndexError", "InterruptedError", "IsADirectoryError", "KeyError", "KeyboardInterrupt",
	"LookupError", "MemoryError", "ModuleNotFoundError", "NameError", "NotADirectoryError",
	"NotImplemented", "NotImplementedError", "OSError", "OverflowError",
	"PendingDeprecationWarning", "PermissionError", "ProcessLookupError",
	"PythonFinalizationError", "RecursionError", "ReferenceError", "ResourceWarning",
	"RuntimeError", "RuntimeWarning", "StopAsyncIteration", "StopIteration", "SyntaxError",
	"SyntaxWarning", "SystemError", "SystemExit", "TabError", "TimeoutError", "TypeError",
	"UnboundLocalError", "UnicodeDecodeError", "UnicodeEncodeError", "UnicodeError",
	"UnicodeTranslateError", "UnicodeWarning", "UserWarning", "ValueError", "Warning",
	"ZeroDivisionError", "__import__", "abs", "aiter", "all", "anext", "any", "ascii", "bin",
	"bool", "breakpoint", "bytearray", "bytes", "callable", "chr", "classmethod", "compile",
	"complex", "copyright", "credits", "delattr", "dict", "dir", "divmod", "enumerate", "eval",
	"exec", "exit", "filter", "float", "format", "frozenset", "getattr", "globals", "hasattr",
	"hash", "help", "hex", "id", "input", "int", "isinstance", "issubclass", "iter", "len",
	"license", "list", "locals", "map", "max", "memoryview", "min", "next", "object", "oct",
	"open", "ord", "pow", "print", "property", "quit", "range", "repr", "reversed", "round",
	"set", "setattr", "slice", "sorted", "staticmethod", "str", "sum", "super", "tuple", "type",
	"vars", "zip",
};

}  // namespace

namespace lexing {

namespace {

// Open addressing over a power of two, a few times the words it holds: a name that is
// none of them usually stops at the first empty slot.
class WordTable {
public:
	// The lists overlap on purpose, since Put adds flags to a word already there: "class" ends as
	// 1 | 4 | 8 = 13 and "type", also a builtin, as 2 | 512 = 514. "match", "case" and "_" get no
	// keyword flag, because they can be plain names too.
	WordTable()
	{
		for (std::string_view w : kKeywords)
			Put(w, kWordKeyword);
		for (std::string_view w : kBuiltins)
			Put(w, kWordBuiltin);
		for (std::string_view w : {"def", "class"})
			Put(w, kWordDefiner);
		for (std::string_view w : {"async", "class", "def", "elif", "else", "except", "finally", "for", "if",
				"try", "while", "with"})
			Put(w, kWordCompound);
		Put("if", kWordIf);
		for (std::string_view w : {"None", "True", "False"})
			Put(w, kWordLiteral);
		for (std::string_view w : {"not", "lambda", "await"})
			Put(w, kWordOperand);
		Put("match", kWordMatch);
		Put("case", kWordCase);
		Put("type", kWordType);
		Put("_", kWordUnderscore);
	}

	uint16_t Find(const char* p, int32_t n) const
	{
		// Longer names cannot be in the table, so they are not even hashed.
		if (n > kLongest)
			return 0;
		for (uint32_t h = Hash(p, n);; h = (h + 1) & (kSlots - 1)) {
			const Slot& slot = slots_[h];
			// Words are never removed, so an empty slot proves that the word is not further along
			// the probe.
			if (slot.length == 0)
				return 0;
			if (slot.length == n && memcmp(slot.text, p, static_cast<size_t>(n)) == 0)
				return slot.kind;
		}
	}

private:
	// Must stay a power of two for the mask to wrap a probe from 1023 to 0, and well above the
	// number of words (fewer than 200): a probe for an unknown word ends only at an empty slot.
	static constexpr uint32_t kSlots = 1024;
	// The longest word held has 25 bytes; a longer one than this limit could be put in but never
	// found.
	static constexpr int32_t kLongest = 32;
	struct Slot {
		const char* text;
		int32_t length;
		uint16_t kind;
	};

	// Mixes the length with the first, middle and last byte, so n must be at least 1. For "if" the
	// middle and last byte are both 'f': h goes 2, 167, 5279, 163751, and the fold and mask give
	// slot 856.
	static uint32_t Hash(const char* p, int32_t n)
	{
		uint32_t h = static_cast<uint32_t>(n);
		h = h * 31 + static_cast<unsigned char>(p[0]);
		h = h * 31 + static_cast<unsigned char>(p[n / 2]);
		h = h * 31 + static_cast<unsigned char>(p[n - 1]);
		return (h ^ (h >> 7)) & (kSlots - 1);
	}

	// Keeps a pointer to the word's bytes, not a copy, so the word must outlive the table, as
	// string literals do.
	void Put(std::string_view word, uint16_t kind)
	{
		int32_t n = static_cast<int32_t>(word.size());
		for (uint32_t h = Hash(word.data(), n);; h = (h + 1) & (kSlots - 1)) {
			Slot& slot = slots_[h];
			// A new word is claimed with no flags, then matches itself in the test below, which
			// adds them.
			if (slot.length == 0)
				slot = {word.data(), n, 0};
			if (slot.length == n && memcmp(slot.text, word.data(), word.size()) == 0) {
				slot.kind |= kind;
				return;
			}
		}
	}

	Slot slots_[kSlots] = {};
};

const WordTable kWords;

}  // namespace

uint16_t WordOf(const char* p, int32_t n)
{
	return kWords.Find(p, n);
}

}  // namespace lexing

std::vector<std::string_view> BuiltinNames()
{
	// Copies the views only; their text is in literals, so it stays valid for the whole run.
	return std::vector<std::string_view>(std::begin(kBuiltins), std::end(kBuiltins));
}

}  // namespace python_colour
