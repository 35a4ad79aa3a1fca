// The generated inputs: the names corpus, long and hostile texts, and numbers.
#include <cstdint>
#include <string>
#include <vector>

#include "bench.h"
#include "support/names.h"

namespace pelmudf::bench {

const std::vector<std::string>& Corpus() {
    static const std::vector<std::string> names =
        pelmudf::test_support::NameGenerator(2026).Take(100000);
    return names;
}

std::size_t CorpusBytes() {
    static const std::size_t bytes = [] {
        std::size_t total = 0;
        for (const auto& name : Corpus()) {
            total += name.size();
        }
        return total;
    }();
    return bytes;
}

namespace {

// Words that together give every key a text can have but a few: any first byte that can stand
// inside a word (after a dropped H), then no, one, two or three digits.
std::string AllKeysText() {
    const std::string coded = "BCDLMR";
    std::vector<std::string> tails = {""};
    for (char a : coded) {
        tails.emplace_back(1, a);
        for (char b : coded) {
            if (b != a) {
                tails.push_back(std::string{a, b});
                for (char c : coded) {
                    if (c != b) {
                        tails.push_back(std::string{a, b, c});
                    }
                }
            }
        }
    }
    std::string text;
    for (int first = 1; first < 256; ++first) {
        if (first == ' ' || first == '\r' || first == '\n' || first == 'H') {
            continue;
        }
        for (const std::string& tail : tails) {
            text += 'H';
            text += static_cast<char>(first);
            text += tail;
            text += "X ";  // a trailing letter keeps the first byte from being trimmed
        }
    }
    return text;
}

}  // namespace

std::string LongText(const std::string& kind, std::size_t size) {
    std::string text;
    text.reserve(size);
    if (kind == "words") {
        pelmudf::test_support::NameGenerator names(7);
        while (text.size() < size) {
            text += names.Next();
            text += '\n';
        }
    } else if (kind == "spaces") {
        while (text.size() < size) {
            text += "SILVA  ";
        }
    } else if (kind == "distinct") {
        const std::string all = AllKeysText();
        while (text.size() < size) {
            text += all;
        }
    } else {
        text.assign(size, 'B');
        text[0] = 'S';
    }
    text.resize(size);
    text.back() = 'A';
    return text;
}

std::vector<std::string> Numbers(std::size_t count, std::size_t digits) {
    std::vector<std::string> numbers;
    std::uint32_t state = 2026;
    for (std::size_t i = 0; i < count; ++i) {
        std::string number;
        for (std::size_t d = 0; d < digits; ++d) {
            state = state * 1103515245U + 12345U;
            number += static_cast<char>('0' + (state >> 16) % 10);
        }
        numbers.push_back(i % 10 == 0 ? " " + number + " " : number);
    }
    return numbers;
}

}  // namespace pelmudf::bench
