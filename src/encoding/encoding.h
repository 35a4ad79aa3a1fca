// Conversion between UTF-8 and the library's Windows-1252, for the hosts that hand it UTF-8.
//
// Keys are stored in columns and indexes, so the conversion is the library's own, from fixed
// tables: a system library's transliteration may change between versions, and every stored key
// with it. Every text converts, so a key function never refuses a row:
//   - a character that Windows-1252 has becomes its byte;
//   - a Latin letter that it lacks (Latin Extended-A and -B, Latin Extended Additional) becomes
//     its base letter in the same case: Ł l, ę e, ő o, ș s, đ d;
//   - any other character, and every byte of a malformed sequence, becomes '?'.
// One character always gives one byte, so a size declared in characters holds for the result.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace pelmudf {

// The Windows-1252 form of utf8, written into out (its storage reused). True when utf8 was
// well-formed UTF-8 throughout: an overlong form, a surrogate, a code point past U+10FFFF or a
// cut-off sequence is malformed, and each of its bytes gave '?'.
bool Utf8ToWindows1252(std::string_view utf8, Text& out);

// The UTF-8 form of Windows-1252 text, written into out. The five bytes that Windows-1252
// leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) become the C1 controls of the same value, as
// Windows itself converts them.
void Windows1252ToUtf8(std::string_view text, Text& out);

// One character of UTF-8 as Utf8ToWindows1252 converts it: its Windows-1252 byte, and how many
// bytes of the UTF-8 it takes. A byte that starts no well-formed sequence gives '?' and 1.
struct Windows1252Char {
    unsigned char byte;
    std::size_t length;
};

// The character that starts utf8 (not empty); ASCII gives itself.
Windows1252Char FirstCharAsWindows1252(std::string_view utf8);

// True when utf8 is well-formed UTF-8 throughout, as Utf8ToWindows1252 judges it, without
// converting it.
bool IsWellFormedUtf8(std::string_view utf8);

// True when every byte of t is below 0x80: then t is the same text in both encodings.
bool IsAscii(std::string_view t);

// utf8 as Windows-1252: utf8 itself when it is ASCII, else its conversion in `buffer`.
std::string_view FromUtf8(std::string_view utf8, Text& buffer);

// Windows-1252 text as UTF-8: text itself when it is ASCII, else its conversion in `buffer`.
std::string_view ToUtf8(std::string_view text, Text& buffer);

}  // namespace pelmudf
