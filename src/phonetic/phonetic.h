// Phonetic keys: names that sound alike get equal keys.
//
// A word key is four characters, a first character and three digits 0 to 6, in the Soundex
// manner but with rules of its own for Windows-1252 text with Portuguese accents: most accented
// vowels, ç and ñ fold to plain letters, W codes like B F P V, a leading H is dropped and an
// apostrophe counts as a blank. A text key is the distinct word keys of a text in the order they
// first occur. Keys are stored in database columns and indexes, so every byte of them is fixed:
// change nothing here without the differential tests that hold the fast code to the plain rules.
#pragma once

#include <string_view>

#include "text/text.h"

namespace pelmudf {

// A copy of t, the same length, with À-Ä Ç È-Ë Ì-Ï Ñ Ò-Õ Ù-Ü folded to A C E I N O U and their
// lower-case forms to a c e i n o u. Every other byte stays: Å Æ Ö Ø Ý ß, å æ ö ø ý ÿ included.
Text FoldAccents(std::string_view t);

// The digit "1" to "6" of the letter group that holds the one character given (after ASCII
// upper-casing), or the empty text: vowels, H, Y, digits, blanks, punctuation, unfolded accented
// letters and anything that is not a single character give nothing.
Text LetterGroupDigit(std::string_view character);

// The four-character key of a word as the text cut it, possibly with the space that ended it
// (that space counts towards the four characters a word needs); empty when the word has no key.
Text WordKey(std::string_view word);

// The distinct keys of every word of text, concatenated; the empty text when no word has one.
Text TextKey(std::string_view text);

// TextKey written into `key`, reusing its storage: hosts call this once per row, and a thread's
// buffer that already has room makes the call allocate nothing. On any failure `key` is empty.
// `text` must not point into `key`.
void WriteTextKey(std::string_view text, Text& key);

}  // namespace pelmudf
