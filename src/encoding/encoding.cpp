#include "encoding/encoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace pelmudf {
namespace {

// The characters Windows-1252 puts at 0x80 to 0x9F, by byte; 0 marks the five bytes it leaves
// undefined. Every byte from 0xA0 up is the Latin-1 character of the same value.
constexpr std::array<char16_t, 32> kCodePointsOf80To9F = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

// Latin Extended-A and -B (U+0100 to U+024F) and Latin Extended Additional (U+1E00 to U+1EFF):
// for each letter its base letter in the same case, the Windows-1252 byte where it has the
// letter itself or the letter it is made from (Œ Š Ÿ Ž ƒ, Ǽ gives Æ, ẞ gives ß), or '?' for a
// letter with no base letter (schwa, ezh, clicks, tone letters). A ligature gives its first
// letter, so that one character stays one byte. Generated from Unicode's data by
// scripts/generate-latin-table, which says the rule in full; a test holds the two together.
#include "encoding/latin_letters.inc"

constexpr char kUnknown = '?';

// The Windows-1252 byte for a code point from U+0080 up.
char ByteOf(char32_t c) {
    if (c >= 0xA0 && c <= 0xFF) {
        return static_cast<char>(c);
    }
    if (c >= kLatinExtendedFirst && c < kLatinExtendedFirst + kLatinExtended.size()) {
        return kLatinExtended[c - kLatinExtendedFirst];
    }
    if (c >= kLatinAdditionalFirst && c < kLatinAdditionalFirst + kLatinAdditional.size()) {
        return kLatinAdditional[c - kLatinAdditionalFirst];
    }
    for (std::size_t i = 0; i < kCodePointsOf80To9F.size(); ++i) {
        if (kCodePointsOf80To9F[i] != 0 && kCodePointsOf80To9F[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return kUnknown;
}

// The code point of the well-formed sequence at s[i], and its length; a length of 0 when the
// bytes there start no well-formed sequence (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF).
struct Decoded {
    char32_t c;
    std::size_t length;
};

Decoded Decode(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = at(0);
    std::size_t length;
    char32_t c;
    unsigned char low = 0x80;  // the bounds of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    if (s.size() - i < length || at(1) < low || at(1) > high) {
        return {0, 0};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(k) & 0xC0) != 0x80) {
            return {0, 0};
        }
        c = (c << 6) | (at(k) & 0x3Fu);
    }
    return {c, length};
}

// The length of the run of bytes below 0x80 at the start of s, eight bytes at a time.
std::size_t AsciiPrefix(std::string_view s) {
    std::size_t i = 0;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, sizeof word);
        if ((word & kHighBits) != 0) {
            break;
        }
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) {
        ++i;
    }
    return i;
}

void AppendUtf8(char32_t c, Text& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

Windows1252Char FirstCharAsWindows1252(std::string_view utf8) {
    const auto lead = static_cast<unsigned char>(utf8[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const Decoded d = Decode(utf8, 0);
    if (d.length == 0) {
        return {static_cast<unsigned char>(kUnknown), 1};
    }
    return {static_cast<unsigned char>(ByteOf(d.c)), d.length};
}

bool IsAscii(std::string_view t) {
    return AsciiPrefix(t) == t.size();
}

bool IsWellFormedUtf8(std::string_view utf8) {
    std::size_t i = AsciiPrefix(utf8);
    while (i < utf8.size()) {
        const std::size_t length = Decode(utf8, i).length;
        if (length == 0) {
            return false;
        }
        i += length;
        i += AsciiPrefix(utf8.substr(i));
    }
    return true;
}

// Both conversions copy runs of ASCII as they are and convert the bytes between them. The
// Append forms start at `from`, after an ASCII run the caller has already measured, so that the
// shortcuts below read no byte twice.
namespace {

bool AppendWindows1252(std::string_view utf8, std::size_t from, Text& out) {
    bool wellFormed = true;
    std::size_t i = from;
    while (i < utf8.size()) {
        const Decoded d = Decode(utf8, i);
        if (d.length == 0) {
            wellFormed = false;
            out += kUnknown;
            ++i;
        } else {
            out += ByteOf(d.c);
            i += d.length;
        }
        const std::size_t ascii = AsciiPrefix(utf8.substr(i));
        out.append(utf8.data() + i, ascii);
        i += ascii;
    }
    return wellFormed;
}

void AppendUtf8Text(std::string_view text, std::size_t from, Text& out) {
    std::size_t i = from;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i++]);
        const char16_t high = byte < 0xA0 ? kCodePointsOf80To9F[byte - 0x80] : char16_t{0};
        AppendUtf8(high != 0 ? char32_t{high} : char32_t{byte}, out);
        const std::size_t ascii = AsciiPrefix(text.substr(i));
        out.append(text.data() + i, ascii);
        i += ascii;
    }
}

}  // namespace

bool Utf8ToWindows1252(std::string_view utf8, Text& out) {
    const std::size_t ascii = AsciiPrefix(utf8);
    out.assign(utf8.data(), ascii);
    return AppendWindows1252(utf8, ascii, out);
}

void Windows1252ToUtf8(std::string_view text, Text& out) {
    const std::size_t ascii = AsciiPrefix(text);
    out.assign(text.data(), ascii);
    AppendUtf8Text(text, ascii, out);
}

std::string_view FromUtf8(std::string_view utf8, Text& buffer) {
    const std::size_t ascii = AsciiPrefix(utf8);
    if (ascii == utf8.size()) {
        return utf8;
    }
    buffer.assign(utf8.data(), ascii);
    AppendWindows1252(utf8, ascii, buffer);
    return buffer;
}

std::string_view ToUtf8(std::string_view text, Text& buffer) {
    const std::size_t ascii = AsciiPrefix(text);
    if (ascii == text.size()) {
        return text;
    }
    buffer.assign(text.data(), ascii);
    AppendUtf8Text(text, ascii, buffer);
    return buffer;
}

}  // namespace pelmudf
