// The edge behaviour of the text operations, on which every key, check and date code depends.
#include <gtest/gtest.h>

#include "text/text.h"

namespace pelmudf {
namespace {

using Lines = std::vector<std::string_view>;

TEST(TrimText, RemovesBlanksAndControlBytesAtBothEndsOnly) {
    EXPECT_EQ(TrimText("\t \r\n"), "");
    EXPECT_EQ(TrimText(" A\tB "), "A\tB");
    EXPECT_EQ(TrimText(std::string_view("\0\x01X\x1F\x20", 5)), "X");
    // 0x7F and the no-break space are not blanks.
    EXPECT_EQ(TrimText("\x7F"
                       "A"
                       "\xA0"),
              "\x7F"
              "A"
              "\xA0");
    EXPECT_EQ(TrimText(""), "");
}

TEST(UpperAscii, ChangesOnlyAsciiLetters) {
    EXPECT_EQ(UpperAscii("jos\xE9 {az}`@[ 09"), "JOS\xE9 {AZ}`@[ 09");
}

TEST(SubText, ClampsStartAndCount) {
    struct Case {
        std::string_view t;
        long start, count;
        std::string_view expected;
    };
    const Case cases[] = {
        {"2007", 9, 2, ""},       {"2007-05", 6, 2, "05"}, {"ABCDEF", 0, 2, "AB"},
        {"ABCDEF", -5, 3, "ABC"}, {"ABCDEF", 5, 10, "EF"}, {"ABCDEF", 6, 1, "F"},
        {"ABCDEF", 7, 1, ""},     {"ABCDEF", 2, 0, ""},    {"ABCDEF", 2, -1, ""},
        {"", 1, 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SubText(c.t, c.start, c.count), c.expected)
            << c.t << " from " << c.start << " for " << c.count;
    }
}

TEST(FindText, GivesLeftmostOneBasedPositionOrZero) {
    EXPECT_EQ(FindText("", "anything"), 0U);
    EXPECT_EQ(FindText("  ", "A B"), 0U);
    EXPECT_EQ(FindText(" ", "A B"), 2U);
    EXPECT_EQ(FindText("AB", "AB"), 1U);
    EXPECT_EQ(FindText("ABC", "AB"), 0U);
    EXPECT_EQ(FindText("A", ""), 0U);
    EXPECT_EQ(FindText("00", "1000"), 2U);
}

TEST(SplitLines, EachBreakEndsOneLineAndLfCrEndsTwo) {
    EXPECT_EQ(SplitLines("A\r\n\r\nB"), (Lines{"A", "", "B"}));
    EXPECT_EQ(SplitLines("A\n"), (Lines{"A"}));
    EXPECT_EQ(SplitLines("\nA"), (Lines{"", "A"}));
    EXPECT_EQ(SplitLines("A\rB\nC\r\nD"), (Lines{"A", "B", "C", "D"}));
    EXPECT_EQ(SplitLines("A\n\rB"), (Lines{"A", "", "B"}));
    EXPECT_EQ(SplitLines("A\r\r"), (Lines{"A", ""}));
    EXPECT_EQ(SplitLines(""), Lines{});
}

TEST(DigitValue, ConvertsOnlyASingleDecimalDigit) {
    for (int d = 0; d <= 9; ++d) {
        EXPECT_EQ(DigitValue(std::string(1, static_cast<char>('0' + d))), d);
    }
    for (std::string_view bad : {" ", "+", "-", "$", "x", "X", "", "12", "\xB2"}) {
        EXPECT_FALSE(DigitValue(bad).has_value()) << bad;
    }
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(9), "9");
    EXPECT_EQ(DecimalText(10), "10");
}

}  // namespace
}  // namespace pelmudf
