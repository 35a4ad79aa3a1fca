// Word keys and text keys, and the two tables behind them. The word rules and the tables are
// steps of the literal model, tested here as the rules state them; the library's key of a text
// is held to the same cases and, by the differential tests, to the model on any input.
#include <gtest/gtest.h>

#include "model/literal_key.h"
#include "phonetic/phonetic.h"
#include "support/text_key.h"

namespace pelmudf {
namespace {

TEST(ModelFoldAccents, FoldsTheListedLettersAndNothingElse) {
    const std::string_view folds[][2] = {
        {"\xC0\xC1\xC2\xC3\xC4", "AAAAA"},
        {"\xC7", "C"},
        {"\xC8\xC9\xCA\xCB", "EEEE"},
        {"\xCC\xCD\xCE\xCF", "IIII"},
        {"\xD1", "N"},
        {"\xD2\xD3\xD4\xD5", "OOOO"},
        {"\xD9\xDA\xDB\xDC", "UUUU"},
        {"\xE0\xE1\xE2\xE3\xE4", "aaaaa"},
        {"\xE7", "c"},
        {"\xE8\xE9\xEA\xEB", "eeee"},
        {"\xEC\xED\xEE\xEF", "iiii"},
        {"\xF1", "n"},
        {"\xF2\xF3\xF4\xF5", "oooo"},
        {"\xF9\xFA\xFB\xFC", "uuuu"},
    };
    std::string folded;
    for (const auto& [from, to] : folds) {
        EXPECT_EQ(model::FoldAccents(from), to);
        folded += from;
    }
    // Every byte not listed above stays as it is: Å Æ Ð × Ø Ý Þ ß, å æ ð ÷ ø ý þ ÿ, Ö ö, ASCII.
    int unchanged = 0;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        if (folded.find(one) == std::string::npos) {
            EXPECT_EQ(model::FoldAccents(one), one) << "byte " << b;
            ++unchanged;
        }
    }
    EXPECT_EQ(unchanged, 256 - static_cast<int>(folded.size()));
}

TEST(ModelLetterGroupDigit, CodesTheSixGroupsInEitherCase) {
    const std::string_view groups[] = {"BFPVW", "CGJKQSXZ\xE7\xC7", "DT", "L", "MN", "R"};
    std::string coded;
    for (std::size_t g = 0; g < std::size(groups); ++g) {
        const std::string digit(1, static_cast<char>('1' + g));
        for (char c : groups[g]) {
            EXPECT_EQ(model::LetterGroupDigit(std::string(1, c)), digit) << c;
            const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            EXPECT_EQ(model::LetterGroupDigit(std::string(1, lower)), digit) << lower;
            coded += c;
            coded += lower;
        }
    }
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        if (coded.find(one) == std::string::npos) {
            EXPECT_EQ(model::LetterGroupDigit(one), "") << "byte " << b;
        }
    }
    EXPECT_EQ(model::LetterGroupDigit(""), "");
    EXPECT_EQ(model::LetterGroupDigit("BB"), "");
}

struct KeyCase {
    std::string_view input;
    std::string_view key;
    std::string_view shows;
};

// Words as TextKey cuts them; a trailing space is part of what is passed.
constexpr KeyCase kWordCases[] = {
    {"JOSE ", "J200", "vowels give nothing, S is 2, zeros fill"},
    {"SILVA ", "S410", "L is 4, V is 1"},
    {"jos\xE9 ", "J200", "lower case and an accent fold away"},
    {"HELENA ", "E450", "a leading H is dropped"},
    {"HAMILTON ", "A543", "cut to four"},
    {"LLOYD ", "L430", "the second L is coded although the first letter is L"},
    {"CASSIS ", "C220", "a run of three 2s collapses to two"},
    {"ROSSI ", "R200", "SS gives 22, which collapses to 2"},
    {"PFEIFFER ", "P116", "three Fs give 11"},
    {"SCHMIDT ", "S253", "H inside a word gives nothing; DT collapses"},
    {"D'\xC1VILA ", "D140", "the apostrophe gives no digit"},
    {"O'BRIEN ", "O165", "apostrophe inside the word"},
    {"\xC7"
     "ANDIDO ",
     "C530", "a leading cedilla folds to C"},
    {"Mu\xF1oz ", "M520", "n with tilde is N"},
    {"ABBBB ", "A110", "four equal digits give two"},
    {"ABBBBB ", "A111", "five equal digits give three"},
    {"ANA ", "A500", "four characters as passed"},
    {"ANA", "", "only three characters as passed"},
    {"DA ", "", "three characters as passed"},
    {"DA\t ", "D000", "the tab counts before it is trimmed"},
    {"\xE1lvaro ", "A416", "an accented first letter counts as its folded capital"},
    {"HHAB ", "H100", "only one leading H is dropped"},
    {"\xD6STERBERG ", "", "unfolded letters are not A to Z"},
    {"1234 ", "", "the first character must be a letter"},
    {"H2OX ", "2000", "after the H, the key starts with a digit"},
    {"H'AB ", " 100", "after the H, the apostrophe becomes the key's first character"},
    {"H2SB ", "2100", "a first digit collapses with the equal digit after it"},
    {"H   ", "", "nothing left after the H"},
    {"\t\r\n\x01", "", "blanks only"},
    {"BOB\x7F", "B100", "0x7F is not trimmed and gives no digit"},
    {"SAEIOUYAEIOUYAEIOUYAEIOUYLMR ", "S456", "digits count however far into a long word"},
};

TEST(ModelWordKey, FollowsTheWordRules) {
    for (const KeyCase& c : kWordCases) {
        EXPECT_EQ(model::LiteralWordKey(c.input), c.key) << c.shows;
    }
}

// Texts whose keys depend on how the text is cut; the host-visible cases are in cases.tsv.
constexpr KeyCase kTextCases[] = {
    {"MARIA  ANA", "M600", "after a squeezed run the last word keeps no space"},
    {"MARIA ANA", "M600A500", "the last word keeps the space added after the line"},
    {"ANA\n\rSILVA", "A500S410", "LF CR is two breaks, so a doubled space"},
    {"ANA\r\nSILVA", "A500S410", "CR LF is one break"},
    {"ANA\rBEA", "A500B000", "a lone CR ends a line; no doubled space"},
    {"ANA\r\rBEA", "A500", "two breaks: BEA is last and unspaced"},
    {"SCHMIDT H0MN H2MD", "S2530500", "2530 occurs across the boundary of S253 and 0500"},
    {"H2MD SCHMIDT", "2530S253", "the same keys the other way round are both kept"},
    {"XX XX", "", "no word long enough"},
    {"SAEIOUYAEIOUYAEIOUYAEIOUYLMR SILVA", "S456S410", "a long word's late digits, then the next"},
    {"PFEIFFERPFEIFFERPFEIFFERPFEIFFER ANA", "P116A500", "a long word is skipped once keyed"},
    {"Ana", "A500", "one short word is keyed with the space added after it"},
};

TEST(TextKey, CutsWordsAndKeepsKeysNotYetInTheResult) {
    for (const KeyCase& c : kTextCases) {
        EXPECT_EQ(test_support::TextKey(c.input), c.key) << c.shows;
        EXPECT_EQ(model::LiteralTextKey(c.input), c.key) << "model: " << c.shows;
    }
}

TEST(TextKey, ReusedBufferHoldsOnlyTheNewKey) {
    Text key = "stale contents that are longer than any key here";
    WriteTextKey("JOAO SILVA", key);
    EXPECT_EQ(key, "J000S410");
    WriteTextKey("", key);
    EXPECT_EQ(key, "");
    // Keys of an earlier call must not count as already seen.
    WriteTextKey("SILVA", key);
    EXPECT_EQ(key, "S410");
}

}  // namespace
}  // namespace pelmudf
