#include "phonetic/phonetic.h"

#include <array>
#include <cstdint>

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
    std::array<char, kKeyLength> bytes{};
    bool present = false;
};

// The key of `word`, which the text cut with a following blank when spaceFollows is true.
//
// The raw key is the first character followed by one digit per coded character; equal
// neighbours then collapse in a single left-to-right pass that never looks back. Within a run
// of equal characters that pass keeps the 1st, 3rd, 5th... and drops the others, so the run
// shrinks to half its length rounded up, independently of the runs around it. Keeping every
// other element of each run as it streams by gives the same characters in the same order, and
// as nothing later changes what came before, reading can stop once four characters are kept.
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
    if (first == '\'') {
        first = ' ';
    }
    code.bytes[0] = static_cast<char>(first);
    std::size_t kept = 1;
    unsigned char previous = first;
    bool dropNextEqual = true;
    for (std::size_t i = at + 1; i < end && kept < kKeyLength; ++i) {
        const unsigned char digit = kKeyDigit[Byte(word[i])];
        if (digit == 0) {
            continue;
        }
        if (digit == previous && dropNextEqual) {
            dropNextEqual = false;
            continue;
        }
        dropNextEqual = true;
        previous = digit;
        code.bytes[kept++] = static_cast<char>(digit);
    }
    for (; kept < kKeyLength; ++kept) {
        code.bytes[kept] = '0';
    }
    code.present = true;
    return code;
}

// Keys are skipped when their four characters already occur anywhere in the key text, also
// across the boundary of two keys. Every key is a first byte and three digits 0 to 6, so the
// four-byte windows that can equal a key number 256 * 7^3; a window that crosses a boundary
// starts with the earlier key's digits and can only equal a key when the later key starts with
// a digit 0 to 6 too. A bit per possible window answers the search in constant time. The bits
// of one call are cleared at its end from the key text itself, so a call pays for the keys it
// made, never for the whole table.
constexpr std::size_t kDigitValues = 7;
constexpr std::size_t kWindowCount = 256 * kDigitValues * kDigitValues * kDigitValues;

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
    bool Contains(const std::array<char, kKeyLength>& key) const {
        const std::size_t index = WindowIndex(key.data());
        return ((bits_[index / 64] >> (index % 64)) & 1U) != 0;
    }

    // Marks the windows that the key just appended at `offset` of keyText brought in.
    void AddKeyAt(const Text& keyText, std::size_t offset) {
        ForEachWindowOfKeyAt(keyText, offset,
                             [this](std::size_t index) { bits_[index / 64] |= Bit(index); });
    }

    void RemoveAll(const Text& keyText) {
        for (std::size_t offset = 0; offset + kKeyLength <= keyText.size(); offset += kKeyLength) {
            ForEachWindowOfKeyAt(keyText, offset,
                                 [this](std::size_t index) { bits_[index / 64] &= ~Bit(index); });
        }
    }

  private:
    static std::uint64_t Bit(std::size_t index) { return std::uint64_t{1} << (index % 64); }

    // The key at `offset` itself, and the windows ending inside it that start in the key
    // before it when they can equal a key at all.
    template <typename Visit>
    static void ForEachWindowOfKeyAt(const Text& keyText, std::size_t offset, Visit visit) {
        const char* key = keyText.data() + offset;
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

// Clears the thread's window bits however the call ends.
class WindowsInUse {
  public:
    explicit WindowsInUse(const Text& keyText) : keyText_(keyText) {}
    ~WindowsInUse() { tKeyWindows.RemoveAll(keyText_); }
    WindowsInUse(const WindowsInUse&) = delete;
    WindowsInUse& operator=(const WindowsInUse&) = delete;

  private:
    const Text& keyText_;
};

void AppendIfNew(const WordCode& code, Text& key) {
    if (!code.present || tKeyWindows.Contains(code.bytes)) {
        return;
    }
    const std::size_t offset = key.size();
    key.append(code.bytes.data(), kKeyLength);
    tKeyWindows.AddKeyAt(key, offset);
}

// The text is read as: trimmed, its lines joined with one space after each, runs of spaces
// squeezed to one, then cut into words each with the space that ends it. The squeeze trims the
// joined text again, and as the trimmed text starts and ends with a non-blank, that second trim
// only ever removes the space added after the last line. So in one pass: a word ends at a
// space, CR, LF or CR LF; every word is keyed with its following space except the last, which
// keeps it only when the joined text had no two spaces in a row (after it the squeeze never ran).
void AppendWordKeys(std::string_view text, Text& key) {
    const std::string_view s = TrimText(text);
    if (s.empty()) {
        return;
    }
    bool doubledSpace = false;
    bool afterSpace = false;
    std::size_t wordStart = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c != ' ' && c != '\r' && c != '\n') {
            afterSpace = false;
            ++i;
            continue;
        }
        if (afterSpace) {
            doubledSpace = true;
        } else {
            AppendIfNew(KeyOfWord(s.substr(wordStart, i - wordStart), true), key);
        }
        afterSpace = true;
        i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2U : 1U;
        wordStart = i;
    }
    AppendIfNew(KeyOfWord(s.substr(wordStart), !doubledSpace), key);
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
        const WindowsInUse windows(key);
        AppendWordKeys(text, key);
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
