// The fast key code against the literal step-by-step model, over generated inputs.
//
// Seeds are fixed, so a failure names an input that reproduces. The pieces are the characters
// the rules treat specially: blanks and runs of them, each kind of line break, tabs and control
// bytes, H, apostrophes, folded and unfolded accented letters, digits and the upper half.
#include <gtest/gtest.h>

#include <random>

#include "model/literal_key.h"
#include "support/text_key.h"

namespace pelmudf {
namespace {

std::string Shown(std::string_view text) {
    std::string shown;
    for (unsigned char b : text) {
        if (b < 0x20 || b >= 0x7F || b == '\\') {
            const char* hex = "0123456789ABCDEF";
            shown += "\\x";
            shown += hex[b >> 4];
            shown += hex[b & 15];
        } else {
            shown += static_cast<char>(b);
        }
    }
    return shown;
}

class Generator {
  public:
    explicit Generator(unsigned seed) : random_(seed) {}

    std::size_t Below(std::size_t n) { return random_() % n; }

    std::string RandomBytes(std::size_t maxLength) {
        std::string text(Below(maxLength + 1), '\0');
        for (char& c : text) {
            c = static_cast<char>(Below(256));
        }
        return text;
    }

    // Pieces that matter to the rules, glued together; short enough that words of two to five
    // characters, which sit on the length limits, are common.
    std::string FromPieces(std::size_t maxPieces) {
        static const std::string_view kPieces[] = {
            " ",    "  ",   "   ",  "\r",   "\n",   "\r\n", "\n\r", "\t",   "\x01", "\x1F",
            "H",    "h",    "'",    "A",    "E",    "O",    "Y",    "B",    "S",    "C",
            "D",    "L",    "M",    "R",    "W",    "SS",   "BBB",  "DT",   "\xC7", "\xE7",
            "\xC1", "\xE9", "\xF1", "\xD6", "\xC5", "\xFF", "\xA0", "\x7F", "\x80", "0",
            "2",    "6",    "9",    "H2",   "H0",   "H5",   "H'",   "DA ",  "ANA",  "SILVA",
        };
        std::string text;
        const std::size_t pieces = Below(maxPieces + 1);
        for (std::size_t i = 0; i < pieces; ++i) {
            if (Below(8) == 0) {
                text += static_cast<char>(0x7F + Below(0x81));
            } else {
                text += kPieces[Below(std::size(kPieces))];
            }
        }
        return text;
    }

    // Many short words that key to digit-led keys, so that keys meet across boundaries.
    std::string DigitLedWords(std::size_t maxWords) {
        static const std::string_view kWords[] = {
            "H0MN", "H2MD", "SCHMIDT", "H5DL", "H3BB", "H0",   "H1CDL", "H22", "H6RR",
            "H4ML", "HAB",  "H0BS",    "H1",   "H3D",  "TDSL", "H0T",   "H5M",
        };
        std::string text;
        const std::size_t words = Below(maxWords + 1);
        for (std::size_t i = 0; i < words; ++i) {
            text += kWords[Below(std::size(kWords))];
            text += Below(5) == 0 ? "  " : " ";
        }
        return text;
    }

    // Enough distinct keys to pass any short-result shortcut, with first characters of every
    // kind: after a dropped H a key starts with whatever byte follows it.
    std::string ManyKeys(std::size_t maxWords) {
        static const std::string_view kSeparators[] = {" ", " ", " ", "  ", "\r\n", "\n\r"};
        std::string text;
        const std::size_t words = 16 + Below(maxWords);
        for (std::size_t i = 0; i < words; ++i) {
            if (Below(4) != 0) {
                text += 'H';
            }
            char first;
            do {
                first = static_cast<char>(1 + Below(255));
            } while (first == ' ' || first == '\r' || first == '\n');
            text += first;
            for (std::size_t k = Below(5); k > 0; --k) {
                text += "BCDLMRSH'"[Below(9)];
            }
            text += kSeparators[Below(std::size(kSeparators))];
        }
        return text;
    }

  private:
    std::mt19937 random_;
};

void ExpectSameKeys(const std::string& text) {
    ASSERT_EQ(test_support::TextKey(text), model::LiteralTextKey(text)) << "text: " << Shown(text);
}

TEST(KeyAgainstModel, RandomBytes) {
    Generator generate(20261222);
    for (int i = 0; i < 100000; ++i) {
        ExpectSameKeys(generate.RandomBytes(48));
    }
}

TEST(KeyAgainstModel, TextsOfSpecialPieces) {
    Generator generate(1);
    for (int i = 0; i < 200000; ++i) {
        ExpectSameKeys(generate.FromPieces(24));
    }
}

TEST(KeyAgainstModel, KeysThatMeetAcrossBoundaries) {
    Generator generate(7);
    for (int i = 0; i < 50000; ++i) {
        ExpectSameKeys(generate.DigitLedWords(30));
    }
}

TEST(KeyAgainstModel, TextsWithManyKeys) {
    Generator generate(11);
    for (int i = 0; i < 20000; ++i) {
        ExpectSameKeys(generate.ManyKeys(120));
    }
}

TEST(KeyAgainstModel, LongTexts) {
    Generator generate(42);
    for (int i = 0; i < 300; ++i) {
        ExpectSameKeys(generate.FromPieces(2000));
    }
}

// Texts of one or two words, which sit on the length limits and on the first-letter rule.
TEST(KeyAgainstModel, ShortTexts) {
    Generator generate(3);
    for (int i = 0; i < 200000; ++i) {
        ExpectSameKeys(i % 2 == 0 ? generate.FromPieces(6) : generate.RandomBytes(8));
    }
}

}  // namespace
}  // namespace pelmudf
