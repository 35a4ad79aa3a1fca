/*
 * Joins the build's version string and the key rules' generation number into one constant array
 * during compilation, which the accessors hand out as a view or a copy.
 */
#include "version/version.h"

#include <array>
#include <cstddef>

#include "phonetic/generation.h"

#ifndef PELMUDF_VERSION
#error "the build defines PELMUDF_VERSION, the project's version"
#endif

namespace pelmudf {
namespace {

constexpr std::string_view kVersion = PELMUDF_VERSION;
constexpr std::string_view kKeysPrefix = " keys-";

constexpr std::size_t DecimalDigits(int value) {
    // Starts at 1 because 0 still prints one digit.
    std::size_t digits = 1;
    for (; value >= 10; value /= 10) {
        ++digits;
    }
    return digits;
}

// The text, written once at compile time: no call builds it.
constexpr auto kText = [] {
    constexpr std::size_t kDigits = DecimalDigits(kKeyRulesGeneration);
    // The extra 1 is the closing NUL, left by the zero-initialisation.
    std::array<char, kVersion.size() + kKeysPrefix.size() + kDigits + 1> text{};
    std::size_t at = 0;
    for (const char c : kVersion) {
        text[at++] = c;
    }
    for (const char c : kKeysPrefix) {
        text[at++] = c;
    }
    int generation = kKeyRulesGeneration;
    // Fills backwards, lowest digit first: 12 writes '2' at at + 1, then '1' at at.
    for (std::size_t i = kDigits; i-- > 0; generation /= 10) {
        text[at + i] = static_cast<char>('0' + generation % 10);
    }
    return text;
}();

}  // namespace

std::string_view LibraryVersion() {
    // The length leaves out the closing NUL.
    return {kText.data(), kText.size() - 1};
}

void WriteLibraryVersion(Text& result) {
    result.assign(LibraryVersion());
}

}  // namespace pelmudf
