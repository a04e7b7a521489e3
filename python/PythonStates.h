// The state a line of Python starts in, decoded: the brackets, f-strings and replacement
// fields open around it, and how it packs into the 32-bit State the text view keeps.
#pragma once

#include <cstdint>

#include "PythonColour.h"

namespace python_colour {
namespace lexing {

// One level of f-string nesting: an f-string's text, or a replacement field in it.
struct Level {
	uint8_t bits;   // kField, kTriple, kRaw, kFormat
	uint8_t quote;  // an f-string's quote
	uint16_t depth; // a field's brackets
};

enum : uint8_t {
	kField = 1,   // a replacement field, else an f-string's text
	kTriple = 2,  // of an f-string
	kRaw = 4,     // of an f-string
	kFormat = 8,  // a field in its format specifier
};

// Flags of the code outside f-strings.
enum : uint8_t {
	kContinued = 1,  // the line before ended with a backslash
	kPattern = 2,    // in a case clause's patterns, where _ is the wildcard
	kAfterDef = 4,   // the next name is what def or class defines
	kCompound = 8,   // the statement began with a compound keyword: after its colon
	                 // comes a simple statement
	kAfterDot = 16,  // the line before ended in a dot: its first name is an attribute
};

// An f-string and a field in it take two levels; deeper nesting than this is lexed as
// plain strings (Python itself stops at 150 levels; real code uses two or three).
constexpr int kMaxLevels = 32;
constexpr uint16_t kMaxDepth = 0xffff;

// What a line starts in, decoded. Code may be inside f-strings, and their replacement
// fields hold code again: `levels` is that nesting, outermost first. A plain string left
// open (a triple-quoted one, or one continued with a backslash) sits on top of it all.
struct Context {
	uint16_t depth = 0;  // brackets open in the code outside f-strings
	uint8_t flags = 0;
	uint8_t string = 0;  // an open plain string: 0, else its quote, | 0x80 when triple
	uint8_t count = 0;   // levels in use
	Level levels[kMaxLevels];

	Level& Top() { return levels[count - 1]; }
	bool InCode() const { return count == 0 || (levels[count - 1].bits & (kField | kFormat)) == kField; }
};

// The State for a context. Simple ones are packed in the value; the others are kept in
// a table shared by all threads.
State Encode(const Context& c);
// Any value reads as some context: one never given by Encode reads as kNormal's.
void Decode(State state, Context* c);

}  // namespace lexing
}  // namespace python_colour
