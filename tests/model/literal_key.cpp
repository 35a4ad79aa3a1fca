#include "model/literal_key.h"

#include "model/literal_text.h"

namespace pelmudf::model {
namespace {

// The fold table: what each byte from 0xC0 up becomes, eight a row beside the letters
// themselves; bytes below 0xC0 stay as they are.
// clang-format off
constexpr char kFoldedFromC0[64] = {
    'A', 'A', 'A', 'A', 'A', '\xC5', '\xC6', 'C',                 // À Á Â Ã Ä Å Æ Ç
    'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',                       // È É Ê Ë Ì Í Î Ï
    '\xD0', 'N', 'O', 'O', 'O', 'O', '\xD6', '\xD7',              // Ð Ñ Ò Ó Ô Õ Ö ×
    '\xD8', 'U', 'U', 'U', 'U', '\xDD', '\xDE', '\xDF',           // Ø Ù Ú Û Ü Ý Þ ß
    'a', 'a', 'a', 'a', 'a', '\xE5', '\xE6', 'c',                 // à á â ã ä å æ ç
    'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',                       // è é ê ë ì í î ï
    '\xF0', 'n', 'o', 'o', 'o', 'o', '\xF6', '\xF7',              // ð ñ ò ó ô õ ö ÷
    '\xF8', 'u', 'u', 'u', 'u', '\xFD', '\xFE', '\xFF',           // ø ù ú û ü ý þ ÿ
};
// clang-format on

// The letter groups, tested in this order; the first that holds a character gives its digit.
constexpr std::string_view kLetterGroups[] = {
    "BFPVW", "C\xE7\xC7GJKQSXZ", "DT", "L", "MN", "R",
};

long Length(const Text& t) {
    return static_cast<long>(t.size());
}

bool IsCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

}  // namespace

Text FoldAccents(std::string_view t) {
    Text folded(t);
    for (char& c : folded) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xC0) {
            c = kFoldedFromC0[byte - 0xC0];
        }
    }
    return folded;
}

Text LetterGroupDigit(std::string_view character) {
    if (character.size() != 1) {
        return {};
    }
    const Text upper = UpperAscii(character);
    for (std::size_t group = 0; group < std::size(kLetterGroups); ++group) {
        if (kLetterGroups[group].find(upper[0]) != std::string_view::npos) {
            return DecimalText(static_cast<unsigned>(group + 1));
        }
    }
    return {};
}

Text LiteralWordKey(std::string_view word) {
    // 1. Fewer than four characters as passed: no key.
    if (word.size() < 4) {
        return {};
    }
    // 2. Fold, upper-case, trim.
    Text t(TrimText(UpperAscii(FoldAccents(word))));
    // 3. The first character must be A to Z.
    if (t.empty() || !IsCapital(t[0])) {
        return {};
    }
    // 4. One leading H goes.
    if (t[0] == 'H') {
        t = Text(SubText(t, 2, Length(t)));
    }
    // 5. Apostrophes become spaces.
    for (char& c : t) {
        if (c == '\'') {
            c = ' ';
        }
    }
    // 6. Nothing left: no key.
    if (t.empty()) {
        return {};
    }
    // 7. First character, then the group digit of each following one.
    Text raw(SubText(t, 1, 1));
    for (long i = 2; i <= Length(t); ++i) {
        raw += LetterGroupDigit(SubText(t, i, 1));
    }
    // 8. One pass over the raw key, deleting the right one of two equal neighbours.
    const long n = Length(raw);
    for (long i = 1; i <= n; ++i) {
        if (i < Length(raw) &&
            raw[static_cast<std::size_t>(i - 1)] == raw[static_cast<std::size_t>(i)]) {
            raw = Text(SubText(raw, 1, i)) + Text(SubText(raw, i + 2, Length(raw)));
        }
    }
    // 9. Cut or pad to four.
    raw = Text(SubText(raw, 1, 4));
    while (raw.size() < 4) {
        raw += "0";
    }
    return raw;
}

Text LiteralTextKey(std::string_view text) {
    // 1. Trim; nothing left gives the empty key.
    Text s(TrimText(text));
    if (s.empty()) {
        return {};
    }
    // 2. Every line followed by one space.
    Text joined;
    for (std::string_view line : SplitLines(s)) {
        joined += Text(line) + " ";
    }
    s = joined;
    // 3. Drop the second space of the first pair, then trim, while a pair remains.
    for (std::size_t p = FindText("  ", s); p != 0; p = FindText("  ", s)) {
        const long at = static_cast<long>(p);
        s = Text(SubText(s, 1, at)) + Text(SubText(s, at + 2, Length(s)));
        s = Text(TrimText(s));
    }
    // 4. Cut off one word at a time with the space that ends it.
    Text result;
    auto appendIfNew = [&result](const Text& key) {
        if (!key.empty() && FindText(key, result) == 0) {
            result += key;
        }
    };
    for (std::size_t p = FindText(" ", s); p != 0; p = FindText(" ", s)) {
        const long at = static_cast<long>(p);
        const Text word(SubText(s, 1, at));
        s = Text(SubText(s, at + 1, Length(s)));
        appendIfNew(Text(SubText(LiteralWordKey(word), 1, 4)));
    }
    // 5. What is left is the last word, without a space after it.
    appendIfNew(LiteralWordKey(s));
    return result;
}

}  // namespace pelmudf::model
