#include "phonetic/phonetic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace pelmudf {
namespace {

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

// Tested in this order; the first group holding a character gives its digit. ç and Ç never
// reach the groups through a word (they fold to C first) but belong to group 2 all the same.
constexpr LetterGroup kLetterGroups[] = {
    {'1', "BFPVW"}, {'2', "C\xE7\xC7GJKQSXZ"}, {'3', "DT"}, {'4', "L"}, {'5', "MN"}, {'6', "R"},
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

constexpr std::size_t kKeyLength = 4;

struct WordCode {
    std::array<char, kKeyLength> bytes{'0', '0', '0', '0'};
    bool present = false;
};

std::uint32_t FourBytes(const char* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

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

// A state is (kept - 1) * 128 + lastDigit * 16 + dropNextEqual * 8 for 1 to 3 characters
// kept, and kFullState once all four are; it is kept multiplied by kClasses so that the next
// state is found at state + class, and the place of the next kept character after the first is
// state / 128, the spare fifth for kFullState. Digits are kept as numbers 0 to 6 and made
// characters once the word is read.
constexpr unsigned kFullState = 3 * 128;

constexpr unsigned StateOf(unsigned kept, unsigned lastDigit, unsigned dropNextEqual) {
    return kept == kKeyLength ? kFullState : (kept - 1) * 128 + lastDigit * 16 + dropNextEqual * 8;
}

constexpr auto kNextState = [] {
    std::array<std::uint16_t, kFullState + kClasses> next{};
    for (unsigned state = 0; state <= kFullState; state += kClasses) {
        const unsigned kept = state / 128 + 1;
        const unsigned lastDigit = (state / 16) & 7;
        const unsigned dropNextEqual = (state / 8) & 1;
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
        afterFirst[state / 128] = static_cast<char>(c);
        state = kNextState[state + c];
        return true;
    };
    while (i < end) {
        if (state == kFullState) {
            // A long word that has its four characters: only its end is still wanted.
            while (i < end && kClass[Byte(s[i])] != kEndClass) {
                ++i;
            }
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
    afterFirst[state / 128] = 0;
    std::uint32_t bytes = FourBytes(raw.data());
    bytes += std::bit_cast<std::uint32_t>(std::array<char, kKeyLength>{0, '0', '0', '0'});
    std::memcpy(code.bytes.data(), &bytes, kKeyLength);
    return i;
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
    if (at == end) {
        return code;
    }
    unsigned char first = kKeyCharacter[Byte(word[at])];
    if (first < 'A' || first > 'Z') {
        return code;
    }
    if (first == 'H') {
        ++at;
        if (at == end) {
            return code;
        }
        first = kKeyCharacter[Byte(word[at])];
    }
    code.bytes[0] = static_cast<char>(first == '\'' ? ' ' : first);
    AppendDigits<kKeyDigit>(word, at + 1, end, code);
    code.present = true;
    return code;
}

// Keys are skipped when their four characters already occur anywhere in the key text, also
// across the boundary of two keys. Every key is a first byte and three digits 0 to 6. A window
// that crosses a boundary starts with the earlier key's digits, so it can only equal a key that
// starts with a digit 0 to 6 itself: any other key can only equal a whole earlier key.
//
// A short key text (every name) is searched directly: whole keys only, or every offset for a
// key that starts with a digit. Past kDirectSearchLimit the search switches to a bit per
// possible window (256 * 7^3 of them, 11 KB per thread), which answers in constant time; the
// bits one call sets are cleared at its end from its key text, so a call pays for the keys it
// made, never for the table.
constexpr std::size_t kDigitValues = 7;
constexpr std::size_t kWindowCount = 256 * kDigitValues * kDigitValues * kDigitValues;
constexpr std::size_t kDirectSearchLimit = 16 * kKeyLength;

constexpr bool IsKeyDigit(char c) {
    return c >= '0' && c < static_cast<char>('0' + kDigitValues);
}

constexpr std::size_t WindowIndex(const char* window) {
    return Byte(window[0]) * kDigitValues * kDigitValues * kDigitValues +
           static_cast<std::size_t>(window[1] - '0') * kDigitValues * kDigitValues +
           static_cast<std::size_t>(window[2] - '0') * kDigitValues +
           static_cast<std::size_t>(window[3] - '0');
}

class KeyWindows {
  public:
    bool Contains(const char* key) const {
        const std::size_t index = WindowIndex(key);
        return ((bits_[index / 64] >> (index % 64)) & 1U) != 0;
    }

    // Marks the windows that the key at `offset` of keys brought in.
    void AddKeyAt(const char* keys, std::size_t offset) {
        ForEachWindowOfKeyAt(keys, offset,
                             [this](std::size_t index) { bits_[index / 64] |= Bit(index); });
    }

    void RemoveAll(const char* keys, std::size_t size) {
        for (std::size_t offset = 0; offset < size; offset += kKeyLength) {
            ForEachWindowOfKeyAt(keys, offset,
                                 [this](std::size_t index) { bits_[index / 64] &= ~Bit(index); });
        }
    }

  private:
    static std::uint64_t Bit(std::size_t index) { return std::uint64_t{1} << (index % 64); }

    // The key at `offset` itself, and the windows ending inside it that start in the key
    // before it when they can equal a key at all.
    template <typename Visit>
    static void ForEachWindowOfKeyAt(const char* keys, std::size_t offset, Visit visit) {
        const char* key = keys + offset;
        visit(WindowIndex(key));
        if (offset >= kKeyLength && IsKeyDigit(key[0])) {
            for (std::size_t back = 1; back < kKeyLength; ++back) {
                visit(WindowIndex(key - back));
            }
        }
    }

    std::array<std::uint64_t, kWindowCount / 64> bits_{};
};

thread_local KeyWindows tKeyWindows;

// The most bytes of key that a trimmed text of n characters can give: it is cut into words
// after one space is added, every keyed word takes at least four of those n + 1 characters, and
// no key is appended twice.
constexpr std::size_t MostKeyBytes(std::size_t n) {
    const std::size_t keys = (n + 1) / kKeyLength;
    return kKeyLength * (keys < kWindowCount ? keys : kWindowCount);
}

// The key text being built: its first kDirectSearchLimit bytes (every name's key) on the
// stack, searched directly and copied to the caller's buffer at the end; past them it moves
// into that buffer, sized once from MostKeyBytes, and the window bits take over the search.
class KeyBuilder {
  public:
    KeyBuilder(Text& key, std::size_t textLength) : key_(key), textLength_(textLength) {}
    ~KeyBuilder() {
        if (windows_ != nullptr) {
            windows_->RemoveAll(key_.data(), size_);
        }
    }
    KeyBuilder(const KeyBuilder&) = delete;
    KeyBuilder& operator=(const KeyBuilder&) = delete;

    void AppendIfNew(const WordCode& code) {
        if (!code.present) {
            return;
        }
        const std::uint32_t wanted = FourBytes(code.bytes.data());
        if (windows_ == nullptr) {
            const std::uint64_t wholeKeyBit = WholeKeyBit(wanted);
            if (ContainsDirect(code.bytes[0], wanted, wholeKeyBit)) {
                return;
            }
            std::memcpy(short_.data() + size_, &wanted, kKeyLength);
            wholeKeys_ |= wholeKeyBit;
            size_ += kKeyLength;
            if (size_ == kDirectSearchLimit) {
                MoveToWindows();
            }
            return;
        }
        if (windows_->Contains(code.bytes.data())) {
            return;
        }
        if (size_ + kKeyLength > key_.size()) {
            key_.resize(2 * size_ + kKeyLength);  // beyond MostKeyBytes: cannot happen
        }
        std::memcpy(key_.data() + size_, &wanted, kKeyLength);
        windows_->AddKeyAt(key_.data(), size_);
        size_ += kKeyLength;
    }

    void Finish() {
        if (windows_ != nullptr) {
            key_.resize(size_);
        } else {
            key_.assign(short_.data(), size_);
        }
    }

  private:
    // Whether the key text so far, shorter than kDirectSearchLimit, holds the key `wanted`,
    // whose first byte is `first`.
    bool ContainsDirect(char first, std::uint32_t wanted, std::uint64_t wholeKeyBit) const {
        std::size_t step = kKeyLength;
        if (IsKeyDigit(first)) {
            step = 1;
        } else if ((wholeKeys_ & wholeKeyBit) == 0) {
            return false;  // the usual answer for a name, found without a search
        }
        for (std::size_t at = 0; at + kKeyLength <= size_; at += step) {
            if (FourBytes(short_.data() + at) == wanted) {
                return true;
            }
        }
        return false;
    }

    // One bit of 64 per whole key appended, by a multiplicative hash: a clear bit means the
    // key is certainly not among them.
    static std::uint64_t WholeKeyBit(std::uint32_t key) {
        return std::uint64_t{1} << ((key * 0x9E3779B1U) >> 26);
    }

    void MoveToWindows() {
        key_.resize(std::max(MostKeyBytes(textLength_), size_ + kKeyLength));
        std::memcpy(key_.data(), short_.data(), size_);
        windows_ = &tKeyWindows;
        for (std::size_t offset = 0; offset < size_; offset += kKeyLength) {
            windows_->AddKeyAt(key_.data(), offset);
        }
    }

    Text& key_;
    std::size_t textLength_;
    std::array<char, kDirectSearchLimit> short_;  // the key text while it is short
    std::size_t size_ = 0;
    std::uint64_t wholeKeys_ = 0;
    KeyWindows* windows_ = nullptr;
};

std::size_t WordEnd(std::string_view s, std::size_t i) {
    while (i < s.size() && kScanDigit[Byte(s[i])] != kWordEnd) {
        ++i;
    }
    return i;
}

// Keys the word of s that starts at `start` and returns where it ends, at a separator or at the
// end of s; the caller applies the length rule. This is KeyOfWord read as the bytes stream by,
// for words of the usual shape: a letter first, or H and a non-blank. A word that starts with
// control bytes, or whose H is followed by a blank, goes to KeyOfWord itself, as only there
// does trimming its end matter.
std::size_t ScanWord(std::string_view s, std::size_t start, WordCode& code) {
    const std::size_t n = s.size();
    const auto keyWholeWord = [&] {
        const std::size_t end = WordEnd(s, start);
        code = KeyOfWord(s.substr(start, end - start), true);
        return end;
    };
    std::size_t i = start;
    unsigned char first = kKeyCharacter[Byte(s[i])];
    if (first < 'A' || first > 'Z') {
        // Blanks map to themselves, so a word led by control bytes is among these.
        return IsBlank(Byte(s[i])) ? keyWholeWord() : WordEnd(s, i + 1);
    }
    ++i;
    if (first == 'H') {
        if (i == n || IsBlank(Byte(s[i]))) {
            return keyWholeWord();
        }
        first = kKeyCharacter[Byte(s[i++])];
    }
    code.bytes[0] = static_cast<char>(first == '\'' ? ' ' : first);
    code.present = true;
    return AppendDigits<kScanDigit>(s, i, n, code);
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
            if (length >= kKeyLength || (length == kKeyLength - 1 && (i < n || !doubledSpace))) {
                builder.AppendIfNew(code);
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

Text FoldAccents(std::string_view t) {
    Text folded(t);
    for (char& c : folded) {
        c = static_cast<char>(kFoldTable[Byte(c)]);
    }
    return folded;
}

Text LetterGroupDigit(std::string_view character) {
    if (character.size() != 1) {
        return {};
    }
    const char digit = GroupDigitOfUpper(UpperByte(Byte(character[0])));
    return digit == 0 ? Text() : Text(1, digit);
}

Text WordKey(std::string_view word) {
    const WordCode code = KeyOfWord(word, false);
    return code.present ? Text(code.bytes.data(), kKeyLength) : Text();
}

void WriteTextKey(std::string_view text, Text& key) {
    key.clear();
    try {
        BuildTextKey(text, key);
    } catch (...) {
        key.clear();
    }
}

Text TextKey(std::string_view text) {
    Text key;
    WriteTextKey(text, key);
    return key;
}

}  // namespace pelmudf
