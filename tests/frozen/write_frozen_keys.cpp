// Writes the frozen keys: texts of every shape a stored column holds, each with the key the
// library gives it, one "text<TAB>key" line each, in Windows-1252 bytes.
//
//   build/test/tests/write_frozen_keys > tests/data/frozen-keys.tsv
//   build/test/tests/write_frozen_keys --rekey tests/data/frozen-keys.tsv > new-keys.tsv
//
// The first form wrote the file once. The second keeps every text of a fixture as it is, in
// its order, and writes each with the key the library gives it now (lines appended as
// "text<TAB>" get theirs): the way to rewrite the fixture, since the texts must never change
// and this generator's own texts may drift with the name generator it borrows.
//
// Run it only to rewrite the fixture on purpose: every key in that file is a key some user has
// stored in a column or an index, and the tests hold every host to it byte for byte. A fixture
// rewritten to follow a changed key hides the change from the suite but not from those users.
//
// A text holds no byte that some host cannot carry or that the file cannot hold: no NUL (a C
// string ends there), no TAB, LF or CR (the file's own separators), none of the five bytes that
// Windows-1252 leaves undefined (Firebird and the UTF-8 hosts refuse or replace them), and at
// most 1024 bytes (the size every SQL declaration of Pl_Soundex takes).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "PelmUdf.h"
#include "support/names.h"

namespace {

constexpr std::size_t kLongest = 1024;

bool Carried(unsigned char b) {
    return b != 0 && b != '\t' && b != '\n' && b != '\r' && b != 0x81 && b != 0x8D && b != 0x8F &&
           b != 0x90 && b != 0x9D;
}

// Every byte a text may hold, in order.
std::vector<char> CarriedBytes() {
    std::vector<char> bytes;
    for (unsigned b = 1; b <= 0xFF; ++b) {
        if (Carried(static_cast<unsigned char>(b))) {
            bytes.push_back(static_cast<char>(b));
        }
    }
    return bytes;
}

// A small generator of its own, so that the texts never depend on a library's random numbers.
class Draw {
  public:
    explicit Draw(std::uint32_t seed) : state_(seed * 2246822519U + 0x9E3779B9U) {}
    std::size_t Below(std::size_t n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ % n;
    }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }

  private:
    std::uint32_t state_;
};

class Texts {
  public:
    void Add(const std::string& text) {
        std::string t = text.substr(0, kLongest);
        for (char& c : t) {
            if (!Carried(static_cast<unsigned char>(c))) {
                c = ' ';
            }
        }
        if (seen_.insert(t).second) {
            all_.push_back(t);
        }
    }
    const std::vector<std::string>& All() const { return all_; }

  private:
    std::set<std::string> seen_;
    std::vector<std::string> all_;
};

// Full names as a registry holds them.
void AddNames(Texts& texts) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        pelmudf::test_support::NameGenerator names(seed);
        for (int i = 0; i < 1000; ++i) {
            texts.Add(names.Next());
        }
    }
}

// Each byte in each place of a word: leading one, after a dropped H, inside, doubled, at the
// end, alone, between words.
void AddEveryByte(Texts& texts) {
    for (const char b : CarriedBytes()) {
        const std::string c(1, b);
        for (const std::string& text :
             {c, c + "ARIA", "M" + c + "RIA", "MAR" + c + "A", "SILV" + c, "H" + c + "BDL",
              c + c + c + "LVA", "JOSE" + c + "SILVA", "ana " + c + " maria", c + "'" + c + "BRIEN",
              "h" + c + "ELENA " + c + "ILTON"}) {
            texts.Add(text);
        }
    }
}

// The rules' own corners: H, doubled letters, letters of one group side by side, short words,
// apostrophes, blanks, digits and marks.
void AddHardCases(Texts& texts) {
    const char* const fixed[] = {
        "",
        " ",
        "   ",
        "X",
        "XX",
        "XX XX",
        "AB",
        "ABC",
        "A B C",
        "HA",
        "HH",
        "HHH HHH",
        "H",
        "HELENA",
        "HELENA HAMILTON",
        "hugo HUGO Hugo",
        "THOMAS",
        "PHILIPPE",
        "SCHMIDT",
        "LLOYD",
        "CASSIS",
        "ROSSI",
        "PFEIFFER",
        "TSCHAIKOWSKI",
        "BACKHAUS",
        "ASHCRAFT",
        "TYMCZAK",
        "PFISTER",
        "JACKSON",
        "GUTIERREZ",
        "LEE",
        "WASHINGTON",
        "ROBERT RUPERT",
        "RUBIN",
        "D'\xC1VILA",
        "O'BRIEN",
        "D''ARC",
        "'",
        "''",
        "'ANA",
        "ANA'",
        "D' AVILA",
        "SANT'ANNA",
        "\xC7\x41NDIDO",
        "\xE7\x61ndido",
        "MU\xD1OZ",
        "Mu\xF1oz",
        "\xC6SOP",
        "\xE6sop",
        "\x8C\x44IPE",
        "\x9C\x64ipe",
        "\x8A\x41O",
        "\x9A\x61o",
        "\x8E\x45LIA",
        "\x9E\x65lia",
        "\x9F\x41NA",
        "\xFF\x61na",
        "\xD0\x41VID",
        "\xF0\x61vid",
        "\xDE\x4FR",
        "\xFE\x6Fr",
        "\xDF\x45RG",
        "\xD8\x53TER",
        "\xF8ster",
        "ANA\x0BMARIA",
        "ANA\x0CMARIA",
        "ANA\x1FMARIA",
        "ANA\xA0MARIA",
        "  Jos\xE9  da   Silva  ",
        "1234 5678",
        "2007-05-24",
        "R2D2 C3PO",
        "JOAO 123 SILVA",
        "A-B-C",
        "SILVA-SANTOS",
        "SILVA/SANTOS",
        "SILVA.SANTOS",
        "SILVA,SANTOS",
        "(SILVA)",
        "SILVA;SANTOS",
        "JOAO & MARIA",
        "N\xBA 12",
        "\x80 100,00",
        "MARIA ANA",
        "MARIA  ANA",
        "SANTOS SANTANA",
        "SILVA  JOAO SILVA",
        "JOAO JOAO",
    };
    for (const char* text : fixed) {
        texts.Add(text);
    }
}

// Words shaped as Portuguese ones, from its syllables, with and without their accents, alone,
// in phrases and in every case.
void AddWordShapes(Texts& texts) {
    static const char* const kOnsets[] = {
        "",   "b",  "c",  "d",  "f",  "g",  "h",  "j",    "l",  "m",  "n",  "p",  "qu", "r",  "s",
        "t",  "v",  "x",  "z",  "ch", "lh", "nh", "br",   "cr", "dr", "fr", "gr", "pr", "tr", "bl",
        "cl", "fl", "gl", "pl", "ss", "rr", "gu", "\xE7", "sc", "ps", "k",  "w",  "y"};
    static const char* const kVowels[] = {
        "a",    "e",    "i",     "o",        "u",    "\xE1", "\xE9", "\xED", "\xF3",
        "\xFA", "\xE2", "\xEA",  "\xF4",     "\xE3", "\xF5", "\xE0", "\xFC", "ei",
        "ou",   "ai",   "\xE3o", "\xF5\x65", "ia",   "io",   "ua"};
    static const char* const kCodas[] = {"", "", "", "s", "r", "l", "m", "n", "z", "x"};
    Draw draw(2024);
    std::vector<std::string> words;
    for (int i = 0; i < 4000; ++i) {
        std::string word;
        const std::size_t syllables = 1 + draw.Below(4);
        for (std::size_t s = 0; s < syllables; ++s) {
            word += draw.Pick(kOnsets);
            word += draw.Pick(kVowels);
            word += draw.Pick(kCodas);
        }
        words.push_back(word);
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string text = words[i];
        switch (i % 4) {
            case 0:
                break;
            case 1:
                for (char& c : text) {
                    const auto b = static_cast<unsigned char>(c);
                    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b != 0xF7 && b != 0xFF)) {
                        c = static_cast<char>(b - 0x20);
                    }
                }
                break;
            case 2:
                text[0] = static_cast<char>(static_cast<unsigned char>(text[0]) >= 'a' &&
                                                    static_cast<unsigned char>(text[0]) <= 'z'
                                                ? text[0] - 0x20
                                                : text[0]);
                break;
            default:
                text += " " + words[(i * 7) % words.size()] + " " + words[(i * 13) % words.size()];
                break;
        }
        texts.Add(text);
    }
}

// Long texts: one word repeated, many distinct words up to the declared size, one endless
// word, names run together, blanks and apostrophes in long runs.
void AddLongTexts(Texts& texts) {
    for (std::size_t times : {2, 3, 10, 100, 204}) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) {
            text += i == 0 ? "SILVA" : " SILVA";
        }
        texts.Add(text);
    }
    const std::string firsts = "ABCDEFGIJKLMNOPQRSTUVWXYZ";
    const std::string coded = "BCDLMR";
    for (std::size_t limit : {64, 256, 512, 1020, 1024}) {
        std::string text;
        for (char first : firsts) {
            for (char a : coded) {
                for (char b : coded) {
                    if (a != b && text.size() + 4 <= limit) {
                        text += {first, a, b, ' '};
                    }
                }
            }
        }
        texts.Add(text);
    }
    for (std::size_t length : {4, 40, 255, 1000, 1024}) {
        texts.Add(std::string(length, 'B'));
        std::string word = "MARIA";
        while (word.size() < length) {
            word += "ANTONIETA";
        }
        texts.Add(word);
    }
    pelmudf::test_support::NameGenerator names(77);
    for (int i = 0; i < 200; ++i) {
        std::string text;
        const std::size_t target = 100 + static_cast<std::size_t>(i) * 5;
        while (text.size() < target) {
            text += names.Next() + (i % 3 == 0 ? "  " : " ");
        }
        texts.Add(text);
    }
    texts.Add(std::string(1024, ' '));
    texts.Add(std::string(1024, '\''));
    texts.Add(std::string(1023, ' ') + "A");
    texts.Add("A" + std::string(1022, ' ') + "B");
}

}  // namespace

// The texts of an existing fixture, in order: each line up to its TAB.
std::vector<std::string> FixtureTexts(const char* path) {
    std::vector<std::string> texts;
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "write_frozen_keys: cannot read %s\n", path);
        std::exit(1);
    }
    std::string line;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        texts.push_back(line.substr(0, line.find('\t')));
        line.clear();
    }
    std::fclose(in);
    return texts;
}

int main(int argc, char** argv) {
    std::vector<std::string> all;
    if (argc == 3 && std::strcmp(argv[1], "--rekey") == 0) {
        all = FixtureTexts(argv[2]);
    } else if (argc == 1) {
        Texts texts;
        AddHardCases(texts);
        AddEveryByte(texts);
        AddNames(texts);
        AddWordShapes(texts);
        AddLongTexts(texts);
        all = texts.All();
    } else {
        std::fprintf(stderr, "usage: write_frozen_keys [--rekey FIXTURE]\n");
        return 2;
    }
    for (const std::string& text : all) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\t', stdout);
        std::fputs(Pl_Soundex(text.c_str()), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
