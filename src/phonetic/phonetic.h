// Phonetic keys: names that sound alike get equal keys.
//
// A word key is four characters, a first character and three digits 0 to 6, in the Soundex
// manner but with rules of its own for Windows-1252 text with Portuguese accents: most accented
// vowels, ç and ñ fold to plain letters, W codes like B F P V, a leading H is dropped and an
// apostrophe counts as a blank. A text key is the distinct word keys of a text in the order they
// first occur. Keys are stored in database columns and indexes, so every byte of them is fixed:
// change nothing here without the differential tests that hold the fast code to the literal
// model of the rules (tests/model), and the frozen keys (tests/data/frozen-keys.tsv).
//
// A text comes in Windows-1252, or in UTF-8 from the hosts that hold UTF-8: the key of a UTF-8
// text is, byte for byte, the key of its Windows-1252 form as encoding/ converts it (a character
// that Windows-1252 lacks keys as its base letter or as '?'), read without making that form.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace pelmudf {

// How the bytes of a text are read.
enum class KeyInput { kWindows1252, kUtf8 };

// The readings of a short text, which give the same bytes: the letter loop, which runs
// everywhere; the window, which reads up to 64 bytes at once with AVX2 and BMI2, where pext is
// fast; and the window reading a copy of the text, which valgrind can follow (the window reads
// past a text's end inside its page, as an optimised strlen does). The library picks on its first
// call, the window when the processor has it; a build with PELMUDF_KEY_WINDOW_COPY reads every
// window through a copy, whichever is picked.
// tests and benchmarks pick one themselves. UseKeyReading is false, and changes nothing, for a
// window the processor cannot run.
enum class KeyReading { kLetterLoop, kWindow, kWindowThroughCopy };
bool ProcessorRunsKeyWindow();

// What the window's choice reads of CPUID: the vendor (leaf 0's ebx, edx, ecx), leaf 1's eax
// (family and model) and ecx, XCR0 (0 when the system does not let it be read), leaf 7's ebx.
struct CpuidFacts {
    unsigned vendor[3] = {};
    unsigned signature = 0;
    unsigned features = 0;
    unsigned enabledState = 0;
    unsigned extendedFeatures = 0;
};
// Whether a processor with these facts runs the window well: AVX2, BMI1 and BMI2, POPCNT, the
// ymm registers kept by the system, and pext not microcode (AMD before Zen 3).
bool KeyWindowFits(const CpuidFacts& facts);
KeyReading CurrentKeyReading();
bool UseKeyReading(KeyReading reading);

// The text key of `text`, the distinct keys of its words concatenated in the order they first
// occur (the empty text when no word has one), written into `key` and reusing its storage. On
// any failure `key` is empty. `text` must not point into `key`.
void WriteTextKey(std::string_view text, Text& key);

// The forms the hosts call once per row: the key written at the start of `buffer` and followed
// by a NUL, its length returned. `buffer` is grown when it must be, and its size says nothing
// about the key: a thread that keeps one buffer for its rows allocates nothing once it has
// room, and storage beyond kKeptCapacity that a long text needed is given back at the next call.
// `scratch` is used for rare texts only (a long UTF-8 text, one with control bytes inside); keep it
// too. On any failure the key is empty. Neither `text` nor `utf8` may point into either buffer.
std::size_t WriteTextKeyInto(std::string_view text, KeyInput input, Text& buffer, Text& scratch);

// The same for a text that ends at its first NUL, read where it lies without measuring it first.
std::size_t WriteTextKeyOfCString(const char* text, KeyInput input, Text& buffer, Text& scratch);

// The key of a UTF-8 text written in UTF-8, for the hosts that take their results so: the key
// WriteTextKeyInto gives it, converted. Its digits are ASCII and so is nearly every first
// character (only one after a dropped H may not be), so the key is nearly always those bytes as
// they are, and then costs nothing more.
std::size_t WriteUtf8KeyInto(std::string_view utf8, Text& buffer, Text& scratch);
std::size_t WriteUtf8KeyOfCString(const char* utf8, Text& buffer, Text& scratch);

// For a host that is not told a text's encoding and reads a text as UTF-8 when it is well-formed
// UTF-8 throughout: true when the text up to its first NUL is, with WriteUtf8KeyInto's key of
// it in `buffer` and its length in `length`; false when it is not, and then `buffer` holds
// nothing of use. The key's reading tells it, without a pass of its own over the text.
bool WriteUtf8KeyIfWellFormed(std::string_view text, Text& buffer, Text& scratch,
                              std::size_t& length);

// The same host's rule in one reading, where the window finds it (a short text, read as UTF-8
// when it is well-formed UTF-8 up to its first NUL, else as Windows-1252): true with the key,
// which is then ASCII and so the same bytes in either encoding, in `buffer` and its length in
// `length`. False leaves the text to WriteUtf8KeyIfWellFormed and WriteTextKeyInto, and always
// so under the letter loop. A failure gives true and the empty key, as the other forms do.
bool WriteUtf8OrWindows1252KeyAtOnce(std::string_view text, Text& buffer, std::size_t& length);

}  // namespace pelmudf
