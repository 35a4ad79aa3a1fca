// The fast key code against the literal step-by-step model, over generated inputs.
//
// Seeds are fixed, so a failure names an input that reproduces. The pieces are the characters
// the rules treat specially: blanks and runs of them, each kind of line break, tabs and control
// bytes, H, apostrophes, folded and unfolded accented letters, digits and the upper half; for
// UTF-8, characters of every length, those Windows-1252 lacks, and malformed sequences.
//
// Every text is keyed by each reading the hosts use: counted or up to its first NUL, as
// Windows-1252 and as UTF-8. A UTF-8 text must key as its conversion does, and its key in UTF-8
// be that key converted; bytes read as UTF-8 only when well-formed must be told right. And
// every text by each reading of a short text the processor can run (the window, the window
// through a copy, the letter loop); the window's own cases are in KeyWindow below.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "encoding/encoding.h"
#include "model/literal_key.h"
#include "phonetic/phonetic.h"
#include "support/frozen_keys.h"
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

    // UTF-8 made of pieces that matter to the rules and to decoding: accented letters as two
    // bytes, letters Windows-1252 lacks (Ħ keys as H), characters of three and four bytes,
    // Windows-1252's own from 0x80 to 0x9F (€), and malformed or cut-off sequences.
    std::string Utf8FromPieces(std::size_t maxPieces) {
        static const std::string_view kPieces[] = {
            " ",
            "  ",
            "\r\n",
            "\n",
            "\t",
            "H",
            "h",
            "'",
            "A",
            "S",
            "SS",
            "BDL",
            "ANA",
            "DA ",
            "\xC3\xA9",
            "\xC3\x89",
            "\xC3\xA7",
            "\xC3\x96",
            "\xC3\xBF",
            "\xC2\xA0",
            "\xC2\x81",
            "\xC4\xA6",
            "\xC4\xA7",
            "\xC5\x81",
            "\xC5\x9A",
            "\xC8\x99",
            "\xC9\x99",
            "\xE1\xBA\x9E",
            "\xE2\x82\xAC",
            "\xE2\x80\x99",
            "\xF0\x9F\x98\x80",
            "\xC3",
            "\xE2\x82",
            "\xC0\xAF",
            "\xED\xA0\x80",
            "\xF4\x90\x80\x80",
            "\x80",
            "\xBF",
            "\xFF",
            "2",
            "0",
        };
        std::string text;
        const std::size_t pieces = Below(maxPieces + 1);
        for (std::size_t i = 0; i < pieces; ++i) {
            text += kPieces[Below(std::size(kPieces))];
        }
        return text;
    }

  private:
    std::mt19937 random_;
};

// The key by one of the readings, in buffers that held other keys before.
Text KeyBy(std::string_view text, KeyInput input, bool cString) {
    static Text buffer(100, 'x');
    static Text scratch;
    const std::size_t length =
        cString ? WriteTextKeyOfCString(std::string(text).c_str(), input, buffer, scratch)
                : WriteTextKeyInto(text, input, buffer, scratch);
    EXPECT_EQ(buffer[length], '\0');
    return buffer.substr(0, length);
}

// The key of UTF-8 in UTF-8, as the UTF-8 hosts take it.
Text Utf8KeyBy(std::string_view utf8, bool cString) {
    static Text buffer(100, 'x');
    static Text scratch;
    const std::size_t length =
        cString ? WriteUtf8KeyOfCString(std::string(utf8).c_str(), buffer, scratch)
                : WriteUtf8KeyInto(utf8, buffer, scratch);
    EXPECT_EQ(buffer[length], '\0');
    return buffer.substr(0, length);
}

Text Utf8Of(std::string_view text) {
    Text utf8;
    Windows1252ToUtf8(text, utf8);
    return utf8;
}

Text Windows1252Of(std::string_view utf8);
Text LiteralKey(std::string_view text);

// The key of bytes that are UTF-8 only when well-formed (MariaDB's rule), up to their first NUL.
void ExpectUtf8KeyIfWellFormed(std::string_view bytes) {
    static Text buffer(100, 'x');
    static Text scratch;
    const std::string_view beforeNul = bytes.substr(0, bytes.find('\0'));
    std::size_t length = 1;
    const bool wellFormed = WriteUtf8KeyIfWellFormed(bytes, buffer, scratch, length);
    ASSERT_EQ(wellFormed, IsWellFormedUtf8(beforeNul)) << "well-formed: " << Shown(bytes);
    if (wellFormed) {
        ASSERT_EQ(buffer.substr(0, length), Utf8Of(LiteralKey(Windows1252Of(beforeNul))))
            << "UTF-8 key if well-formed: " << Shown(bytes);
        ASSERT_EQ(buffer[length], '\0');
    }
    // The same rule in one reading, where the window finds it: UTF-8's key, else the bytes'
    // own as Windows-1252.
    std::size_t atOnce = 1;
    if (WriteUtf8OrWindows1252KeyAtOnce(bytes, buffer, atOnce)) {
        ASSERT_EQ(buffer.substr(0, atOnce),
                  wellFormed ? Utf8Of(LiteralKey(Windows1252Of(beforeNul))) : LiteralKey(beforeNul))
            << "UTF-8 or Windows-1252 at once: " << Shown(bytes);
        ASSERT_EQ(buffer[atOnce], '\0');
    }
}

Text Windows1252Of(std::string_view utf8) {
    Text converted;
    Utf8ToWindows1252(utf8, converted);
    return converted;
}

// The readings this processor runs; without the window's instructions its tests say so and
// hold the letter loop alone.
const std::vector<KeyReading>& Readings() {
    static const std::vector<KeyReading> readings = [] {
        if (!ProcessorRunsKeyWindow()) {
            std::cout << "This processor lacks AVX2 or BMI2 (or its pext is slow): the window "
                         "reading is not tested here, only the letter loop.\n";
            return std::vector<KeyReading>{KeyReading::kLetterLoop};
        }
        return std::vector<KeyReading>{KeyReading::kWindow, KeyReading::kWindowThroughCopy,
                                       KeyReading::kLetterLoop};
    }();
    return readings;
}

const char* NameOf(KeyReading reading) {
    switch (reading) {
        case KeyReading::kWindow:
            return "window";
        case KeyReading::kWindowThroughCopy:
            return "window through a copy";
        default:
            return "letter loop";
    }
}

// Puts back the reading the library chose when a test that picks its own ends.
class ReadingRestorer {
  public:
    ReadingRestorer() : chosen_(CurrentKeyReading()) {}
    ~ReadingRestorer() { UseKeyReading(chosen_); }
    ReadingRestorer(const ReadingRestorer&) = delete;
    ReadingRestorer& operator=(const ReadingRestorer&) = delete;

  private:
    KeyReading chosen_;
};

void ExpectSameKeysInReading(const std::string& text);

// The model's keys of the texts one ExpectSameKeys asks about, which every reading asks again.
std::vector<std::pair<Text, Text>>& ModelKeys() {
    static std::vector<std::pair<Text, Text>> keys;
    return keys;
}
Text LiteralKey(std::string_view text) {
    for (const auto& [of, key] : ModelKeys()) {
        if (of == text) {
            return key;
        }
    }
    ModelKeys().emplace_back(Text(text), model::LiteralTextKey(text));
    return ModelKeys().back().second;
}

void ExpectSameKeys(const std::string& text) {
    ModelKeys().clear();
    const ReadingRestorer restore;
    for (const KeyReading reading : Readings()) {
        ASSERT_TRUE(UseKeyReading(reading));
        SCOPED_TRACE(NameOf(reading));
        ExpectSameKeysInReading(text);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

void ExpectSameKeysInReading(const std::string& text) {
    const Text expected = LiteralKey(text);
    ASSERT_EQ(test_support::TextKey(text), expected) << "text: " << Shown(text);
    ASSERT_EQ(KeyBy(text, KeyInput::kWindows1252, false), expected) << "text: " << Shown(text);
    const std::string_view beforeNul(text.c_str());
    const Text expectedBeforeNul =
        beforeNul.size() == text.size() ? expected : LiteralKey(beforeNul);
    ASSERT_EQ(KeyBy(text, KeyInput::kWindows1252, true), expectedBeforeNul)
        << "C string: " << Shown(text);
    // The same text as UTF-8 (the five bytes Windows-1252 leaves undefined come back as '?'),
    // and its bytes read as UTF-8 (mostly malformed).
    Text utf8;
    Windows1252ToUtf8(text, utf8);
    const auto keyOfConversion = [&](std::string_view of) {
        const Text converted = Windows1252Of(of);
        return converted == text ? expected : LiteralKey(converted);
    };
    ASSERT_EQ(KeyBy(utf8, KeyInput::kUtf8, false), keyOfConversion(utf8))
        << "UTF-8: " << Shown(utf8);
    ASSERT_EQ(KeyBy(utf8, KeyInput::kUtf8, true), keyOfConversion(utf8.c_str()))
        << "UTF-8 C string: " << Shown(utf8);
    ASSERT_EQ(KeyBy(text, KeyInput::kUtf8, false), LiteralKey(Windows1252Of(text)))
        << "read as UTF-8: " << Shown(text);
    ASSERT_EQ(KeyBy(text, KeyInput::kUtf8, true), LiteralKey(Windows1252Of(beforeNul)))
        << "read as UTF-8, C string: " << Shown(text);
    // The key in UTF-8, the bytes of the key above converted.
    ASSERT_EQ(Utf8KeyBy(utf8, false), Utf8Of(keyOfConversion(utf8)))
        << "UTF-8 key: " << Shown(utf8);
    ASSERT_EQ(Utf8KeyBy(text, false), Utf8Of(LiteralKey(Windows1252Of(text))))
        << "UTF-8 key, read as UTF-8: " << Shown(text);
    ASSERT_EQ(Utf8KeyBy(text, true), Utf8Of(LiteralKey(Windows1252Of(beforeNul))))
        << "UTF-8 key, read as UTF-8, C string: " << Shown(text);
    ExpectUtf8KeyIfWellFormed(utf8);
    ExpectUtf8KeyIfWellFormed(text);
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

TEST(KeyAgainstModel, Utf8Texts) {
    Generator generate(8);
    for (int i = 0; i < 100000; ++i) {
        ExpectSameKeys(generate.Utf8FromPieces(i % 4 == 0 ? 60 : 12));
    }
}

// A lead byte with every byte after it (or none), in each place of a word that the length rule,
// the first-letter rule and the collapse look at. The reading decides C2 and C3 with a
// continuation byte (U+0080 to U+00FF) at once and sends every other byte from 0x80 up the
// general way; each place holds both, and the cases around them: a lead at the end of the text
// or before a blank, overlong forms (C0 and C1), C2 80 to 9F (no Windows-1252 form), letters
// Windows-1252 lacks (C4), a stray continuation byte, and a lead right after a lead.
TEST(KeyAgainstModel, Utf8LeadsInEveryPlace) {
    static const unsigned char kLeads[] = {0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3,
                                           0xC4, 0xC5, 0xDF, 0xE0, 0xE2, 0xF0};
    static const std::pair<std::string_view, std::string_view> kPlaces[] = {
        {"", ""},     {"B", "B"},     {"BA", ""},         {"BA", " DA"},     {"BA", "  X"},
        {"", "BBA"},  {"", "B"},      {"H", "LL"},        {"HA", ""},        {"SIL", "A"},
        {"S", "S S"}, {"B\xC3", "B"}, {"BA\xC3\xA9", ""}, {"DA ", "\r\nDA"}, {"C\xC3\x87", "CA"},
    };
    for (const unsigned char lead : kLeads) {
        for (unsigned next = 0; next <= 0x100; ++next) {
            std::string character(1, static_cast<char>(lead));
            if (next < 0x100) {
                character += static_cast<char>(next);
            }
            for (const auto& [before, after] : kPlaces) {
                ExpectSameKeys(std::string(before) + character + std::string(after));
            }
        }
    }
}

// A text near the length where a counted text stops being copied and goes the general way.
TEST(KeyAgainstModel, TextsAroundTheCopiedLength) {
    Generator generate(9);
    for (int i = 0; i < 2000; ++i) {
        std::string text = generate.FromPieces(8);
        while (text.size() < 250 + generate.Below(12)) {
            text += generate.FromPieces(8);
        }
        ExpectSameKeys(text);
    }
}

// Texts of one or two words, which sit on the length limits and on the first-letter rule.
TEST(KeyAgainstModel, ShortTexts) {
    Generator generate(3);
    for (int i = 0; i < 200000; ++i) {
        ExpectSameKeys(i % 2 == 0 ? generate.FromPieces(6) : generate.RandomBytes(8));
    }
}

// ---------------------------------------------------------------------------------------------
// The window's own edges: where a text ends against an unmapped page, its length about the
// window's 64 bytes, every control byte, the keys users have stored.

// Two pages, the second unmapped: a text placed to end right before it is read by a window
// that must not cross.
class GuardedPages {
  public:
    GuardedPages() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void* base =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            throw std::runtime_error("mmap failed");
        }
        base_ = static_cast<char*>(base);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0) {
            throw std::runtime_error("mprotect failed");
        }
    }
    ~GuardedPages() { munmap(base_, 2 * page_); }
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    // The bytes placed so that `gap` bytes are left before the guard page after them.
    const char* Place(std::string_view bytes, std::size_t gap) {
        char* at = base_ + page_ - gap - bytes.size();
        std::memset(base_, 'x', page_);
        std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }

  private:
    std::size_t page_;
    char* base_;
};

// The keys of a text placed against the guard page in every reading: as a C string whose NUL is
// the page's last byte or sits up to 70 bytes before it, and counted, ending right at the page
// or up to 70 bytes before it.
void ExpectSameKeysBeforeTheGuard(GuardedPages& pages, const std::string& text) {
    const Text expected = model::LiteralTextKey(text);
    const Text utf8 = Utf8Of(text);
    const Text expectedUtf8 = model::LiteralTextKey(Windows1252Of(utf8));
    static Text buffer(100, 'x');
    static Text scratch;
    const ReadingRestorer restore;
    for (const KeyReading reading : Readings()) {
        ASSERT_TRUE(UseKeyReading(reading));
        for (std::size_t gap = 0; gap <= 70; ++gap) {
            const std::string withNul = text + '\0';
            std::size_t n = WriteTextKeyOfCString(pages.Place(withNul, gap), KeyInput::kWindows1252,
                                                  buffer, scratch);
            ASSERT_EQ(buffer.substr(0, n), expected)
                << NameOf(reading) << ", C string, gap " << gap << ": " << Shown(text);
            n = WriteTextKeyInto(std::string_view(pages.Place(text, gap), text.size()),
                                 KeyInput::kWindows1252, buffer, scratch);
            ASSERT_EQ(buffer.substr(0, n), expected)
                << NameOf(reading) << ", counted, gap " << gap << ": " << Shown(text);
            n = WriteUtf8KeyOfCString(pages.Place(utf8 + '\0', gap), buffer, scratch);
            ASSERT_EQ(buffer.substr(0, n), Utf8Of(expectedUtf8))
                << NameOf(reading) << ", UTF-8 C string, gap " << gap << ": " << Shown(utf8);
            n = WriteUtf8KeyInto(std::string_view(pages.Place(utf8, gap), utf8.size()), buffer,
                                 scratch);
            ASSERT_EQ(buffer.substr(0, n), Utf8Of(expectedUtf8))
                << NameOf(reading) << ", UTF-8 counted, gap " << gap << ": " << Shown(utf8);
            std::size_t length = 0;
            ASSERT_TRUE(WriteUtf8KeyIfWellFormed(
                std::string_view(pages.Place(utf8, gap), utf8.size()), buffer, scratch, length));
            ASSERT_EQ(buffer.substr(0, length), Utf8Of(expectedUtf8))
                << NameOf(reading) << ", UTF-8 if well-formed, gap " << gap << ": " << Shown(utf8);
            // Either encoding at once: the UTF-8, and the Windows-1252 bytes, which are UTF-8
            // only when they are ASCII, or happen to be well-formed.
            for (const std::string_view bytes : {std::string_view(utf8), std::string_view(text)}) {
                const std::string_view beforeNul = bytes.substr(0, bytes.find('\0'));
                const Text eitherKey = IsWellFormedUtf8(beforeNul)
                                           ? Utf8Of(model::LiteralTextKey(Windows1252Of(beforeNul)))
                                           : model::LiteralTextKey(beforeNul);
                if (WriteUtf8OrWindows1252KeyAtOnce(
                        std::string_view(pages.Place(bytes, gap), bytes.size()), buffer, length)) {
                    ASSERT_EQ(buffer.substr(0, length), eitherKey)
                        << NameOf(reading) << ", either at once, gap " << gap << ": "
                        << Shown(bytes);
                }
            }
        }
    }
}

// MariaDB's reading of a name: the window tells UTF-8 from Windows-1252 and keys it in one pass,
// and leaves what it cannot tell (other UTF-8 leads, a control byte) to the readings after it.
TEST(KeyWindow, TellsUtf8FromWindows1252AtOnce) {
    const ReadingRestorer restore;
    Text buffer;
    std::size_t length = 0;
    ASSERT_TRUE(UseKeyReading(KeyReading::kLetterLoop));
    EXPECT_FALSE(WriteUtf8OrWindows1252KeyAtOnce("JOSE DA SILVA", buffer, length));
    if (!UseKeyReading(KeyReading::kWindow)) {
        std::cout << "No key window on this processor: only the letter loop's refusal tested.\n";
        return;
    }
    struct Case {
        std::string_view bytes;
        bool found;
        std::string_view key;
    };
    static const Case kCases[] = {
        {"JOSE DA SILVA", true, "J200S410"},
        {"Jos\xC3\xA9 da Concei\xC3\xA7\xC3\xA3o", true, "J200C520"},  // UTF-8
        {"Jos\xE9 da Concei\xE7\xE3o", true, "J200C520"},              // Windows-1252
        {"Mu\xC3\xB1oz Mu\xF1oz", true, "M200M520"},  // Windows-1252: Ã and ± no digit
        {"Jos\xE9", true, "J200"},                    // a lead at the end: not UTF-8
        {"\xC2\xBA SILVA", false, ""},                // UTF-8 with another lead: not told
        {"SILVA\tDA", false, ""},
        {"", true, ""},
    };
    for (const Case& c : kCases) {
        ASSERT_EQ(WriteUtf8OrWindows1252KeyAtOnce(c.bytes, buffer, length), c.found)
            << Shown(c.bytes);
        if (c.found) {
            EXPECT_EQ(buffer.substr(0, length), c.key) << Shown(c.bytes);
        }
    }
}

TEST(KeyWindow, TextsEndingBeforeAnUnmappedPage) {
    GuardedPages pages;
    Generator generate(64);
    for (const std::string text :
         {std::string(), std::string("A"), std::string("ANA"), std::string("JOSE DA SILVA"),
          std::string("Jos\xE9 da Silva \xC7"
                      "ANDIDO Mu\xF1oz"),
          std::string(62, 'B'), std::string(63, 'S'), std::string(64, 'L'),
          std::string("HELENA HHAB H'AB H2OX"), std::string("MARIA  ANA"),
          std::string("ANA\r\nSILVA\n\rDA")}) {
        ExpectSameKeysBeforeTheGuard(pages, text);
        if (HasFatalFailure()) {
            return;
        }
    }
    for (int i = 0; i < 300; ++i) {
        ExpectSameKeysBeforeTheGuard(pages, generate.FromPieces(12));
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Names of 60 to 68 bytes: the window takes those under 64 and leaves the rest; the same words
// with each separator, and with the last word three letters long (the length rule's edge).
TEST(KeyWindow, TextsAboutTheWindowsLength) {
    Generator generate(6364);
    static const std::string_view kWords[] = {"SILVA",    "DA",       "ANA",      "SOUZA",
                                              "H\xC9LIO", "PFEIFFER", "MU\xD1OZ", "JO\xC3O",
                                              "DE",       "LLOYD"};
    static const std::string_view kSeparators[] = {" ", "  ", "\r\n", "\n", " \r\n"};
    for (int i = 0; i < 20000; ++i) {
        const std::size_t target = 60 + generate.Below(9);
        std::string text;
        while (text.size() < target) {
            if (!text.empty()) {
                text += kSeparators[generate.Below(std::size(kSeparators))];
            }
            text += kWords[generate.Below(std::size(kWords))];
        }
        text.resize(target);
        ExpectSameKeys(text);
        ExpectSameKeys(text.substr(0, target - 4) + " ANA");
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Every control byte, and the bytes about the ranges the window's compares cut (the space, DEL,
// 0x80, the no-break space, the leads of UTF-8), in every place of a short name.
TEST(KeyWindow, EveryControlByteInEveryPlace) {
    static const std::pair<std::string_view, std::string_view> kPlaces[] = {
        {"", ""},
        {"", "SILVA"},
        {"SILVA", ""},
        {"SIL", "VA"},
        {"ANA ", " DA"},
        {"H", "ELENA"},
        {"DA", " SILVA"},
        {"JOSE ", "SILVA JOSE"},
        {"ANA", ""},
        {"\xC3",
         "\x87"
         "ANA"},
        {"C\xC2",
         "\x87"
         "A"},
        {"MARIA  ANA", ""},
    };
    std::vector<unsigned char> bytes;
    for (unsigned b = 0; b <= 0x21; ++b) {
        bytes.push_back(static_cast<unsigned char>(b));
    }
    for (unsigned b :
         {0x7Fu, 0x80u, 0xA0u, 0xBFu, 0xC0u, 0xC2u, 0xC3u, 0xC7u, 0xD1u, 0xE7u, 0xF1u, 0xFFu}) {
        bytes.push_back(static_cast<unsigned char>(b));
    }
    for (const unsigned char b : bytes) {
        for (const auto& [before, after] : kPlaces) {
            ExpectSameKeys(std::string(before) + static_cast<char>(b) + std::string(after));
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// The window is chosen on processors that run pext fast: never on AMD before Zen 3. CPUID as
// the processors named give it (leaf 1's eax; the features of an AVX2 machine otherwise).
TEST(KeyWindow, IsChosenWherePextIsFast) {
    constexpr unsigned kIntel[3] = {0x756E6547, 0x49656E69, 0x6C65746E};
    constexpr unsigned kAmd[3] = {0x68747541, 0x69746E65, 0x444D4163};
    constexpr unsigned kHygon[3] = {0x6F677948, 0x6E65476E, 0x656E6975};
    constexpr unsigned kAvxFeatures = (1U << 23) | (1U << 27) | (1U << 28);
    constexpr unsigned kLeaf7 = (1U << 3) | (1U << 5) | (1U << 8);
    const struct {
        const char* processor;
        const unsigned* vendor;
        unsigned signature;
        unsigned enabledState;
        unsigned leaf7;
        bool fits;
    } kCases[] = {
        {"Intel Haswell", kIntel, 0x000306C3, 7, kLeaf7, true},
        {"Intel Sapphire Rapids", kIntel, 0x000806F8, 0xE7, kLeaf7, true},
        {"AMD Zen 1 (EPYC Naples)", kAmd, 0x00800F12, 7, kLeaf7, false},
        {"AMD Zen 2 (EPYC Rome)", kAmd, 0x00830F10, 7, kLeaf7, false},
        {"Hygon Dhyana", kHygon, 0x00900F01, 7, kLeaf7, false},
        {"AMD Excavator", kAmd, 0x00660F01, 7, kLeaf7, false},
        {"AMD Zen 3 (EPYC Milan)", kAmd, 0x00A00F11, 7, kLeaf7, true},
        {"AMD Zen 4 (EPYC Genoa)", kAmd, 0x00A10F11, 0xE7, kLeaf7, true},
        {"AMD Zen 5", kAmd, 0x00B00F21, 0xE7, kLeaf7, true},
        {"Intel Haswell, ymm not kept by the system", kIntel, 0x000306C3, 3, kLeaf7, false},
        {"Intel Ivy Bridge (no AVX2, no BMI)", kIntel, 0x000306A9, 7, 0, false},
        {"a processor with AVX2 but no BMI2", kIntel, 0x000306C3, 7, (1U << 3) | (1U << 5), false},
    };
    for (const auto& c : kCases) {
        CpuidFacts facts;
        std::copy(c.vendor, c.vendor + 3, facts.vendor);
        facts.signature = c.signature;
        facts.features = kAvxFeatures;
        facts.enabledState = c.enabledState;
        facts.extendedFeatures = c.leaf7;
        EXPECT_EQ(KeyWindowFits(facts), c.fits) << c.processor;
    }
}

// The keys users have stored, through each reading, as Windows-1252 and as UTF-8.
TEST(KeyWindow, GivesEveryFrozenKey) {
    const auto keys = test_support::LoadFrozenKeys(PELMUDF_FROZEN_KEYS_PATH);
    ASSERT_GT(keys.size(), 1000U);
    static Text buffer(100, 'x');
    static Text scratch;
    const ReadingRestorer restore;
    for (const KeyReading reading : Readings()) {
        ASSERT_TRUE(UseKeyReading(reading));
        for (const auto& k : keys) {
            std::size_t n =
                WriteTextKeyOfCString(k.text.c_str(), KeyInput::kWindows1252, buffer, scratch);
            ASSERT_EQ(buffer.substr(0, n), k.key) << NameOf(reading) << ", line " << k.line;
            n = WriteTextKeyInto(k.text, KeyInput::kWindows1252, buffer, scratch);
            ASSERT_EQ(buffer.substr(0, n), k.key) << NameOf(reading) << ", line " << k.line;
            const Text utf8 = Utf8Of(k.text);
            n = WriteUtf8KeyInto(utf8, buffer, scratch);
            ASSERT_EQ(buffer.substr(0, n), Utf8Of(k.key)) << NameOf(reading) << ", line " << k.line;
            n = WriteUtf8KeyOfCString(utf8.c_str(), buffer, scratch);
            ASSERT_EQ(buffer.substr(0, n), Utf8Of(k.key)) << NameOf(reading) << ", line " << k.line;
        }
    }
}

}  // namespace
}  // namespace pelmudf
