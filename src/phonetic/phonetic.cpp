// The word machine: how the bytes of a word become its four-character key, and how a text is
// cut into words. Which keys join the key text is decided in key_set.h.
//
// Two readings give every key. The fast one reads a text once, a table lookup or two a byte,
// for the texts hosts key by the million: names, some words of ordinary letters with spaces and
// line breaks between them, at most kFastKeys distinct keys. When it meets anything else (a
// control byte that is no line break, more keys) it gives up, and the general one, which
// follows the rules word by word and has no limit, keys the text from its start.
#include "phonetic/phonetic.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "encoding/encoding.h"
#include "phonetic/key_set.h"

// The window reading (below) is built where GCC or clang can compile single functions for AVX2
// and BMI2 and the processor can be asked at run time: x86-64 ELF. The Windows DLLs keep the
// letter loop on every processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define PELMUDF_KEY_WINDOW 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define PELMUDF_KEY_WINDOW 0
#endif

namespace pelmudf {
namespace {

using phonetic::FirstCharacterBits;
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

constexpr unsigned GroupDigitOfUpper(unsigned char upper) {
    for (const LetterGroup& group : kLetterGroups) {
        if (group.letters.find(static_cast<char>(upper)) != std::string_view::npos) {
            return static_cast<unsigned>(group.digit - '0');
        }
    }
    return 0;
}

// A word is folded, upper-cased and trimmed before it is read. Folding and upper-casing work
// byte by byte and never turn a byte into a blank or a blank into something else, so both
// readings look up the word's own bytes in tables made of the two, and trim on the raw bytes.
// kKeyCharacter: what a byte of the word is once folded and upper-cased.
constexpr ByteTable kKeyCharacter = [] {
    ByteTable table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = UpperByte(kFoldTable[b]);
    }
    return table;
}();

constexpr bool IsSeparator(unsigned char b) {
    return b == ' ' || b == '\r' || b == '\n';
}

// ---------------------------------------------------------------------------------------------
// The collapse machine.
//
// The raw key is the first character followed by one digit per coded character; equal
// neighbours then collapse in a single left-to-right pass that never looks back. Within a run
// of equal characters that pass keeps the 1st, 3rd, 5th... and drops the others, so the run
// shrinks to half its length rounded up, independently of the runs around it. Keeping every
// other element of each run as it streams by gives the same characters in the same order, and
// as nothing later changes what came before, the first four kept are the key.
//
// So a word is read by a machine whose state is all that pass needs: the digits kept so far
// (none to three after the first character), the last character kept as a digit (for the first
// character its value when it is a digit 1 to 6, else 0, which no digit equals) and whether an
// equal digit next is dropped. Once three digits are kept nothing changes any more. A letter
// costs a lookup of its class and one of the next state; a word's key is its first character
// and the digits its last state holds.

// A byte's class: the digit of its letter group, 1 to 6, or 0 for none. kStop is no byte's
// class but the column of the state where a word ended, which gives what that state holds.
constexpr unsigned kStop = 7;
constexpr unsigned kClasses = 8;

struct Collapse {
    unsigned kept = 1;  // characters of the key kept, the first one included: 1 to 4
    std::array<unsigned, 3> digits{};
    unsigned last = 0;
    unsigned drop = 1;  // 1 when an equal digit next is dropped
};

// The states, numbered: one kept (by last and drop), two (by the digit and drop), three (by
// the two digits and drop), four (by the three digits).
constexpr unsigned kTwoKept = 14;
constexpr unsigned kThreeKept = kTwoKept + 6 * 2;
constexpr unsigned kFourKept = kThreeKept + 36 * 2;
constexpr unsigned kStates = kFourKept + 216;

constexpr unsigned IdOf(const Collapse& c) {
    switch (c.kept) {
        case 1:
            return c.last * 2 + c.drop;
        case 2:
            return kTwoKept + (c.digits[0] - 1) * 2 + c.drop;
        case 3:
            return kThreeKept + ((c.digits[0] - 1) * 6 + (c.digits[1] - 1)) * 2 + c.drop;
        default:
            return kFourKept + (c.digits[0] - 1) * 36 + (c.digits[1] - 1) * 6 + (c.digits[2] - 1);
    }
}

constexpr Collapse CollapseOf(unsigned id) {
    Collapse c;
    if (id < kTwoKept) {
        c.last = id / 2;
        c.drop = id % 2;
    } else if (id < kThreeKept) {
        c.kept = 2;
        c.digits[0] = (id - kTwoKept) / 2 + 1;
        c.drop = (id - kTwoKept) % 2;
        c.last = c.digits[0];
    } else if (id < kFourKept) {
        c.kept = 3;
        const unsigned pair = (id - kThreeKept) / 2;
        c.digits[0] = pair / 6 + 1;
        c.digits[1] = pair % 6 + 1;
        c.drop = (id - kThreeKept) % 2;
        c.last = c.digits[1];
    } else {
        c.kept = 4;
        const unsigned triple = id - kFourKept;
        c.digits = {triple / 36 + 1, triple / 6 % 6 + 1, triple % 6 + 1};
    }
    return c;
}

constexpr Collapse After(Collapse c, unsigned digit) {
    if (c.kept == 4 || digit == 0) {
        return c;
    }
    if (digit == c.last && c.drop == 1) {
        c.drop = 0;
        return c;
    }
    c.digits[c.kept - 1] = digit;
    ++c.kept;
    c.last = digit;
    c.drop = 1;
    return c;
}

// kNext[state + class] is the next state, states being numbered in steps of kClasses. A kStop
// gives kStopped plus the state's number, unscaled, which finds its digits in kStateDigits.
constexpr unsigned kStopped = 0x8000;
static_assert(kStates * kClasses < kStopped);

constexpr auto kNext = [] {
    std::array<std::uint16_t, kStates * kClasses> next{};
    for (unsigned id = 0; id < kStates; ++id) {
        for (unsigned c = 0; c < kStop; ++c) {
            next[id * kClasses + c] =
                static_cast<std::uint16_t>(IdOf(After(CollapseOf(id), c)) * kClasses);
        }
        next[id * kClasses + kStop] = static_cast<std::uint16_t>(kStopped + id);
    }
    return next;
}();

// The three digits a state holds as characters 2 to 4 of a key, '0' for each not kept, in the
// key's bytes as FourBytes reads them; the first character's bits are added to them.
constexpr auto kStateDigits = [] {
    std::array<std::uint32_t, kStates> digits{};
    for (unsigned id = 0; id < kStates; ++id) {
        const Collapse c = CollapseOf(id);
        std::array<char, kKeyLength> key{0, '0', '0', '0'};
        for (unsigned k = 1; k < c.kept; ++k) {
            key[k] = static_cast<char>('0' + c.digits[k - 1]);
        }
        digits[id] = std::bit_cast<std::uint32_t>(key);
    }
    return digits;
}();

constexpr std::uint32_t KeyOf(unsigned stopped, unsigned char first) {
    return kStateDigits[stopped - kStopped] | FirstCharacterBits(first);
}

// The state after a word's first character (a letter, or after a dropped H any character).
constexpr unsigned FirstState(unsigned char first) {
    Collapse c;
    c.last = first >= '1' && first <= '6' ? static_cast<unsigned>(first - '0') : 0;
    return IdOf(c) * kClasses;
}
constexpr unsigned kLetterState = FirstState('A');
// A word with no key is still read to its end; any state with all digits kept serves.
constexpr unsigned kNoKeyState = kFourKept * kClasses;

// The class of each byte inside a word, blanks there included (no digit).
constexpr ByteTable kLetterClass = [] {
    ByteTable table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = static_cast<unsigned char>(GroupDigitOfUpper(kKeyCharacter[b]));
    }
    return table;
}();

// ---------------------------------------------------------------------------------------------
// The general reading, which follows the rules as written one word at a time.

// The key of one word as the text cut it (with the space that followed it counted by the
// caller): folded, upper-cased and trimmed, its first character A to Z, a leading H dropped
// and an apostrophe first made a blank, the digits of the rest collapsed.
bool KeyOfWord(std::string_view word, std::uint32_t& key) {
    std::size_t at = 0;
    std::size_t end = word.size();
    while (at < end && IsBlank(static_cast<unsigned char>(word[at]))) {
        ++at;
    }
    while (end > at && IsBlank(static_cast<unsigned char>(word[end - 1]))) {
        --end;
    }
    if (at == end) {
        return false;
    }
    unsigned char first = kKeyCharacter[static_cast<unsigned char>(word[at++])];
    if (first < 'A' || first > 'Z') {
        return false;
    }
    if (first == 'H') {
        if (at == end) {
            return false;
        }
        first = kKeyCharacter[static_cast<unsigned char>(word[at++])];
    }
    if (first == '\'') {
        first = ' ';
    }
    unsigned state = FirstState(first);
    for (; at < end; ++at) {
        state = kNext[state + kLetterClass[static_cast<unsigned char>(word[at])]];
    }
    key = KeyOf(kNext[state + kStop], first);
    return true;
}

// The text is read as: trimmed, its lines joined with one space after each, runs of spaces
// squeezed to one, then cut into words each with the space that ends it. The squeeze trims the
// joined text again, and as the trimmed text starts and ends with a non-blank, that second trim
// only ever removes the space added after the last line. So in one pass: a word ends at a
// space, CR, LF or CR LF; every word is keyed with its following space except the last, which
// keeps it only when the joined text had no two spaces in a row (after it the squeeze never ran).
void GeneralTextKey(std::string_view text, Text& key) {
    const std::string_view s = TrimText(text);
    const std::size_t n = s.size();
    KeyBuilder builder(key, n);
    bool doubledSpace = false;
    std::size_t i = 0;
    while (i < n) {
        if (IsSeparator(static_cast<unsigned char>(s[i]))) {
            doubledSpace = true;  // a separator right after a separator
        } else {
            const std::size_t start = i;
            while (i < n && !IsSeparator(static_cast<unsigned char>(s[i]))) {
                ++i;
            }
            // Four characters as cut, counting the space that follows, when one does.
            const std::size_t length = i - start;
            std::uint32_t wordKey;
            if ((length >= kKeyLength || (length == kKeyLength - 1 && (i < n || !doubledSpace))) &&
                KeyOfWord(s.substr(start, length), wordKey)) {
                builder.AppendIfNew(wordKey);
            }
            if (i == n) {
                break;
            }
        }
        i += (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2U : 1U;
    }
    builder.Finish();
}

// ---------------------------------------------------------------------------------------------
// The fast reading.

// A text is read this way until it has given kFastKeys distinct keys; its key is written
// straight into the caller's buffer, which always has room for them, one more, a NUL and a mark.
constexpr std::size_t kFastKeys = 16;
constexpr std::size_t kFastBytes = kFastKeys * kKeyLength;
constexpr std::size_t kFastBuffer = kFastBytes + kKeyLength + 2;
constexpr std::size_t kMalformedAt = kFastBuffer - 1;  // see RareCharacter
static_assert(kMalformedAt > kFastBytes + kKeyLength, "past the key, the one more and the NUL");
constexpr std::size_t kGeneralReading = static_cast<std::size_t>(-1);

// A bounded text longer than this goes to the general reading; a shorter one is copied to the
// stack with a NUL after it, which ends the fast reading's loops as a C string's does.
constexpr std::size_t kCopiedText = 256;

// The machine as the fast reading runs it: each state a row of one pointer per class, to the
// next state's row, or for kStop to what the state holds, its digits. A letter is then the
// load of its class and the load of the next pointer, with nothing to compute between them.
struct MachineRow {
    std::array<const void*, kClasses> next;
};
struct MachineStop {
    std::uint32_t digits;     // as kStateDigits
    const MachineRow* state;  // the state that stopped, to go on from it
};
// Plain arrays: their elements' addresses are constants while the machine is being made, which
// std::array's operator[] on the machine not yet made is not.
struct Machine {
    MachineRow rows[kStates];
    MachineStop stops[kStates];
};

constexpr Machine MakeMachine(const Machine& at) {
    Machine m{};
    for (unsigned id = 0; id < kStates; ++id) {
        for (unsigned c = 0; c < kClasses; ++c) {
            const unsigned to = kNext[id * kClasses + c];
            m.rows[id].next[c] =
                c == kStop ? static_cast<const void*>(&at.stops[id]) : &at.rows[to / kClasses];
        }
        m.stops[id] = {kStateDigits[id], &at.rows[id]};
    }
    return m;
}
constexpr Machine kMachine = MakeMachine(kMachine);

// The byte tables of the fast reading, side by side so that one register finds them: the class
// of every byte (kLetterClass), and for each KeyInput a word's first byte when it is plain.
struct FastTables {
    ByteTable letterClass;
    // A word's first byte when it is all the first-letter rule needs to see: a letter A to Z
    // other than H, folded and upper-cased. 0 for everything else (H, no letter, a character
    // of several bytes), which OtherWord decides.
    std::array<ByteTable, 2> plainFirst;
    // UTF-8: the class of each character U+0080 to U+00FF inside a word, at the row its lead
    // gives (latin1Row) and its second byte; kNotLatin1 where the lead is not C2 or C3 (row 0)
    // or the second byte is no continuation byte.
    std::array<std::uint16_t, 256> latin1Row;
    std::array<unsigned char, 3 * 256> latin1Class;
};

constexpr std::size_t IndexOf(KeyInput input) {
    return input == KeyInput::kUtf8 ? 1 : 0;
}

// A character U+0080 to U+00FF is two bytes of UTF-8, a lead C2 or C3 and a continuation byte:
// the Latin-1 letters, every accent of a Portuguese name. Its class is found by the row of its
// lead and its second byte, with no test of the lead first.
constexpr unsigned char kNotLatin1 = 0xFF;

constexpr FastTables kFast = [] {
    FastTables t{kLetterClass, {}, {}, {}};
    t.latin1Row[0xC2] = 256;
    t.latin1Row[0xC3] = 2 * 256;
    // The class of each character's Windows-1252 form: U+00A0 up is the byte of its value, and
    // U+0080 to U+009F, which Windows-1252 has no byte for, become '?'.
    for (unsigned second = 0; second < 256; ++second) {
        const bool continuation = (second & 0xC0) == 0x80;
        t.latin1Class[second] = kNotLatin1;
        // C2 80 to C2 BF are U+0080 to U+00BF, C3 80 to C3 BF U+00C0 to U+00FF.
        t.latin1Class[256 + second] =
            continuation ? kLetterClass[second >= 0xA0 ? second : '?'] : kNotLatin1;
        t.latin1Class[2 * 256 + second] = continuation ? kLetterClass[second + 0x40] : kNotLatin1;
    }
    for (const KeyInput input : {KeyInput::kWindows1252, KeyInput::kUtf8}) {
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned char c = kKeyCharacter[b];
            const bool plain =
                c >= 'A' && c <= 'Z' && c != 'H' && (input == KeyInput::kWindows1252 || b < 0x80);
            t.plainFirst[IndexOf(input)][b] = plain ? c : 0;
        }
    }
    return t;
}();

const MachineRow* MachineRowOf(unsigned state) {
    return &kMachine.rows[state / kClasses];
}

// One character of the text at p, as its Windows-1252 byte and its length in bytes; `end` is
// where the bytes end, or null for a C string, whose NUL ends any sequence.
template <KeyInput input>
[[gnu::always_inline]] inline Windows1252Char CharacterAt(const unsigned char* p,
                                                          const unsigned char* end) {
    if (input == KeyInput::kWindows1252 || p[0] < 0x80) {
        return {p[0], 1};
    }
    // U+00C0 to U+00FF, the accented letters, are Windows-1252's bytes of the same value.
    if (p[0] == 0xC3 && (p[1] & 0xC0) == 0x80) {
        return {static_cast<unsigned char>(0xC0 | (p[1] & 0x3F)), 2};
    }
    std::size_t available = 1;
    if (end != nullptr) {
        available = static_cast<std::size_t>(end - p);
    } else {
        while (available < 4 && p[available] != 0) {
            ++available;
        }
    }
    return FirstCharAsWindows1252(
        std::string_view(reinterpret_cast<const char*>(p), available < 4 ? available : 4));
}

// A character of UTF-8 inside a word that is not one of U+0080 to U+00FF (or is not
// well-formed): decoded as the conversion decodes it, out of the way of the loop that reads.
// One that is not well-formed marks `out` (kMalformedAt), for a caller that must know whether
// the text is well-formed (Utf8KeyIfWellFormed); the rest need not look.
[[gnu::noinline]] Windows1252Char RareCharacter(const unsigned char* p, const unsigned char* end,
                                                char* out) {
    const Windows1252Char c = CharacterAt<KeyInput::kUtf8>(p, end);
    if (c.length == 1) {
        out[kMalformedAt] = 1;
    }
    return c;
}

// Whether c, read at p, starts no well-formed UTF-8 sequence. A word that starts so is left to
// the general reading (inside a word RareCharacter marks it), so that a key the fast reading
// gives unmarked says that a UTF-8 text is well-formed.
template <KeyInput input>
constexpr bool NotWellFormed(const unsigned char* p, Windows1252Char c) {
    return input == KeyInput::kUtf8 && p[0] >= 0x80 && c.length == 1;
}

// How far a text has been read: what the words so far gave, and where the next one starts.
struct Reading {
    const unsigned char* p;
    std::size_t size = 0;         // bytes of key written
    std::uint64_t wholeKeys = 0;  // the WholeKeyBit of every key written
    bool doubledSpace = false;    // a separator has followed a separator
};

// Whether a byte stops the machine as the fast reading meets it: a blank, and in UTF-8 also
// every byte from 0x80 up, whose character is decoded where it is met. Tested on the byte
// itself, which is known one load before its class.
template <KeyInput input>
constexpr bool Stops(unsigned char b) {
    return input == KeyInput::kUtf8 ? static_cast<signed char>(b) <= ' ' : b <= ' ';
}

// Reads the letters of a word from r.p in the machine, from `state`, up to the byte that stops
// it, where r.p is left; returns what the state that stopped holds. `start` is where the word
// started, moved on by the bytes beyond the first of each UTF-8 character read, so that the
// word's characters are the bytes from there to r.p; `out` is the key's buffer, which
// RareCharacter marks.
template <KeyInput input>
[[gnu::always_inline]] inline const MachineStop* ReadLetters(Reading& r, const MachineRow* state,
                                                             const unsigned char* end,
                                                             const unsigned char*& start,
                                                             char* out) {
    const unsigned char* p = r.p;
    // The loop ends on the byte that stops it, not on the state it leads to: the byte is known
    // as soon as it is read, while each state waits for the one before it, so a word's end is
    // seen (and a wrong guess about it mended) without waiting for the word's states.
    for (;;) {
        // Two letters a round, which saves a step of the pointer for each pair.
        if (Stops<input>(p[0])) {
            if (input == KeyInput::kUtf8 && p[0] >= 0x80) {
                const unsigned latin1 = kFast.latin1Class[kFast.latin1Row[p[0]] + p[1]];
                if (latin1 != kNotLatin1) {
                    state = static_cast<const MachineRow*>(state->next[latin1]);
                    p += 2;
                    ++start;
                } else {
                    const Windows1252Char c = RareCharacter(p, end, out);
                    state = static_cast<const MachineRow*>(state->next[kFast.letterClass[c.byte]]);
                    p += c.length;
                    start += c.length - 1;
                }
                continue;
            }
            break;
        }
        state = static_cast<const MachineRow*>(state->next[kFast.letterClass[p[0]]]);
        if (Stops<input>(p[1])) {
            ++p;
            if (input == KeyInput::kUtf8 && p[0] >= 0x80) {
                continue;
            }
            break;
        }
        state = static_cast<const MachineRow*>(state->next[kFast.letterClass[p[1]]]);
        p += 2;
    }
    const void* const next = state->next[kStop];
    r.p = p;
    return static_cast<const MachineStop*>(next);
}

// Ends the word whose characters are the bytes from `start`, whose letters stopped the machine at
// r.p in state `stopped`: steps past the byte that ended it (a NUL, the end, stays where it is),
// applies the length rule and appends its key when it is new; false to leave the text to the
// general reading. `first` is its first character, a letter A to Z when plainFirst; keyed is false
// for a word that has no key whatever its length.
template <bool plainFirst>
[[gnu::always_inline]] inline bool EndWord(Reading& r, const unsigned char* start,
                                           const MachineStop* stopped, unsigned char first,
                                           bool keyed, char* out) {
    const unsigned char* p = r.p;
    // Characters as cut: four, or three and the space after them when one follows. The text
    // is not trimmed first, so the last word is the one after which only blanks follow.
    const auto length = static_cast<std::size_t>(p - start);
    // Read again rather than remembered: otherwise the machine's loop keeps a copy of every
    // byte it reads, a move a letter, to spare this one load.
    const unsigned char stop = *static_cast<const volatile unsigned char*>(p);
    // The space and the NUL, which end nearly every word, are told apart without a branch: a
    // word's length, and so which of them ends it, is what a processor cannot guess. A NUL
    // stays where it is; the caller ends there, or gives up on a NUL inside a counted text.
    if (stop != ' ' && stop != 0) {
        if (stop == '\r') {
            p += p[1] == '\n' ? 2 : 1;
        } else if (stop == '\n') {
            ++p;
        } else {
            return false;  // a control byte: words are trimmed
        }
    }
    p += stop == ' ' ? 1 : 0;
    r.p = p;
    // The length rule as a value rather than as branches, for the same reason. A word of three
    // is keyed with the space that follows it; after two spaces in a row that space is gone
    // from the last word, which is the one that only blanks follow.
    bool keep = keyed && (length >= kKeyLength || (length == kKeyLength - 1 && !r.doubledSpace));
    if (keyed && length == kKeyLength - 1 && r.doubledSpace) {
        const unsigned char* rest = p;
        while (rest[0] != 0 && rest[0] <= ' ') {
            ++rest;
        }
        keep = rest[0] != 0;
    }
    // The key is written in any case, past the key text, and counted only when it is kept and
    // new: out has room for one key more than kFastBytes.
    const std::uint32_t key = stopped->digits | FirstCharacterBits(first);
    std::memcpy(out + r.size, &key, kKeyLength);
    const std::uint64_t bit = phonetic::WholeKeyBit(key);
    if (keep && ((r.wholeKeys & bit) != 0 ||
                 (!plainFirst && phonetic::IsKeyDigit(static_cast<char>(first))))) {
        keep = !phonetic::ContainsKey(out, r.size, key, true);
    }
    if (keep && r.size == kFastBytes) {
        return false;
    }
    r.wholeKeys |= keep ? bit : 0;
    r.size += keep ? kKeyLength : 0;
    return true;
}

struct WordRead {
    Reading r;
    bool fast;
};

// A word whose first byte is no plain letter: H, a character of several bytes, no letter at
// all, or a control byte, which the general reading takes. Out of line and given the reading's
// parts one by one, so that the loop that calls it keeps them in registers.
template <KeyInput input>
[[gnu::noinline]] WordRead OtherWord(const unsigned char* p, std::size_t size,
                                     std::uint64_t wholeKeys, bool doubledSpace,
                                     const unsigned char* end, char* out) {
    Reading r{p, size, wholeKeys, doubledSpace};
    const unsigned char* start = r.p;
    Windows1252Char c = CharacterAt<input>(r.p, end);
    if (IsBlank(c.byte) || NotWellFormed<input>(r.p, c)) {
        return {r, false};  // words and the text are trimmed
    }
    r.p += c.length;
    start += c.length - 1;
    unsigned char first = kKeyCharacter[c.byte];
    bool keyed = first >= 'A' && first <= 'Z';
    unsigned state = kLetterState;
    if (first == 'H') {
        if (IsBlank(r.p[0])) {
            // H alone is too short for a key; H and a control byte is for the general
            // reading, which trims the word first.
            if (!IsSeparator(r.p[0]) && r.p[0] != 0) {
                return {r, false};
            }
            keyed = false;
        } else {
            c = CharacterAt<input>(r.p, end);
            if (NotWellFormed<input>(r.p, c)) {
                return {r, false};
            }
            r.p += c.length;
            start += c.length - 1;
            first = kKeyCharacter[c.byte];
            first = first == '\'' ? ' ' : first;
            state = FirstState(first);
            // A UTF-8 text's key from this reading is ASCII, so that a host that takes its
            // results in UTF-8 hands it back as it is: a key that would start with a byte past
            // ASCII (H and then Æ or ß) is the general reading's.
            if (input == KeyInput::kUtf8 && first >= 0x80) {
                return {r, false};
            }
        }
    }
    const MachineStop* const stopped =
        ReadLetters<input>(r, MachineRowOf(keyed ? state : kNoKeyState), end, start, out);
    const bool fast = EndWord<false>(r, start, stopped, first, keyed, out);
    return {r, fast};
}

// Keys the text at p, which ends at its first NUL; `end`, when given, is where that NUL must
// be, and a NUL before it is a control byte inside the text. Returns the key's length, with the
// key and a NUL after it in out[0, kFastBuffer), or kGeneralReading.
//
// It is GeneralTextKey read as the bytes stream by, for words of letters: the machine runs
// until a byte stops it, and that byte tells where the word ends. A control byte (anything
// but a space or line break at or below 0x20) gives up, whether it leads, ends or sits inside
// a word or is all of one, as only there does trimming a word matter; so does the key that
// would be the (kFastKeys + 1)th.
template <KeyInput input>
[[gnu::always_inline]] inline std::size_t FastTextKey(const unsigned char* p,
                                                      const unsigned char* end, char* out) {
    static constexpr const ByteTable& kPlain = kFast.plainFirst[IndexOf(input)];
    while (p[0] != 0 && p[0] <= ' ') {  // leading blanks
        ++p;
    }
    Reading r{p};
    while (r.p[0] != 0) {
        const unsigned char first = kPlain[r.p[0]];
        if (first != 0) {
            const unsigned char* start = r.p;
            ++r.p;
            const MachineStop* const stopped =
                ReadLetters<input>(r, MachineRowOf(kLetterState), end, start, out);
            if (!EndWord<true>(r, start, stopped, first, true, out)) {
                return kGeneralReading;
            }
        } else {
            const WordRead read =
                OtherWord<input>(r.p, r.size, r.wholeKeys, r.doubledSpace, end, out);
            if (!read.fast) {
                return kGeneralReading;
            }
            r = read.r;
        }
        if (IsSeparator(r.p[0])) {
            r.doubledSpace = true;
            do {
                ++r.p;
            } while (IsSeparator(r.p[0]));
        }
        // A control byte next starts a word that OtherWord leaves to the general reading.
    }
    if (end != nullptr && r.p != end) {
        return kGeneralReading;  // a NUL inside a counted text is a control byte
    }
    out[r.size] = 0;
    return r.size;
}

// FastTextKey inside each caller, so that each copy knows its own `end`; but a Windows-1252 C
// string's (the exports') out of line, where its loop keeps more in registers.
[[gnu::noinline]] std::size_t FastWindows1252KeyOfCString(const unsigned char* p, char* out) {
    return FastTextKey<KeyInput::kWindows1252>(p, nullptr, out);
}
template <KeyInput input>
[[gnu::always_inline]] inline std::size_t FastKey(const unsigned char* p, const unsigned char* end,
                                                  char* out) {
    if (input == KeyInput::kWindows1252 && end == nullptr) {
        return FastWindows1252KeyOfCString(p, out);
    }
    return FastTextKey<input>(p, end, out);
}

// How the window finds a text's end: at its NUL, at its length, or at the first of the two.
enum class WindowEndKind { kCString, kCounted, kCountedUntilNul };

// ---------------------------------------------------------------------------------------------
// The window reading.
//
// A text of a few words (a name) is read as one window of 64 bytes, with no loop over its
// letters and no branch on where a word ends, which no processor can guess: byte compares give
// masks of the spaces and of the bytes that end the reading, word starts and ends are shifts of
// the mask of word bytes, so is the length rule, and every byte's letter group comes from two
// 16-entry shuffles, packed as nibbles beside a nibble mask of the bytes that have one. A word's
// digits are then one 8-byte load of each, pext of the nibbles the mask keeps, and a table lookup
// of the first four of those for the three digits they keep. Only the words the length rule
// keeps are visited. It needs AVX2 and BMI2 with a fast pext, chosen at run time; the library
// itself is built for plain x86-64.
//
// It gives up (kGeneralReading, and the letter loop above takes the text) on what it does not
// cover: a text of 64 bytes or more, a control byte or line break, a keyed word with more than
// 16 bytes from the even byte before its second character, a keyed word of H and then no letter A
// to Z; in UTF-8 any byte from 0x80 up that is not part of C3 with a continuation byte (C2 and
// its U+0080 to U+00BF, signs and no letters, are rare in a name and cost a mask a half).
// Everything it gives is the letter loop's key, byte for byte; the differential tests hold it to
// the model.
#if PELMUDF_KEY_WINDOW

// GCC schedules the window before allocating its registers too, with an eye on their pressure:
// without that it keeps every row of the tables in a register from the start and spills half of
// them, some 13 stores and loads a name. (clang has no such switch, nor needs it.)
#if defined(__clang__)
#define PELMUDF_WINDOW_CODE __attribute__((target("avx2,bmi,bmi2,popcnt")))
#else
#define PELMUDF_WINDOW_CODE \
    __attribute__((target("avx2,bmi,bmi2,popcnt"), optimize("schedule-insns", "sched-pressure")))
#endif

constexpr std::size_t kWindowBytes = 64;

[[gnu::always_inline]] PELMUDF_WINDOW_CODE inline std::uint32_t MoveMask(__m256i bytes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

// A byte's nibble: the digit of its letter group, 0 for none.
constexpr unsigned char Nibble(unsigned digit) {
    return static_cast<unsigned char>(digit);
}

// The bytes whose fold and upper case is C or N, which the shuffles do not see: Ç ç Ñ ñ in
// Windows-1252, and after a lead C3 the continuation bytes of the same characters in UTF-8.
// Either pair differs in bit 5 only, which the reading clears before comparing.
constexpr unsigned char CedillaOf(KeyInput input) {
    return input == KeyInput::kUtf8 ? 0x87 : 0xC7;
}
constexpr unsigned char TildeOf(KeyInput input) {
    return input == KeyInput::kUtf8 ? 0x91 : 0xD1;
}

// The shuffles' two tables, each of 16 entries twice (a shuffle reads each half of a register
// by its own half): the nibble of 0x40 + i, and of 0x50 + i. Bytes 0x60 to 0x7F are their
// capitals', and a byte outside 0x40 to 0x7F keeps no shuffled digit.
// Beside them the bytes the reading compares with, each filling a register, loaded as they are.
using WindowRow = std::array<unsigned char, 32>;
struct WindowTables {
    alignas(32) WindowRow low;
    alignas(32) WindowRow high;
    alignas(32) WindowRow controls;  // 0x1F, the last control byte
    alignas(32) WindowRow space;
    alignas(32) WindowRow caseBit;  // 0xDF, which clears bit 5
    alignas(32) WindowRow h;
    alignas(32) WindowRow cedilla[2];  // by KeyInput
    alignas(32) WindowRow tilde[2];
    alignas(32) WindowRow two;
    alignas(32) WindowRow five;
    alignas(32) WindowRow nibbleMask;  // 0x0F
    alignas(32) WindowRow pairs;       // 0x01 0x10: two nibbles into a byte
};
constexpr WindowRow Filled(unsigned char b) {
    WindowRow row{};
    row.fill(b);
    return row;
}
constexpr WindowTables kWindowTables = [] {
    WindowTables t{};
    for (unsigned i = 0; i < 32; ++i) {
        t.low[i] = Nibble(kLetterClass[0x40 + i % 16]);
        t.high[i] = Nibble(kLetterClass[0x50 + i % 16]);
        t.pairs[i] = i % 2 == 0 ? 0x01 : 0x10;
    }
    t.controls = Filled(0x1F);
    t.space = Filled(' ');
    t.caseBit = Filled(0xDF);
    t.h = Filled('H');
    for (const KeyInput input : {KeyInput::kWindows1252, KeyInput::kUtf8}) {
        t.cedilla[IndexOf(input)] = Filled(CedillaOf(input));
        t.tilde[IndexOf(input)] = Filled(TildeOf(input));
    }
    t.two = Filled(Nibble(2));
    t.five = Filled(Nibble(5));
    t.nibbleMask = Filled(0x0F);
    return t;
}();

[[gnu::always_inline]] PELMUDF_WINDOW_CODE inline __m256i RowOf(const WindowRow& row) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(row.data()));
}

// What the vector code computes for one byte, written plainly, and held to the letter classes
// below: a byte's nibble is its class as the letter loop reads it.
constexpr unsigned char WindowNibble(KeyInput input, unsigned char b) {
    unsigned char nibble = 0;
    if ((b & 0xC0) == 0x40) {
        nibble = (b & 0x10) != 0 ? kWindowTables.high[b & 0x0F] : kWindowTables.low[b & 0x0F];
    }
    if ((b & 0xDF) == CedillaOf(input)) {
        nibble |= Nibble(2);
    }
    if ((b & 0xDF) == TildeOf(input)) {
        nibble |= Nibble(5);
    }
    return nibble;
}
constexpr bool WindowNibblesAreTheClasses() {
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (WindowNibble(KeyInput::kWindows1252, byte) != Nibble(kLetterClass[b])) {
            return false;
        }
        // UTF-8: ASCII as itself; a continuation byte as the character it makes after C3
        // (the reading gives up on a C2); the leads C2 and C3 no digit.
        const unsigned char utf8 = b < 0x80                 ? Nibble(kLetterClass[b])
                                   : b < 0xC0               ? Nibble(kLetterClass[b + 0x40])
                                   : b == 0xC2 || b == 0xC3 ? 0
                                                            : WindowNibble(KeyInput::kUtf8, byte);
        if (WindowNibble(KeyInput::kUtf8, byte) != utf8) {
            return false;
        }
    }
    return true;
}
static_assert(WindowNibblesAreTheClasses());

// The first three digits a word keeps, from the first four of its coded letters' digits (3 bits
// each, the first lowest; 0 past the last), as characters 2 to 4 of a key ('0' for each not
// kept). When those four keep only two (a run of four, or two runs of two), the fifth is always
// kept, as it either lengthens the last run to an odd length or starts a new one: that entry
// has '0' for its fourth character and 7 for its first, the mask that adds the fifth's digit.
constexpr auto kFirstDigits = [] {
    std::array<std::uint32_t, 4096> table{};
    for (unsigned fields = 0; fields < 4096; ++fields) {
        Collapse c;
        unsigned present = 0;
        bool valid = true;
        for (unsigned k = 0; k < 4; ++k) {
            const unsigned digit = (fields >> (3 * k)) & 7;
            if (digit == 0) {
                for (unsigned rest = k + 1; rest < 4; ++rest) {
                    valid = valid && ((fields >> (3 * rest)) & 7) == 0;
                }
                break;
            }
            valid = valid && digit <= 6;
            c = After(c, digit);
            ++present;
        }
        if (!valid) {
            continue;  // pext packs the digits, 1 to 6, with nothing after the last
        }
        std::array<unsigned char, kKeyLength> key{0, '0', '0', '0'};
        for (unsigned k = 1; k < c.kept; ++k) {
            key[k] = static_cast<unsigned char>('0' + c.digits[k - 1]);
        }
        if (present == 4 && c.kept == 3) {
            key[0] = 7;
        }
        table[fields] = std::bit_cast<std::uint32_t>(key);
    }
    return table;
}();

// Keys a text of fewer than 64 bytes, or gives kGeneralReading. `direct`: read the text where it
// lies when the window stays in its page (else a copy of it). `either` (UTF-8 up to a NUL): the
// text is UTF-8 when it is well-formed, else Windows-1252, and the window tells which before it
// reads the letters; a text it cannot tell is the caller's. Its keys are ASCII either way.
template <KeyInput input, WindowEndKind ending, bool either = false>
[[gnu::noinline]] __attribute__((no_sanitize("address", "thread"))) PELMUDF_WINDOW_CODE std::size_t
WindowKey(const unsigned char* text, std::size_t size, bool direct, char* out) {
    constexpr bool kUtf8 = input == KeyInput::kUtf8;
    if (ending != WindowEndKind::kCString && (size == 0 || size >= kWindowBytes)) {
        out[0] = 0;
        return size == 0 ? 0 : kGeneralReading;
    }
    // The window's bytes as the scalar steps read them, and past them zeros for the reads of
    // a word's first characters that run past its end.
    alignas(32) unsigned char bytes[kWindowBytes + 32];
    __m256i low;
    __m256i high;
    // Two loads that stay in the text's page touch no other page: past a C string's NUL, or a
    // counted text's end, they read bytes that are the caller's or nobody's but are mapped, as
    // an optimised strlen does. (ASan and TSan are told to let this function be; a build for
    // valgrind copies.) Else the text is copied first, about one address in 64.
    const auto inPage = (reinterpret_cast<std::uintptr_t>(text) & 4095) <= 4096 - kWindowBytes;
    if (direct && inPage) {
        low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
        high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32));
    } else {
        std::memset(bytes, 0, kWindowBytes);
        std::size_t n = 0;
        if (ending == WindowEndKind::kCString) {
            while (n < kWindowBytes && text[n] != 0) {
                bytes[n] = text[n];
                ++n;
            }
        } else {
            std::memcpy(bytes, text, size);
        }
        low = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
        high = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes + 32));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), low);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 32), high);
    if (kUtf8) {  // the byte after a first character at byte 63, read though not used
        _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 64), _mm256_setzero_si256());
    }

    // Through a pointer the compiler cannot see into: else it builds each row from immediates
    // again, three instructions where a load is one.
    const WindowTables* rows = &kWindowTables;
    __asm__("" : "+r"(rows));
    const WindowTables& k = *rows;
    std::uint64_t controlMask = 0;  // 0x00 to 0x1F: the NUL, line breaks and other controls
    std::uint64_t spaceMask = 0;
    std::uint64_t hMask = 0;      // H and h
    std::uint64_t upperMask = 0;  // 0x80 up
    std::uint64_t highMask = 0;   // 0xC0 up, with bytes 0x40 to 0x7F, which upperMask drops
    std::uint64_t leadMask = 0;   // C3
    // Either encoding: C3 leads and their continuation bytes make UTF-8; a byte from 0xC0 up
    // that no continuation byte follows makes a text that is not, Windows-1252. Decided first,
    // as Ç and Ñ are other bytes in each.
    std::uint64_t valid = 0;
    bool utf8 = kUtf8;
    if constexpr (either) {
        static_assert(kUtf8 && ending == WindowEndKind::kCountedUntilNul);
        std::uint64_t control = 0;
        const __m256i both[2] = {low, high};
        for (unsigned half = 0; half < 2; ++half) {
            const __m256i x = both[half];
            const auto bits = [half](std::uint32_t mask) {
                return static_cast<std::uint64_t>(mask) << (32 * half);
            };
            control |= bits(MoveMask(
                _mm256_cmpeq_epi8(_mm256_max_epu8(x, RowOf(k.controls)), RowOf(k.controls))));
            upperMask |= bits(MoveMask(x));
            highMask |= bits(MoveMask(_mm256_slli_epi16(x, 1)));
            leadMask |= bits(MoveMask(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(char(0xC3)))));
        }
        valid = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(size));
        if ((control & valid) != 0) {
            const auto end = static_cast<unsigned>(_tzcnt_u64(control & valid));
            if (bytes[end] != 0) {
                return kGeneralReading;
            }
            valid = _bzhi_u64(~std::uint64_t{0}, end);
        }
        const std::uint64_t upper = upperMask & valid;
        leadMask &= valid;
        if ((upper ^ leadMask) != (leadMask << 1) || (highMask & upper) != leadMask) {
            const std::uint64_t continuation = upper & ~highMask;
            if ((((highMask & upper) << 1) & ~continuation) == 0) {
                return kGeneralReading;  // perhaps UTF-8 of other leads
            }
            utf8 = false;
            leadMask = 0;
        }
    }
    const unsigned encoding = utf8 ? 1 : 0;
    __m256i packed[2];
    __m256i packedMasks[2];
    const __m256i halves[2] = {low, high};
    for (unsigned half = 0; half < 2; ++half) {
        const __m256i x = halves[half];
        const auto bits = [half](std::uint32_t mask) {
            return static_cast<std::uint64_t>(mask) << (32 * half);
        };
        if (!either) {
            controlMask |= bits(MoveMask(
                _mm256_cmpeq_epi8(_mm256_max_epu8(x, RowOf(k.controls)), RowOf(k.controls))));
        }
        spaceMask |= bits(MoveMask(_mm256_cmpeq_epi8(x, RowOf(k.space))));
        if (kUtf8 && !either) {
            upperMask |= bits(MoveMask(x));
            highMask |= bits(MoveMask(_mm256_slli_epi16(x, 1)));  // bit 6 to bit 7
            leadMask |= bits(MoveMask(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(char(0xC3)))));
        }
        // The nibbles. A byte's low four bits pick from each table (a shuffle gives 0 for a
        // byte from 0x80 up); its bit 4 picks the table and its bit 6 whether it is a letter
        // at all, each moved to bit 7 for a blend. Then Ç and Ñ.
        const __m256i shuffled =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(RowOf(k.low), x),
                               _mm256_shuffle_epi8(RowOf(k.high), x), _mm256_slli_epi16(x, 3));
        __m256i nibbles =
            _mm256_blendv_epi8(_mm256_setzero_si256(), shuffled, _mm256_slli_epi16(x, 1));
        const __m256i folded = _mm256_and_si256(x, RowOf(k.caseBit));
        hMask |= bits(MoveMask(_mm256_cmpeq_epi8(folded, RowOf(k.h))));
        nibbles = _mm256_blendv_epi8(nibbles, RowOf(k.two),
                                     _mm256_cmpeq_epi8(folded, RowOf(k.cedilla[encoding])));
        nibbles = _mm256_blendv_epi8(nibbles, RowOf(k.five),
                                     _mm256_cmpeq_epi8(folded, RowOf(k.tilde[encoding])));
        // 0xF for a byte with a digit, the mask pext keeps a word's digits by.
        const __m256i coded = _mm256_andnot_si256(
            _mm256_cmpeq_epi8(nibbles, _mm256_setzero_si256()), RowOf(k.nibbleMask));
        // Two bytes' nibbles into one byte, the first low.
        packed[half] = _mm256_maddubs_epi16(nibbles, RowOf(k.pairs));
        packedMasks[half] = _mm256_maddubs_epi16(coded, RowOf(k.pairs));
    }
    // packus works in halves of a register: the quarters come out 0 2 1 3.
    alignas(32) unsigned char nibbleBytes[32 + 16];
    alignas(32) unsigned char maskBytes[32 + 16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(nibbleBytes),
                       _mm256_permute4x64_epi64(_mm256_packus_epi16(packed[0], packed[1]),
                                                _MM_SHUFFLE(3, 1, 2, 0)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(maskBytes),
                       _mm256_permute4x64_epi64(_mm256_packus_epi16(packedMasks[0], packedMasks[1]),
                                                _MM_SHUFFLE(3, 1, 2, 0)));
    _mm_store_si128(reinterpret_cast<__m128i*>(nibbleBytes + 32), _mm_setzero_si128());
    _mm_store_si128(reinterpret_cast<__m128i*>(maskBytes + 32), _mm_setzero_si128());

    // The text's bytes: a C string's up to its NUL, a counted text's up to its length. A
    // control byte among them (a NUL inside a counted text is one), and a line break, are the
    // letter loop's: words are trimmed of the one, and cut at the other.
    if (either) {
        // valid as found above
    } else if (ending == WindowEndKind::kCString) {
        const auto end = static_cast<unsigned>(_tzcnt_u64(controlMask));
        if (end == 64 || bytes[end] != 0) {
            return kGeneralReading;
        }
        valid = _bzhi_u64(~std::uint64_t{0}, end);
    } else {
        valid = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(size));
        if ((controlMask & valid) != 0) {
            const auto end = static_cast<unsigned>(_tzcnt_u64(controlMask & valid));
            if (ending == WindowEndKind::kCounted || bytes[end] != 0) {
                return kGeneralReading;
            }
            valid = _bzhi_u64(~std::uint64_t{0}, end);
        }
    }
    std::uint64_t characterStarts = ~std::uint64_t{0};  // every byte but a continuation byte
    std::uint64_t lead = 0;
    if (either) {
        lead = leadMask;
        characterStarts = ~(lead << 1);
    } else if (kUtf8) {
        // Every byte from 0x80 up is a C3 or the byte after one, and that byte is below 0xC0:
        // the bytes past ASCII other than the leads are exactly those after a lead, and the
        // leads are all the bytes from 0xC0 up.
        lead = leadMask & valid;
        const std::uint64_t upper = upperMask & valid;
        if ((upper ^ lead) != (lead << 1) || (highMask & upper) != lead) {
            return kGeneralReading;
        }
        characterStarts = ~(lead << 1);
    }
    const std::uint64_t word = valid & ~spaceMask;
    if (word == 0) {
        out[0] = 0;
        return 0;
    }
    const std::uint64_t starts = word & ~(word << 1);
    const std::uint64_t ends = word & ~(word >> 1);
    // Two spaces in a row inside the trimmed text: the squeeze then took the space after the
    // last word, which needs four characters of its own.
    const std::uint64_t trimmed =
        _bzhi_u64(~std::uint64_t{0}, 64 - static_cast<unsigned>(__builtin_clzll(word))) &
        ~_blsmsk_u64(word);
    const bool doubledSpace = (spaceMask & (spaceMask >> 1) & trimmed) != 0;
    // The length rule for every word at once, in characters (a UTF-8 character's bytes after
    // its first dropped): four or more, or three with a space after them.
    std::uint64_t lengthKept;
    {
        const std::uint64_t w = kUtf8 ? _pext_u64(word, characterStarts) : word;
        const std::uint64_t s = kUtf8 ? _pext_u64(starts, characterStarts) : starts;
        const std::uint64_t three = s & (w >> 1) & (w >> 2);
        const std::uint64_t lastStart = std::uint64_t{1} << (63 - __builtin_clzll(s));
        const std::uint64_t kept = three & ((w >> 3) | (doubledSpace ? ~lastStart : ~0ULL));
        lengthKept = kUtf8 ? _pdep_u64(kept, characterStarts) : kept;
    }

    std::size_t keySize = 0;
    std::uint64_t wholeKeys = 0;
    // A leading H is dropped: its word's first character is the next one. (In UTF-8 an H is
    // never a lead's second byte, which is from 0x80 up.)
    const std::uint64_t hFirst = starts & hMask;
    // Only the words the length rule keeps: the particles too short for a key cost nothing.
    for (std::uint64_t rest = lengthKept; rest != 0; rest = _blsr_u64(rest)) {
        const auto start = static_cast<unsigned>(_tzcnt_u64(rest));
        const auto end = static_cast<unsigned>(_tzcnt_u64(ends >> start)) + start;
        const auto h = static_cast<unsigned>((hFirst >> start) & 1);
        constexpr unsigned lengthOk = 1;
        // The key's first character: a C3 and the byte after it are one character,
        // U+00C0 to U+00FF, Windows-1252's byte of that value.
        const unsigned at = start + h;
        const auto lead0 = kUtf8 ? static_cast<unsigned>((lead >> at) & 1) : 0U;
        const unsigned char first =
            kKeyCharacter[kUtf8 && lead0 != 0 ? 0x40U + bytes[at + 1] : bytes[at]];
        const unsigned letter = static_cast<unsigned char>(first - 'A') <= 'Z' - 'A' ? 1U : 0U;
        if ((h & lengthOk & ~letter) != 0) {
            return kGeneralReading;  // after the H, a key may start with anything
        }
        const unsigned keyed = lengthOk & letter;
        const unsigned next = at + 1 + lead0;
        // Sixteen nibbles from the even byte at or before `next`: the one before it, when
        // read, is the first character's, and cleared; so are those past the word's end.
        const unsigned base = next & ~1U;
        if (end + 1 - base > 16) {
            return kGeneralReading;  // a long word: its nibbles do not fit in 64 bits
        }
        std::uint64_t nibbles;
        std::uint64_t mask;
        std::memcpy(&nibbles, nibbleBytes + base / 2, sizeof nibbles);
        std::memcpy(&mask, maskBytes + base / 2, sizeof mask);
        mask = _bzhi_u64(mask & ~std::uint64_t{0xF * (next & 1U)}, 4 * (end + 1 - base));
        const std::uint64_t coded = _pext_u64(nibbles, mask);
        const std::uint32_t entry =
            kFirstDigits[_pext_u32(static_cast<std::uint32_t>(coded), 0x7777U)];
        const std::uint32_t fifth = static_cast<std::uint32_t>(coded << 8) & (entry << 24);
        const std::uint32_t key = (entry & 0xFFFFFF00U) | fifth | FirstCharacterBits(first);
        // As the letter loop appends: written in any case, counted when kept and new. A key
        // here starts with a letter, so it can only equal a whole earlier key, and only one
        // whose bit is set. A text under 64 bytes has at most 16 keyed words.
        std::memcpy(out + keySize, &key, kKeyLength);
        const std::uint64_t bit = phonetic::WholeKeyBit(key) & (std::uint64_t{0} - keyed);
        std::size_t added = kKeyLength * keyed;
        if ((wholeKeys & bit) != 0 && phonetic::ContainsKey(out, keySize, key, true)) {
            added = 0;
        }
        wholeKeys |= bit;
        keySize += added;
    }
    out[keySize] = 0;
    return keySize;
}

#undef PELMUDF_WINDOW_CODE
#endif  // PELMUDF_KEY_WINDOW

// Which reading keys a short text: chosen on the first call from what the processor has, or
// set by UseKeyReading. No thread-local storage is reached between here and the window, and
// the buffer it writes is the caller's, found before: in a module loaded with dlopen, glibc's
// first slow call for a TLS descriptor does not keep the vector registers.
constexpr int kUnchosen = -1;
#ifdef PELMUDF_KEY_WINDOW_COPY
constexpr bool kWindowCopyBuild = true;  // for valgrind: never past a text's end
#else
constexpr bool kWindowCopyBuild = false;
#endif
std::atomic<int> gKeyReading{kUnchosen};

bool ProcessorFits() {
#if PELMUDF_KEY_WINDOW
    if (__get_cpuid_max(0, nullptr) < 7) {
        return false;
    }
    CpuidFacts facts;
    unsigned unused = 0;
    __cpuid(0, unused, facts.vendor[0], facts.vendor[2], facts.vendor[1]);
    __cpuid(1, facts.signature, unused, facts.features, unused);
    if (((facts.features >> 27) & 1) != 0) {  // OSXSAVE: xgetbv may be asked
        unsigned high = 0;
        __asm__("xgetbv" : "=a"(facts.enabledState), "=d"(high) : "c"(0));
    }
    __cpuid_count(7, 0, unused, facts.extendedFeatures, unused, unused);
    return KeyWindowFits(facts);
#else
    return false;
#endif
}

[[gnu::noinline]] int ChooseKeyReading() {
    KeyReading reading = KeyReading::kLetterLoop;
    if (ProcessorFits()) {
        reading = kWindowCopyBuild ? KeyReading::kWindowThroughCopy : KeyReading::kWindow;
    }
    int expected = kUnchosen;
    gKeyReading.compare_exchange_strong(expected, static_cast<int>(reading),
                                        std::memory_order_relaxed);
    return gKeyReading.load(std::memory_order_relaxed);
}

inline KeyReading ChosenKeyReading() {
    const int reading = gKeyReading.load(std::memory_order_relaxed);
    return static_cast<KeyReading>(reading != kUnchosen ? reading : ChooseKeyReading());
}

// The window's key of text into out, or kGeneralReading for the letter loop to take it.
template <KeyInput input, WindowEndKind ending, bool either = false>
[[gnu::always_inline]] inline std::size_t KeyByWindow(const char* text, std::size_t size,
                                                      char* out) {
#if PELMUDF_KEY_WINDOW
    const KeyReading reading = ChosenKeyReading();
    if (reading != KeyReading::kLetterLoop) {
        return WindowKey<input, ending, either>(reinterpret_cast<const unsigned char*>(text), size,
                                                reading == KeyReading::kWindow && !kWindowCopyBuild,
                                                out);
    }
#else
    (void)text;
    (void)size;
    (void)out;
#endif
    return kGeneralReading;
}

// The general reading of the whole text, in buffer. A long text may have grown the buffer for
// far more key than it gave: that storage goes back now, so that a host needs to give back its
// buffers only after a key longer than kKeptCapacity. The key's length is buffer.size(); true
// when a UTF-8 text was well-formed throughout.
[[gnu::noinline]] bool GeneralTextKeyInto(std::string_view text, KeyInput input, Text& buffer,
                                          Text& scratch) {
    bool wellFormed = true;
    if (input == KeyInput::kUtf8) {
        wellFormed = Utf8ToWindows1252(text, scratch);
        GeneralTextKey(scratch, buffer);
        ReleaseIfLarge(scratch);
    } else {
        GeneralTextKey(text, buffer);
    }
    if (buffer.capacity() > kKeptCapacity && buffer.size() <= kKeptCapacity) {
        Text(buffer).swap(buffer);
    }
    return wellFormed;
}

// The fast reading keeps the buffer at exactly kFastBuffer bytes, which no Windows-1252 key
// text has (they are multiples of 4), so one comparison finds a buffer that needs this: one
// that a long key grew (given back when beyond kKeptCapacity), or that held something else. (A
// UTF-8 key of that size needs nothing: the size is all the fast reading asks of the buffer.)
[[gnu::noinline]] void MakeRoom(Text& buffer) {
    ReleaseIfLarge(buffer);
    buffer.resize(kFastBuffer);
}

// memcpy of text into out, without the library call for the short texts that names are: copies
// of a fixed size that overlap in the middle.
inline void CopySmall(unsigned char* out, std::string_view text) {
    const char* const in = text.data();
    const std::size_t size = text.size();
    if (size >= 16 && size <= 32) {
        std::memcpy(out, in, 16);
        std::memcpy(out + size - 16, in + size - 16, 16);
    } else if (size > 32 && size <= 64) {
        std::memcpy(out, in, 32);
        std::memcpy(out + size - 32, in + size - 32, 32);
    } else if (size >= 8 && size < 16) {
        std::memcpy(out, in, 8);
        std::memcpy(out + size - 8, in + size - 8, 8);
    } else {
        std::memcpy(out, in, size);
    }
}

// A key that the general reading gave a UTF-8 text, in UTF-8. The fast reading's is ASCII.
[[gnu::noinline]] std::size_t Utf8KeyOf(Text& buffer, Text& scratch) {
    if (IsAscii(buffer)) {
        return buffer.size();
    }
    Windows1252ToUtf8(buffer, scratch);
    buffer.swap(scratch);
    return buffer.size();
}

// The fast reading of a counted text of at most kCopiedText bytes, from its copy: the whole
// text, or up to its first NUL when untilNul. Copied as it is: the fast reading skips leading
// blanks and tells the last word by the blanks after it, as it does in a C string.
template <KeyInput input>
[[gnu::always_inline]] inline std::size_t FastKeyOfCopy(std::string_view text, bool untilNul,
                                                        char* out) {
    unsigned char copy[kCopiedText + 1];
    CopySmall(copy, text);
    copy[text.size()] = 0;
    return FastKey<input>(copy, untilNul ? nullptr : copy + text.size(), out);
}

// The key of text in buffer, in UTF-8 when utf8Key (input is then UTF-8 too).
template <KeyInput input, bool utf8Key = false>
std::size_t KeyInto(std::string_view text, Text& buffer, Text& scratch) {
    static_assert(!utf8Key || input == KeyInput::kUtf8);
    if (buffer.size() != kFastBuffer) {
        MakeRoom(buffer);
    }
    if (text.size() <= kCopiedText) {
        std::size_t size =
            KeyByWindow<input, WindowEndKind::kCounted>(text.data(), text.size(), buffer.data());
        if (size == kGeneralReading) {
            size = FastKeyOfCopy<input>(text, false, buffer.data());
        }
        if (size != kGeneralReading) {
            return size;
        }
    }
    GeneralTextKeyInto(text, input, buffer, scratch);
    return utf8Key ? Utf8KeyOf(buffer, scratch) : buffer.size();
}

template <KeyInput input, bool utf8Key = false>
std::size_t KeyOfCString(const char* text, Text& buffer, Text& scratch) {
    if (buffer.size() != kFastBuffer) {
        MakeRoom(buffer);
    }
    std::size_t size = KeyByWindow<input, WindowEndKind::kCString>(text, 0, buffer.data());
    if (size == kGeneralReading) {
        size = FastKey<input>(reinterpret_cast<const unsigned char*>(text), nullptr, buffer.data());
    }
    if (size != kGeneralReading) {
        return size;
    }
    GeneralTextKeyInto(text, input, buffer, scratch);
    return utf8Key ? Utf8KeyOf(buffer, scratch) : buffer.size();
}

// WriteUtf8KeyIfWellFormed: the fast reading of UTF-8 marks a sequence that is not well-formed
// (or gives up on it, as the first character of a word), so a key it gives unmarked says that
// the text is; the general reading's conversion says it for the others.
bool Utf8KeyIfWellFormed(std::string_view text, Text& buffer, Text& scratch, std::size_t& length) {
    if (buffer.size() != kFastBuffer) {
        MakeRoom(buffer);
    }
    if (text.size() <= kCopiedText) {
        buffer[kMalformedAt] = 0;
        std::size_t size = KeyByWindow<KeyInput::kUtf8, WindowEndKind::kCountedUntilNul>(
            text.data(), text.size(), buffer.data());
        if (size == kGeneralReading) {
            size = FastKeyOfCopy<KeyInput::kUtf8>(text, true, buffer.data());
        }
        if (size != kGeneralReading && buffer[kMalformedAt] == 0) {
            length = size;
            return true;
        }
    }
    if (!GeneralTextKeyInto(text.substr(0, text.find('\0')), KeyInput::kUtf8, buffer, scratch)) {
        return false;
    }
    length = Utf8KeyOf(buffer, scratch);
    return true;
}

bool Utf8OrWindows1252KeyAtOnce(std::string_view text, Text& buffer, std::size_t& length) {
    if (buffer.size() != kFastBuffer) {
        MakeRoom(buffer);
    }
    const std::size_t size = KeyByWindow<KeyInput::kUtf8, WindowEndKind::kCountedUntilNul, true>(
        text.data(), text.size(), buffer.data());
    if (size == kGeneralReading) {
        return false;
    }
    length = size;
    return true;
}

// Any failure (no memory for a buffer) leaves the empty key.
template <typename Key>
std::size_t Guarded(Text& buffer, Key key) noexcept {
    try {
        return key();
    } catch (...) {
        buffer.clear();
        return 0;
    }
}

}  // namespace

std::size_t WriteTextKeyInto(std::string_view text, KeyInput input, Text& buffer, Text& scratch) {
    return Guarded(buffer, [&] {
        return input == KeyInput::kUtf8 ? KeyInto<KeyInput::kUtf8>(text, buffer, scratch)
                                        : KeyInto<KeyInput::kWindows1252>(text, buffer, scratch);
    });
}

std::size_t WriteTextKeyOfCString(const char* text, KeyInput input, Text& buffer, Text& scratch) {
    return Guarded(buffer, [&] {
        return input == KeyInput::kUtf8
                   ? KeyOfCString<KeyInput::kUtf8>(text, buffer, scratch)
                   : KeyOfCString<KeyInput::kWindows1252>(text, buffer, scratch);
    });
}

std::size_t WriteUtf8KeyInto(std::string_view utf8, Text& buffer, Text& scratch) {
    return Guarded(buffer, [&] { return KeyInto<KeyInput::kUtf8, true>(utf8, buffer, scratch); });
}

std::size_t WriteUtf8KeyOfCString(const char* utf8, Text& buffer, Text& scratch) {
    return Guarded(buffer,
                   [&] { return KeyOfCString<KeyInput::kUtf8, true>(utf8, buffer, scratch); });
}

bool WriteUtf8KeyIfWellFormed(std::string_view text, Text& buffer, Text& scratch,
                              std::size_t& length) {
    bool wellFormed = true;  // and the empty key, after a failure
    length = Guarded(buffer, [&] {
        std::size_t size = 0;
        wellFormed = Utf8KeyIfWellFormed(text, buffer, scratch, size);
        return size;
    });
    return wellFormed;
}

bool WriteUtf8OrWindows1252KeyAtOnce(std::string_view text, Text& buffer, std::size_t& length) {
    bool found = true;  // a failure gives the empty key, as in every form
    length = Guarded(buffer, [&] {
        std::size_t size = 0;
        found = Utf8OrWindows1252KeyAtOnce(text, buffer, size);
        return size;
    });
    return found;
}

bool KeyWindowFits(const CpuidFacts& facts) {
    // "AuthenticAMD" and "HygonGenuine" (a Zen of the first generation).
    const auto& v = facts.vendor;
    const bool amd = (v[0] == 0x68747541 && v[1] == 0x69746E65 && v[2] == 0x444D4163) ||
                     (v[0] == 0x6F677948 && v[1] == 0x6E65476E && v[2] == 0x656E6975);
    unsigned family = (facts.signature >> 8) & 0xF;
    if (family == 0xF) {
        family += (facts.signature >> 20) & 0xFF;
    }
    const auto bit = [](unsigned value, unsigned at) { return ((value >> at) & 1) != 0; };
    const bool popcnt = bit(facts.features, 23);
    const bool osxsave = bit(facts.features, 27);
    const bool avx = bit(facts.features, 28);
    // The system keeps the xmm and ymm registers across a switch of threads.
    const bool ymmKept = osxsave && (facts.enabledState & 6) == 6;
    const bool bmi1 = bit(facts.extendedFeatures, 3);
    const bool avx2 = bit(facts.extendedFeatures, 5);
    const bool bmi2 = bit(facts.extendedFeatures, 8);
    // AMD before Zen 3 (family 19h: Zen 2 is 17h, Hygon 18h) runs pext as microcode, some 18
    // cycles and more a call.
    return popcnt && avx && ymmKept && bmi1 && avx2 && bmi2 && !(amd && family < 0x19);
}

bool ProcessorRunsKeyWindow() {
    return ProcessorFits();
}

KeyReading CurrentKeyReading() {
    return ChosenKeyReading();
}

bool UseKeyReading(KeyReading reading) {
    if (reading != KeyReading::kLetterLoop && !ProcessorFits()) {
        return false;
    }
    gKeyReading.store(static_cast<int>(reading), std::memory_order_relaxed);
    return true;
}

void WriteTextKey(std::string_view text, Text& key) {
    Text unused;  // a Windows-1252 text needs no scratch
    key.resize(WriteTextKeyInto(text, KeyInput::kWindows1252, key, unused));
}

}  // namespace pelmudf
