// How many columns of a monospaced text a character takes, as terminals count them:
// 2 for wide and fullwidth characters (CJK, Hangul syllables, most emoji), 0 for
// combining marks and other characters that join the one before, 1 for the rest.
#pragma once

#include <cstdint>

int char_columns(uint32_t code_point);
// The Unicode version the table was made from.
const char* char_columns_unicode();
// The code point of the UTF-8 sequence of `length` bytes at `bytes`; U+FFFD when it is
// not one whole, shortest sequence.
uint32_t utf8_code_point(const char* bytes, int length);
