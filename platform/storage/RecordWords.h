// The words of the program's own record files (the save journal, the unsaved-text
// files): any bytes as one word of a line, and 64-bit numbers in hex.
#pragma once

#include <string>

#include <SupportDefs.h>

// Every byte outside '!'..'~', and '%', as %XX, so that the word holds no blank.
std::string record_escaped(const std::string& text);
// The bytes of an escaped word; false for a broken %XX.
bool record_unescaped(const std::string& word, std::string* out);
// 16 hex digits.
std::string record_hex(uint64 value);
