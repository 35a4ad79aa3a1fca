// Deterministic Brazilian full names in Windows-1252: common first names and surnames with
// their accents and cedillas, the particles da, de, dos, in upper, lower and mixed case, and now
// and then a doubled space. The same seed always gives the same names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmudf::test_support {

// Builds a name from a chain of pseudo-random draws: Next makes each choice through Below, and
// each draw advances state_. The order and number of draws, and the length and order of the word
// lists, therefore decide what a seed produces; changing them changes the names of existing seeds.
// Take continues the same sequence instead of restarting it. The state is not synchronized, so
// threads need a generator each.
class NameGenerator {
  public:
    // The added 1 makes seed 0 start at state 1; from state 0 the shifts in Below would give 0 for
    // ever.
    explicit NameGenerator(std::uint32_t seed) : state_(seed * 2654435761U + 1U) {}

    std::string Next() {
        // A hex escape swallows every hex digit after it, so "Patr\xED" is closed before "cia":
        // the c would otherwise become part of the escape.
        static const char* const kFirst[] = {
            "Jos\xE9",
            "Jo\xE3o",
            "Maria",
            "Ana",
            "Ant\xF4nio",
            "Francisco",
            "Carlos",
            "Paulo",
            "Pedro",
            "Lucas",
            "Lu\xEDs",
            "Marcos",
            "Gabriel",
            "Rafael",
            "Daniel",
            "Marcelo",
            "Bruno",
            "Eduardo",
            "Felipe",
            "Raimundo",
            "Rodrigo",
            "Manoel",
            "Mateus",
            "Andr\xE9",
            "Fernanda",
            "Patr\xED"
            "cia",
            "Aline",
            "Sandra",
            "Camila",
            "Am\xE9lia",
            "Let\xED"
            "cia",
            "J\xFAlia",
            "Beatriz",
            "Concei\xE7\xE3o",
            "Helena",
            "Hugo",
            "Sebasti\xE3o",
            "Vit\xF3ria",
            "Sim\xE3o",
            "In\xEAs",
            "C\xE9lia",
            "Ot\xE1vio",
        };
        // Where a or e follows an escape here, it is written as \x61 or \x65, which starts a new
        // byte for the same reason.
        static const char* const kLast[] = {
            "Silva",       "Santos",          "Oliveira",        "Souza",
            "Rodrigues",   "Ferreira",        "Alves",           "Pereira",
            "Lima",        "Gomes",           "Ribeiro",         "Carvalho",
            "Ara\xFAjo",   "Gon\xE7\x61lves", "Concei\xE7\xE3o", "Magalh\xE3\x65s",
            "Mendes",      "Barbosa",         "Assun\xE7\xE3o",  "Louren\xE7o",
            "Brand\xE3o",  "Falc\xE3o",       "Sim\xF5\x65s",    "Guimar\xE3\x65s",
            "Nogueira",    "Damasceno",       "Ant\xF4nio",      "Hon\xF3rio",
            "D'\xC1vila",  "Muniz",           "Pinheiro",        "Figueiredo",
            "Albuquerque", "Cavalcanti",      "Sampaio",
        };
        static const char* const kParticles[] = {"da", "de", "dos", "das", "do", "e"};
        std::string name = kFirst[Below(std::size(kFirst))];
        if (Below(3) == 0) {
            name += " ";
            name += kFirst[Below(std::size(kFirst))];
        }
        const std::size_t surnames = 1 + Below(3);
        for (std::size_t i = 0; i < surnames; ++i) {
            name += Below(12) == 0 ? "  " : " ";
            if (Below(3) == 0) {
                name += kParticles[Below(std::size(kParticles))];
                name += " ";
            }
            name += kLast[Below(std::size(kLast))];
        }
        // Two of the four outcomes change the case; the others keep the lists' spelling.
        switch (Below(4)) {
            case 0:
                ToCase(name, true);
                break;
            case 1:
                ToCase(name, false);
                break;
            default:
                break;
        }
        return name;
    }

    std::vector<std::string> Take(std::size_t count) {
        std::vector<std::string> names;
        names.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            names.push_back(Next());
        }
        return names;
    }

  private:
    // A 32-bit xorshift step reduced to 0..n-1; n must not be 0. State 1 becomes 8193, stays 8193,
    // then becomes 270369, so Below(3) gives 0.
    std::size_t Below(std::size_t n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ % n;
    }

    // Windows-1252 letters: ASCII, and the accented ones 0xC0-0xDE / 0xE0-0xFE a case apart.
    static void ToCase(std::string& name, bool upper) {
        for (char& c : name) {
            const auto b = static_cast<unsigned char>(c);
            // 0xF7 is the division sign, and 0xFF has its capital at 0x9F, not 0x20 below; both
            // stay. For the others 0xE9 becomes 0xC9. Downwards, 0xD7 is the multiplication sign
            // and stays too.
            if (upper && ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b != 0xF7 && b != 0xFF))) {
                c = static_cast<char>(b - 0x20);
            } else if (!upper &&
                       ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))) {
                c = static_cast<char>(b + 0x20);
            }
        }
    }

    std::uint32_t state_;
};

}  // namespace pelmudf::test_support
