// The edge behaviour of the text operations, on which every key, check and date code depends:
// the library's TrimText and SubText, and the ones the literal model is written in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "model/literal_text.h"
#include "text/text.h"

namespace pelmudf {
namespace {

using Lines = std::vector<std::string_view>;

TEST(TrimText, RemovesBlanksAndControlBytesAtBothEndsOnly) {
    EXPECT_EQ(TrimText("\t \r\n"), "");
    EXPECT_EQ(TrimText(" A\tB "), "A\tB");
    // The length 5 is given because a view made from the literal alone would stop at its leading
    // NUL and be empty. The literals further down are split because A is a hex digit and would be
    // read as part of the \x7F escape.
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

// A number bound as a double (JavaScript's and Python's integers reach SQLite so) is read as
// its integer text when it has no fraction, exactly, up to the largest double.
TEST(IntegralDecimal, GivesTheExactIntegerTextOfEveryIntegralDouble) {
    struct Case {
        double value;
        std::string_view expected;  // empty: not integral
    };
    const double kInf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {11144477735.0, "11144477735"},
        {11222333000181.0, "11222333000181"},
        {0.0, "0"},
        {-0.0, "0"},
        {-5.0, "-5"},
        {9007199254740993.0, "9007199254740992"},  // beyond 2^53 the double holds an even integer
        {1234567812345670.0, "1234567812345670"},
        {18446744073709551616.0, "18446744073709551616"},
        {1e20, "100000000000000000000"},
        {1e23, "99999999999999991611392"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {11144477735.5, ""},
        {0.1, ""},
        {std::numeric_limits<double>::denorm_min(), ""},
        {kInf, ""},
        {-kInf, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    char out[kIntegralDecimalSize];
    for (const Case& c : cases) {
        const std::size_t length = IntegralDecimal(c.value, out);
        EXPECT_EQ(std::string_view(out, length), c.expected) << c.value;
    }
    // Against the C library's exact printing, across every magnitude up to the largest double.
    std::mt19937_64 random(37);
    std::vector<double> values = {std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(), std::ldexp(1.0, 1023)};
    for (int i = 0; i < 3000; ++i) {
        const int exponent = static_cast<int>(random() % 1024);
        const double value =
            std::ldexp(static_cast<double>(random() >> 11), exponent - 52 > 0 ? exponent - 52 : 0);
        values.push_back(i % 2 == 0 ? value : -value);
    }
    for (double value : values) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.0f", value);
        ASSERT_EQ(std::string_view(out, IntegralDecimal(value, out)), expected) << value;
    }
}

TEST(ModelUpperAscii, ChangesOnlyAsciiLetters) {
    // The characters ` { @ [ sit just outside a-z and A-Z, so a range bound wrong by one shows
    // here; 0xE9 must stay lower case.
    EXPECT_EQ(model::UpperAscii("jos\xE9 {az}`@[ 09"), "JOS\xE9 {AZ}`@[ 09");
}

TEST(SubText, ClampsStartAndCount) {
    struct Case {
        std::string_view t;
        long start, count;
        std::string_view expected;
    };
    // A start below 1 counts as 1 and leaves the count whole: -5 for 3 gives ABC, not a shortened
    // piece. A count past the end gives what is left, and a start past the end gives an empty
    // text.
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

TEST(ModelFindText, GivesLeftmostOneBasedPositionOrZero) {
    // An empty needle counts as not found, unlike std::string::find, which would match it at the
    // start.
    EXPECT_EQ(model::FindText("", "anything"), 0U);
    EXPECT_EQ(model::FindText("  ", "A B"), 0U);
    EXPECT_EQ(model::FindText(" ", "A B"), 2U);
    EXPECT_EQ(model::FindText("AB", "AB"), 1U);
    EXPECT_EQ(model::FindText("ABC", "AB"), 0U);
    EXPECT_EQ(model::FindText("A", ""), 0U);
    // 00 fits at positions 2 and 3 of 1000; the leftmost wins.
    EXPECT_EQ(model::FindText("00", "1000"), 2U);
}

TEST(ModelSplitLines, EachBreakEndsOneLineAndLfCrEndsTwo) {
    EXPECT_EQ(model::SplitLines("A\r\n\r\nB"), (Lines{"A", "", "B"}));
    EXPECT_EQ(model::SplitLines("A\n"), (Lines{"A"}));
    EXPECT_EQ(model::SplitLines("\nA"), (Lines{"", "A"}));
    EXPECT_EQ(model::SplitLines("A\rB\nC\r\nD"), (Lines{"A", "B", "C", "D"}));
    // Only CR LF in that order is one break. LF CR is two, with an empty line between them.
    EXPECT_EQ(model::SplitLines("A\n\rB"), (Lines{"A", "", "B"}));
    // The second CR ends an empty line, but nothing after the last break counts as a line, so
    // there are two and not three.
    EXPECT_EQ(model::SplitLines("A\r\r"), (Lines{"A", ""}));
    EXPECT_EQ(model::SplitLines(""), Lines{});
}

TEST(ModelDigitValue, ConvertsOnlyASingleDecimalDigit) {
    for (int d = 0; d <= 9; ++d) {
        EXPECT_EQ(model::DigitValue(std::string(1, static_cast<char>('0' + d))), d);
    }
    for (std::string_view bad : {" ", "+", "-", "$", "x", "X", "", "12", "\xB2"}) {
        EXPECT_FALSE(model::DigitValue(bad).has_value()) << bad;
    }
    EXPECT_EQ(model::DecimalText(0), "0");
    EXPECT_EQ(model::DecimalText(9), "9");
    EXPECT_EQ(model::DecimalText(10), "10");
}

}  // namespace
}  // namespace pelmudf
