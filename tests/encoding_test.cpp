// The library's UTF-8 and Windows-1252 conversion, which every host that hands it UTF-8 uses:
// what each kind of character becomes, malformed input, and the way back.
#include <gtest/gtest.h>

#include <string>

#include "encoding/encoding.h"

namespace pelmudf {
namespace {

// Returns the converted text even when the input is malformed, so a test can check the '?' bytes
// and the verdict from the same call. Pass wellFormed only where the verdict matters.
std::string ToWindows1252(std::string_view utf8, bool* wellFormed = nullptr) {
    // Filled beforehand so that a conversion that appended to its output instead of replacing it
    // would fail every comparison, the empty text's included.
    Text out = "left over from an earlier call";
    const bool ok = Utf8ToWindows1252(utf8, out);
    if (wellFormed != nullptr) {
        *wellFormed = ok;
    }
    return out;
}

std::string ToUtf8(std::string_view text) {
    Text out = "left over";
    Windows1252ToUtf8(text, out);
    return out;
}

// Shared by the well-formed and the malformed table. The texts are C strings, so a case ends at
// its first NUL and cannot contain one.
struct Case {
    const char* utf8;
    const char* windows1252;
    const char* shows;
};

TEST(Utf8ToWindows1252, GivesOneByteForEveryCharacter) {
    const Case cases[] = {
        {"", "", "empty stays empty"},
        {"Jose da Silva", "Jose da Silva", "ASCII is copied"},
        {"Jos\u00e9 Concei\u00e7\u00e3o", "Jos\xE9 Concei\xE7\xE3o", "Latin-1 letters keep bytes"},
        {"\u20ac \u0160\u0161 \u0152\u0153 \u017d\u017e \u0178 \u0192 \u2013\u2014 \u201c\u201d",
         "\x80 \x8A\x9A \x8C\x9C \x8E\x9E \x9F \x83 \x96\x97 \x93\x94",
         "Windows-1252's own characters from 0x80 to 0x9F, Latin Extended ones among them"},
        {"\u0141ukasz Wa\u0142\u0119sa", "Lukasz Walesa", "Polish letters give base letters"},
        {"\u0150 \u0151 \u0218 \u0219 \u021a \u0111 \u0110 \u0131 \u0130", "O o S s T d D i I",
         "Hungarian, Romanian, Vietnamese d, Turkish i keep their case"},
        {"Nguy\u1ec5n \u1ea0\u1ebf", "Nguyen Ae", "Latin Extended Additional"},
        {"\u01c4 \u0132 \u01fc\u01fd \u01fe\u01ff", "D I \xC6\xE6 \xD8\xF8",
         "a ligature gives its first letter; \u01fc keeps \u00c6 and \u01fe keeps \u00d8, "
         "the letters they are made from"},
        {"\u1e9e\u0259\u0292", "\xDF??", "capital sharp s is \u00df; schwa and ezh have no base"},
        {"\u6771\u4eac \u0416 \U0001F600 \u0301", "?? ? ? ?",
         "CJK, Cyrillic, emoji and a lone combining mark become '?'"},
        {"\u0080\u009f", "??", "the C1 controls are not Windows-1252 characters"},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected verdict, so a stale value cannot pass.
        bool wellFormed = false;
        EXPECT_EQ(ToWindows1252(c.utf8, &wellFormed), c.windows1252) << c.shows;
        EXPECT_TRUE(wellFormed) << c.shows;
    }
}

TEST(Utf8ToWindows1252, EveryByteOfAMalformedSequenceBecomesAQuestionMark) {
    // Some literals are split because a \x escape takes in every hex digit after it: "\x82A" would
    // be read as one escape, not as the byte 82 and the letter A.
    const Case cases[] = {
        {"Jos\xE9", "Jos?", "a Windows-1252 byte is not UTF-8"},
        {"\xC3", "?", "cut off at the end"},
        {"\xE2\x82"
         "A",
         "??A", "cut off before an ASCII byte, which stays"},
        {"\xC0\xAF", "??", "overlong form of '/'"},
        {"\xE0\x80\xAF", "???", "overlong three-byte form"},
        {"\xED\xA0\x80", "???", "a surrogate"},
        {"\xF4\x90\x80\x80", "????", "past U+10FFFF"},
        {"\x80 \xBF", "? ?", "stray continuation bytes"},
        {"\xFE\xFF", "??", "bytes that never occur in UTF-8"},
        {"a\xC3\xA9\xC3"
         "b\xC3\xA9",
         "a\xE9?b\xE9", "good characters around a bad one survive"},
    };
    for (const Case& c : cases) {
        bool wellFormed = true;
        EXPECT_EQ(ToWindows1252(c.utf8, &wellFormed), c.windows1252) << c.shows;
        EXPECT_FALSE(wellFormed) << c.shows;
    }
}

TEST(Windows1252ToUtf8, EveryByteComesBackAsItsCharacter) {
    for (unsigned b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = ToUtf8(byte);
        // Such a byte makes a well-formed two-byte character, so it returns as one '?', not two:
        // 0x81 becomes C2 81, then "?".
        const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        // An undefined byte comes out as the C1 control of its value, which has no way back.
        EXPECT_EQ(ToWindows1252(utf8), undefined ? "?" : byte) << "byte " << b;
    }
    // Fixed expectations, because a round trip alone would also pass if both directions shared the
    // same wrong mapping.
    EXPECT_EQ(ToUtf8("Jos\xE9 \x80 \x9F"), "Jos\u00e9 \u20ac \u0178");
    EXPECT_EQ(ToUtf8("\x81"), "\u0081");
}

TEST(Encoding, LongTextsCrossTheEightByteStepsIntact) {
    std::string utf8;
    std::string expected;
    // Runs of 0 to 10 letters, each followed by a two-byte character, add 77 bytes per cycle of
    // eleven. As 77 leaves 5 over a multiple of 8, nine cycles put each run length at all eight
    // offsets within a step.
    for (int i = 0; i < 100; ++i) {
        utf8 += std::string(static_cast<std::size_t>(i % 11), 'a') + "\u0142";
        expected += std::string(static_cast<std::size_t>(i % 11), 'a') + "l";
    }
    EXPECT_EQ(ToWindows1252(utf8), expected);
    EXPECT_TRUE(IsAscii(expected));
    EXPECT_FALSE(IsAscii(utf8));
    // The only byte above 0x7F is the sixteenth, the last of the second eight-byte step.
    EXPECT_FALSE(IsAscii(std::string(15, 'a') + "\xE9"));
}

}  // namespace
}  // namespace pelmudf
