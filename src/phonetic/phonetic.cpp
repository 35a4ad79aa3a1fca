// The word machine: how the bytes of a word become its four-character key, and how a text is
// cut into words. Which keys join the key text is decided in key_set.h.
#include "phonetic/phonetic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "phonetic/key_set.h"

namespace pelmudf {
namespace {

using phonetic::FourBytes;
using phonetic::KeyBuilder;
using phonetic::kKeyLength;

using ByteTable = std::array<unsigned char, 256>;

struct FoldRange {
    unsigned char first;
    unsigned char last;
    char folded;
};

// Windows-1252 (here the same as ISO 8859-1) accented letters and what they fold to.
constexpr FoldRange kFoldRanges[] = {
    {0xC0, 0xC4, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'}, {0xD1, 0xD1, 'N'},
    {0xD2, 0xD5, 'O'}, {0xD9, 0xDC, 'U'}, {0xE0, 0xE4, 'a'}, {0xE7, 0xE7, 'c'}, {0xE8, 0xEB, 'e'},
    {0xEC, 0xEF, 'i'}, {0xF1, 0xF1, 'n'}, {0xF2, 0xF5, 'o'}, {0xF9, 0xFC, 'u'},
};

struct LetterGroup {
    char digit;
    std::string_view letters;
};

// Tested in this order; the first group holding a character gives its digit. A word's letters
// reach the groups folded and upper-cased, so only capitals A to Z are listed.
constexpr LetterGroup kLetterGroups[] = {
    {'1', "BFPVW"}, {'2', "CGJKQSXZ"}, {'3', "DT"}, {'4', "L"}, {'5', "MN"}, {'6', "R"},
};

constexpr ByteTable kFoldTable = [] {
    ByteTable table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(b);
    }
    for (const FoldRange& range : kFoldRanges) {
        for (unsigned b = range.first; b <= range.last; ++b) {
            table[b] = static_cast<unsigned char>(range.folded);
        }
    }
    return table;
}();

constexpr unsigned char UpperByte(unsigned char b) {
    return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

constexpr char GroupDigitOfUpper(unsigned char upper) {
    for (const LetterGroup& group : kLetterGroups) {
        if (group.letters.find(static_cast<char>(upper)) != std::string_view::npos) {
            return group.digit;
        }
    }
    return 0;
}

// A word is folded, upper-cased and trimmed before it is read. Folding and upper-casing work
// byte by byte and never turn a byte into a blank or a blank into something else, so the fast
// path reads the word's own bytes through these two tables and trims on the raw bytes.
// kKeyCharacter: what a byte of the word is once folded and upper-cased.
// kKeyDigit: the group digit of that character, or 0 for none.
constexpr ByteTable kKeyCharacter = [] {
    ByteTable table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = UpperByte(kFoldTable[b]);
    }
    return table;
}();

constexpr ByteTable kKeyDigit = [] {
    ByteTable table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(GroupDigitOfUpper(kKeyCharacter[b]));
    }
    return table;
}();

constexpr unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

struct WordCode {
    phonetic::KeyBytes bytes{'0', '0', '0', '0'};
    bool present = false;
};

// kScanDigit: kKeyDigit, and kWordEnd for the bytes that end a word in a text. kKeyDigit has
// no kWordEnd, so reading a word by it never stops at a blank.
constexpr unsigned char kWordEnd = 0xFF;
constexpr ByteTable kScanDigit = [] {
    ByteTable table = kKeyDigit;
    table[' '] = table['\r'] = table['\n'] = kWordEnd;
    return table;
}();

// Puts the digits of s[i..end) after the first character of code, equal neighbours collapsed,
// and pads the key with zeros; reads up to end or to a byte whose digit is kWordEnd, and
// returns where it stopped.
//
// The raw key is the first character followed by one digit per coded character; equal
// neighbours then collapse in a single left-to-right pass that never looks back. Within a run
// of equal characters that pass keeps the 1st, 3rd, 5th... and drops the others, so the run
// shrinks to half its length rounded up, independently of the runs around it. Keeping every
// other element of each run as it streams by gives the same characters in the same order, and
// as nothing later changes what came before, the first four kept are the key.
//
// So a word is read by a small machine whose state is what that pass needs to know: how many
// characters are kept (1 to 3, or all 4), the last digit kept (0 for none, or for a first
// character that is no digit 1 to 6) and whether an equal digit next would be dropped. One
// table lookup per letter gives the next state, with no branch on the letters: vowels and
// consonants alternate unpredictably. Each letter's digit is written at the place the next kept
// character goes, where a kept one stays and a dropped one is overwritten; once four are kept
// the place is a spare fifth. Letters are read kLettersAtOnce at a time, which holds a name's
// word; a longer word that has its four characters by then is only scanned for its end.
constexpr std::size_t kLettersAtOnce = 16;

// A letter's digit as a number 1 to 6, 0 for none, kEndClass for a byte that ends a word.
constexpr unsigned kEndClass = 7;
constexpr unsigned kClasses = 8;

template <const ByteTable& digits>
constexpr ByteTable kDigitClass = [] {
    ByteTable table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(digits[b] == kWordEnd ? kEndClass
                                              : digits[b] == 0      ? 0
                                                                    : digits[b] - '0');
    }
    return table;
}();

// A state packs what the pass needs to know into one number, counted in steps of kClasses so
// that the next state is found at state + class:
//   kept - 1 (0 to 2)           times kKeptStep,
//   the last digit kept (0-6)   times kLastDigitStep, in kDigitSlots values,
//   whether an equal digit next is dropped (0 or 1) times kDropStep;
// and kFullState once all four characters are kept. state / kKeptStep is then the place of the
// next kept character after the first, the spare fifth for kFullState. Digits are kept as
// numbers 0 to 6 and made characters once the word is read.
constexpr unsigned kDropStep = kClasses;
constexpr unsigned kLastDigitStep = 2 * kDropStep;
constexpr unsigned kDigitSlots = 8;
constexpr unsigned kKeptStep = kDigitSlots * kLastDigitStep;
constexpr unsigned kFullState = (kKeyLength - 1) * kKeptStep;
static_assert(kDigitSlots > 6, "a slot for each digit 0 to 6");

constexpr unsigned StateOf(unsigned kept, unsigned lastDigit, unsigned dropNextEqual) {
    return kept == kKeyLength
               ? kFullState
               : (kept - 1) * kKeptStep + lastDigit * kLastDigitStep + dropNextEqual * kDropStep;
}

constexpr auto kNextState = [] {
    std::array<std::uint16_t, kFullState + kClasses> next{};
    for (unsigned state = 0; state <= kFullState; state += kClasses) {
        const unsigned kept = state / kKeptStep + 1;
        const unsigned lastDigit = (state / kLastDigitStep) % kDigitSlots;
        const unsigned dropNextEqual = (state / kDropStep) % 2;
        for (unsigned c = 0; c < kClasses; ++c) {
            unsigned to = state;
            if (state != kFullState && c != 0 && c != kEndClass) {
                const bool keep = c != lastDigit || dropNextEqual == 0;
                to = keep ? StateOf(kept + 1, c, 1) : StateOf(kept, lastDigit, 0);
            }
            next[state + c] = static_cast<std::uint16_t>(to);
        }
    }
    return next;
}();

// The state after a word's first character: one kept, and as the last digit its own value when
// it is a digit 1 to 6 (possible after a dropped H), so that an equal digit next collapses.
constexpr auto kFirstState = [] {
    std::array<std::uint16_t, 256> first{};
    for (unsigned b = 0; b < 256; ++b) {
        first[b] = static_cast<std::uint16_t>(StateOf(1, b >= '1' && b <= '6' ? b - '0' : 0U, 1));
    }
    return first;
}();

// Where the word that goes on at s[i] ends: the first byte from i whose class is kEndClass,
// or end. A text that is one long word spends its time here, a byte a step; the loop is kept
// out of line, at the start of a cache line of its own, because where the compiler happened to
// place it inline decided whether it straddled two lines, which halves its speed on the
// processors measured.
template <const ByteTable& digits>
[[gnu::noinline, gnu::aligned(64)]] std::size_t SkipToWordEnd(std::string_view s, std::size_t i,
                                                               std::size_t end) {
    static constexpr const ByteTable& kClass = kDigitClass<digits>;
    while (i < end && kClass[Byte(s[i])] != kEndClass) {
        ++i;
    }
    return i;
}

template <const ByteTable& digits>
std::size_t AppendDigits(std::string_view s, std::size_t i, std::size_t end, WordCode& code) {
    static constexpr const ByteTable& kClass = kDigitClass<digits>;
    std::array<char, kKeyLength + 1> raw{code.bytes[0]};
    char* const afterFirst = raw.data() + 1;
    unsigned state = kFirstState[Byte(raw[0])];
    // Reads one letter; false at the end of the word.
    const auto step = [&](std::size_t at) {
        const unsigned c = kClass[Byte(s[at])];
        if (c == kEndClass) {
            return false;
        }
        afterFirst[state / kKeptStep] = static_cast<char>(c);
        state = kNextState[state + c];
        return true;
    };
    while (i < end) {
        if (state == kFullState) {
            // A long word that has its four characters: only its end is still wanted.
            i = SkipToWordEnd<digits>(s, i, end);
            break;
        }
        // Two letters a round, which halves the loop's own count; the word's end is looked
        // for at every letter all the same.
        const std::size_t stop = std::min(end, i + kLettersAtOnce);
        bool ended = false;
        for (; i + 2 <= stop; i += 2) {
            if (!step(i)) {
                ended = true;
                break;
            }
            if (!step(i + 1)) {
                ++i;
                ended = true;
                break;
            }
        }
        if (!ended && i < stop) {
            ended = !step(i);
            i += ended ? 0 : 1;
        }
        if (ended) {
            break;
        }
    }
    // Only the place after the last kept digit can hold a digit that was not kept; the places
    // after it were never written. Cleared, every unkept place is 0, and the three digits
    // become characters '0' + digit in one step, padding included; the first character stays.
    afterFirst[state / kKeptStep] = 0;
    std::uint32_t bytes = FourBytes(raw.data());
    bytes += std::bit_cast<std::uint32_t>(std::array<char, kKeyLength>{0, '0', '0', '0'});
    std::memcpy(code.bytes.data(), &bytes, kKeyLength);
    return i;
}

// What the first-letter rule made of a word's start.
enum class FirstLetter {
    kTaken,     // the key's first character is set
    kNoKey,     // the word has no key, as far as its first byte goes
    kTrimFirst  // streaming: an H before a blank or the end, which only the trimmed word decides
};

// The first-letter rule: a word's first character, folded and upper-cased, must be A to Z; a
// leading H is dropped and the character after it, whatever it is, comes first instead; an
// apostrophe there is a blank. When the rule gives a first character it is set in code and
// `at` is past it. A word read as the bytes stream by (streaming) is not trimmed, so there an
// H followed by a blank or the end is left to the trimmed word. Inlined into both readers:
// every word passes here, and out of line it cost each name over a dozen instructions more.
template <bool streaming>
[[gnu::always_inline]] inline FirstLetter TakeFirstCharacter(std::string_view s, std::size_t& at,
                                                             std::size_t end, WordCode& code) {
    unsigned char first = kKeyCharacter[Byte(s[at])];
    if (first < 'A' || first > 'Z') {
        return FirstLetter::kNoKey;
    }
    ++at;
    if (first == 'H') {
        if (at == end || (streaming && IsBlank(Byte(s[at])))) {
            return streaming ? FirstLetter::kTrimFirst : FirstLetter::kNoKey;
        }
        first = kKeyCharacter[Byte(s[at++])];
    }
    code.bytes[0] = static_cast<char>(first == '\'' ? ' ' : first);
    return FirstLetter::kTaken;
}

// The key of `word`, which the text cut with a following blank when spaceFollows is true.
WordCode KeyOfWord(std::string_view word, bool spaceFollows) {
    WordCode code;
    if (word.size() + (spaceFollows ? 1 : 0) < kKeyLength) {
        return code;
    }
    std::size_t at = 0;
    std::size_t end = word.size();
    while (at < end && IsBlank(Byte(word[at]))) {
        ++at;
    }
    while (end > at && IsBlank(Byte(word[end - 1]))) {
        --end;
    }
    if (at == end || TakeFirstCharacter<false>(word, at, end, code) != FirstLetter::kTaken) {
        return code;
    }
    AppendDigits<kKeyDigit>(word, at, end, code);
    code.present = true;
    return code;
}

std::size_t WordEnd(std::string_view s, std::size_t i) {
    while (i < s.size() && kScanDigit[Byte(s[i])] != kWordEnd) {
        ++i;
    }
    return i;
}

// Keys the word of s that starts at `start` and returns where it ends, at a separator or at the
// end of s; the caller applies the length rule. This is KeyOfWord read as the bytes stream by,
// for words of the usual shape. A word that starts with control bytes, or whose H is followed
// by a blank or the end, goes to KeyOfWord itself, as only there does trimming its end matter.
std::size_t ScanWord(std::string_view s, std::size_t start, WordCode& code) {
    const std::size_t n = s.size();
    const auto keyWholeWord = [&] {
        const std::size_t end = WordEnd(s, start);
        code = KeyOfWord(s.substr(start, end - start), true);
        return end;
    };
    std::size_t i = start;
    switch (TakeFirstCharacter<true>(s, i, n, code)) {
        case FirstLetter::kTaken:
            code.present = true;
            return AppendDigits<kScanDigit>(s, i, n, code);
        case FirstLetter::kNoKey:
            // Blanks are no letter, so a word led by control bytes is among these.
            return IsBlank(Byte(s[start])) ? keyWholeWord() : WordEnd(s, start + 1);
        case FirstLetter::kTrimFirst:
            break;
    }
    return keyWholeWord();
}

// The text is read as: trimmed, its lines joined with one space after each, runs of spaces
// squeezed to one, then cut into words each with the space that ends it. The squeeze trims the
// joined text again, and as the trimmed text starts and ends with a non-blank, that second trim
// only ever removes the space added after the last line. So in one pass: a word ends at a
// space, CR, LF or CR LF; every word is keyed with its following space except the last, which
// keeps it only when the joined text had no two spaces in a row (after it the squeeze never ran).
void BuildTextKey(std::string_view text, Text& key) {
    const std::string_view s = TrimText(text);
    const std::size_t n = s.size();
    KeyBuilder builder(key, n);
    bool doubledSpace = false;
    std::size_t i = 0;
    while (i < n) {
        if (kScanDigit[Byte(s[i])] == kWordEnd) {
            doubledSpace = true;  // a separator right after a separator
        } else {
            WordCode code;
            const std::size_t start = i;
            i = ScanWord(s, start, code);
            // Four characters as cut, counting the space that follows, when one does.
            const std::size_t length = i - start;
            if (code.present &&
                (length >= kKeyLength || (length == kKeyLength - 1 && (i < n || !doubledSpace)))) {
                builder.AppendIfNew(code.bytes);
            }
            if (i == n) {
                break;
            }
        }
        i += (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2U : 1U;
    }
    builder.Finish();
}

}  // namespace

void WriteTextKey(std::string_view text, Text& key) {
    key.clear();
    try {
        BuildTextKey(text, key);
    } catch (...) {
        key.clear();
    }
}

}  // namespace pelmudf
