// Phonetic keys: names that sound alike get equal keys.
//
// A word key is four characters, a first character and three digits 0 to 6, in the Soundex
// manner but with rules of its own for Windows-1252 text with Portuguese accents: most accented
// vowels, ç and ñ fold to plain letters, W codes like B F P V, a leading H is dropped and an
// apostrophe counts as a blank. A text key is the distinct word keys of a text in the order they
// first occur. Keys are stored in database columns and indexes, so every byte of them is fixed:
// change nothing here without the differential tests that hold the fast code to the literal
// model of the rules (tests/model), and the frozen keys (tests/data/frozen-keys.tsv).
#pragma once

#include <string_view>

#include "text/text.h"

namespace pelmudf {

// The text key of `text`, the distinct keys of its words concatenated in the order they first
// occur (the empty text when no word has one), written into `key` and reusing its storage:
// hosts call this once per row, and a thread's buffer that already has room makes the call
// allocate nothing. On any failure `key` is empty. `text` must not point into `key`.
void WriteTextKey(std::string_view text, Text& key);

}  // namespace pelmudf
