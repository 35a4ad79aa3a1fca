// Text operations shared by every routine of the library.
//
// A `Text` is an owned, counted byte string that may be empty, and it does not record an
// encoding. The routines read and write Windows-1252 in it, one byte a character; the conversion
// in encoding/ also writes UTF-8 into one for the hosts that take UTF-8 back, and each function
// says which of the two it takes and gives. Read-only input is a std::string_view. Nothing here
// looks at the locale: characters are bytes, compared by value, and positions are 1-based as
// hosts count them.
//
// Operations that only select part of a text (TrimText, SubText, SplitLines) return views into
// their argument, so they allocate nothing; keep the argument alive while the view is used.
// Operations that change bytes (UpperAscii) return a new Text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmudf {

using Text = std::string;

// True for the bytes that trimming removes: 0x00 to 0x20 (space and every control byte).
// 0x7F and everything above, the no-break space 0xA0 included, are not blanks.
constexpr bool IsBlank(unsigned char byte) {
    return byte <= 0x20;
}

// t without its leading and trailing blanks; a text of blanks only gives the empty view.
inline std::string_view TrimText(std::string_view t) {
    std::size_t first = 0;
    std::size_t last = t.size();
    while (first < last && IsBlank(static_cast<unsigned char>(t[first]))) {
        ++first;
    }
    while (last > first && IsBlank(static_cast<unsigned char>(t[last - 1]))) {
        --last;
    }
    return std::string_view(t.data() + first, last - first);  // first <= last <= t.size()
}

// t with a-z made A-Z; every other byte, accented letters included, is unchanged.
Text UpperAscii(std::string_view t);

// At most `count` characters of t from 1-based position `start`. A start below 1 counts as 1,
// a start past the end or a count of zero or less gives the empty view, a count past the end
// takes the rest.
std::string_view SubText(std::string_view t, long start, long count);

// The leftmost 1-based position of needle in t, or 0 when it does not occur or is empty.
std::size_t FindText(std::string_view needle, std::string_view t);

// The lines of t. CR LF, a lone CR and a lone LF each end one line (LF CR ends two); a break at
// the very end adds no empty line, and an empty t gives no lines.
std::vector<std::string_view> SplitLines(std::string_view t);

// The value of a one-character text "0" to "9"; nothing for any other text (the conversion
// fails, and the caller decides what that means).
inline std::optional<int> DigitValue(std::string_view oneCharacter) {
    if (oneCharacter.size() != 1 || oneCharacter[0] < '0' || oneCharacter[0] > '9') {
        return std::nullopt;
    }
    return oneCharacter[0] - '0';
}

// The shortest decimal form of n, without sign or leading zeros.
Text DecimalText(unsigned n);

// The capacity a buffer that a thread keeps between calls may hold on to, so that steady work
// allocates nothing; storage a huge text grew beyond it is given back by ReleaseIfLarge rather
// than held for the thread's (or the server process's) lifetime.
constexpr std::size_t kKeptCapacity = 64 * 1024;

inline void ReleaseIfLarge(Text& buffer) {
    if (buffer.capacity() > kKeptCapacity) {
        Text().swap(buffer);
    }
}

}  // namespace pelmudf
