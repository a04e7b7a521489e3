// The words the Python lexer knows (keywords, builtins, the soft keywords), each with what
// it may begin, and the byte classes of names.
#pragma once

#include <cstdint>

namespace python_colour {
namespace lexing {

// What the lexer knows of a word, found with one look-up.
enum : uint16_t {
	kWordKeyword = 1,
	kWordBuiltin = 2,
	kWordDefiner = 4,     // def, class
	kWordCompound = 8,    // begins a compound statement
	kWordIf = 16,
	kWordLiteral = 32,    // None, True, False
	kWordOperand = 64,    // not, lambda, await: may begin a match subject
	kWordMatch = 128,
	kWordCase = 256,
	kWordType = 512,
	kWordUnderscore = 1024,
};

// What the lexer knows of the word of n bytes at p: a set of the flags above, 0 for a name.
uint16_t WordOf(const char* p, int32_t n);

inline bool IsIdentifierStart(unsigned char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

inline bool IsIdentifierByte(unsigned char c)
{
	return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

inline bool IsDigit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

inline bool IsBlank(unsigned char c)
{
	return c == ' ' || c == '\t' || c == '\f';
}

}  // namespace lexing
}  // namespace python_colour
