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

// Latin Extended-A and -B (U+0100 to U+024F), sixteen code points a row: the base letter in
// the same case, the Windows-1252 byte where it has the letter itself (Œ Š Ÿ Ž ƒ and their
// kin), or '?' for letters that are no Latin letter with a mark (schwa, ezh, clicks, tone
// letters). A ligature gives its first letter, so that one character stays one byte.
constexpr std::string_view kLatinExtended =
    "AaAaAaCcCcCcCcDd"  // 0100 Ā ā Ă ă Ą ą Ć ć Ĉ ĉ Ċ ċ Č č Ď ď
    "DdEeEeEeEeEeGgGg"  // 0110 Đ đ Ē ē Ĕ ĕ Ė ė Ę ę Ě ě Ĝ ĝ Ğ ğ
    "GgGgHhHhIiIiIiIi"  // 0120 Ġ ġ Ģ ģ Ĥ ĥ Ħ ħ Ĩ ĩ Ī ī Ĭ ĭ Į į
    "IiIiJjKkkLlLlLlL"  // 0130 İ ı Ĳ ĳ Ĵ ĵ Ķ ķ ĸ Ĺ ĺ Ļ ļ Ľ ľ Ŀ
    "lLlNnNnNnnNnOoOo"  // 0140 ŀ Ł ł Ń ń Ņ ņ Ň ň ŉ Ŋ ŋ Ō ō Ŏ ŏ
    "Oo\x8C\x9C"
    "RrRrRrSsSsSs"  // 0150 Ő ő Œ œ Ŕ ŕ Ŗ ŗ Ř ř Ś ś Ŝ ŝ Ş ş
    "\x8A\x9A"
    "TtTtTtUuUuUuUu"  // 0160 Š š Ţ ţ Ť ť Ŧ ŧ Ũ ũ Ū ū Ŭ ŭ Ů ů
    "UuUuWwYy\x9F"
    "ZzZz\x8E\x9E"
    "s"                 // 0170 Ű ű Ų ų Ŵ ŵ Ŷ ŷ Ÿ Ź ź Ż ż Ž ž ſ
    "bBBb???CcDDDd???"  // 0180 ƀ Ɓ Ƃ ƃ Ƅ ƅ Ɔ Ƈ ƈ Ɖ Ɗ Ƌ ƌ ƍ Ǝ Ə
    "?F\x83"
    "G???IKkl??NnO"     // 0190 Ɛ Ƒ ƒ Ɠ Ɣ ƕ Ɩ Ɨ Ƙ ƙ ƚ ƛ Ɯ Ɲ ƞ Ɵ
    "Oo??Pp?????tTtTU"  // 01A0 Ơ ơ Ƣ ƣ Ƥ ƥ Ʀ Ƨ ƨ Ʃ ƪ ƫ Ƭ ƭ Ʈ Ư
    "u?VYyZz?????????"  // 01B0 ư Ʊ Ʋ Ƴ ƴ Ƶ ƶ Ʒ Ƹ ƹ ƺ ƻ Ƽ ƽ ƾ ƿ
    "????DDdLLlNNnAaI"  // 01C0 ǀ ǁ ǂ ǃ Ǆ ǅ ǆ Ǉ ǈ ǉ Ǌ ǋ ǌ Ǎ ǎ Ǐ
    "iOoUuUuUuUuUu?Aa"  // 01D0 ǐ Ǒ ǒ Ǔ ǔ Ǖ ǖ Ǘ ǘ Ǚ ǚ Ǜ ǜ ǝ Ǟ ǟ
    "Aa\xC6\xE6"
    "GgGgKkOoOo??"  // 01E0 Ǡ ǡ Ǣ ǣ Ǥ ǥ Ǧ ǧ Ǩ ǩ Ǫ ǫ Ǭ ǭ Ǯ ǯ
    "jDDdGg??NnAa\xC6\xE6"
    "Oo"                 // 01F0 ǰ Ǳ ǲ ǳ Ǵ ǵ Ƕ Ƿ Ǹ ǹ Ǻ ǻ Ǽ ǽ Ǿ ǿ
    "AaAaEeEeIiIiOoOo"   // 0200 Ȁ ȁ Ȃ ȃ Ȅ ȅ Ȇ ȇ Ȉ ȉ Ȋ ȋ Ȍ ȍ Ȏ ȏ
    "RrRrUuUuSsTt??Hh"   // 0210 Ȑ ȑ Ȓ ȓ Ȕ ȕ Ȗ ȗ Ș ș Ț ț Ȝ ȝ Ȟ ȟ
    "Nd??ZzAaEeOoOoOo"   // 0220 Ƞ ȡ Ȣ ȣ Ȥ ȥ Ȧ ȧ Ȩ ȩ Ȫ ȫ Ȭ ȭ Ȯ ȯ
    "OoYylntj??ACcLTs"   // 0230 Ȱ ȱ Ȳ ȳ ȴ ȵ ȶ ȷ ȸ ȹ Ⱥ Ȼ ȼ Ƚ Ⱦ ȿ
    "z??BU?EeJjQqRrYy";  // 0240 ɀ Ɂ ɂ Ƀ Ʉ Ʌ Ɇ ɇ Ɉ ɉ Ɋ ɋ Ɍ ɍ Ɏ ɏ
constexpr char32_t kLatinExtendedFirst = 0x0100;
static_assert(kLatinExtended.size() == 0x0250 - 0x0100);

// Latin Extended Additional (U+1E00 to U+1EFF): Vietnamese and the letters with dots and
// lines below. ẞ gives ß, the same letter, which Windows-1252 has in lower case only.
constexpr std::string_view kLatinAdditional =
    "AaBbBbBbCcDdDdDd"     // 1E00
    "DdDdEeEeEeEeEeFf"     // 1E10
    "GgHhHhHhHhHhIiIi"     // 1E20
    "KkKkKkLlLlLlLlMm"     // 1E30
    "MmMmNnNnNnNnOoOo"     // 1E40
    "OoOoPpPpRrRrRrRr"     // 1E50
    "SsSsSsSsSsTtTtTt"     // 1E60
    "TtUuUuUuUuUuVvVv"     // 1E70
    "WwWwWwWwWwXxXxYy"     // 1E80
    "ZzZzZzhtwyasss\xDF?"  // 1E90 Ẑ ẑ Ẓ ẓ Ẕ ẕ ẖ ẗ ẘ ẙ ẚ ẛ ẜ ẝ ẞ ẟ
    "AaAaAaAaAaAaAaAa"     // 1EA0
    "AaAaAaAaEeEeEeEe"     // 1EB0
    "EeEeEeEeIiIiOoOo"     // 1EC0
    "OoOoOoOoOoOoOoOo"     // 1ED0
    "OoOoUuUuUuUuUuUu"     // 1EE0
    "UuYyYyYyYy??VvYy";    // 1EF0 Ự ự Ỳ ỳ Ỵ ỵ Ỷ ỷ Ỹ ỹ Ỻ ỻ Ỽ ỽ Ỿ ỿ
constexpr char32_t kLatinAdditionalFirst = 0x1E00;
static_assert(kLatinAdditional.size() == 0x100);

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

bool IsAscii(std::string_view t) {
    return AsciiPrefix(t) == t.size();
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
