// Text operations shared by every routine of the library.
//
// A `Text` is an owned, counted byte string that may be empty, and it does not record an
// encoding. The routines read and write Windows-1252 in it, one byte a character; the conversion
// in encoding/ also writes UTF-8 into one for the hosts that take UTF-8 back, and each function
// says which of the two it takes and gives. Read-only input is a std::string_view. Nothing here
// looks at the locale: characters are bytes, compared by value, and positions are 1-based as
// hosts count them.
//
// TrimText and SubText select part of a text and return views into their argument, so they
// allocate nothing; keep the argument alive while the view is used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// At most `count` characters of t from 1-based position `start`. A start below 1 counts as 1,
// a start past the end or a count of zero or less gives the empty view, a count past the end
// takes the rest.
std::string_view SubText(std::string_view t, long start, long count);

// The capacity a buffer that a thread keeps between calls may hold on to, so that steady work
// allocates nothing; storage a huge text grew beyond it is given back by ReleaseIfLarge rather
// than held for the thread's (or the server process's) lifetime.
constexpr std::size_t kKeptCapacity = 64 * 1024;

inline void ReleaseIfLarge(Text& buffer) {
    if (buffer.capacity() > kKeptCapacity) {
        Text().swap(buffer);
    }
}

// The longest decimal text of an integral double, its NUL included: 309 digits and a sign.
constexpr std::size_t kIntegralDecimalSize = 312;

// For a finite double with no fraction, its exact decimal integer text (11144477735.0 gives
// "11144477735", 1e20 "100000000000000000000", -0.0 "0") written NUL-terminated into `out`,
// and its length; 0 for any other value (a fraction, infinity, NaN), `out` then unspecified.
// Exact for every such double, also beyond 2^53 where the double is the integer it holds, and
// independent of the locale and of the floating-point environment.
std::size_t IntegralDecimal(double value, char (&out)[kIntegralDecimalSize]);

}  // namespace pelmudf
