#include "checks/checks.h"

#include <array>
#include <cstddef>

#include "text/text.h"

namespace pelmudf {
namespace {

// What WeighedSum gives for a number of the wrong shape; no sum of digits comes near it.
constexpr unsigned kNotANumber = ~0U;

// The sum of term(i, digit) over every position of t but the last, when t has exactly `length`
// characters and each of those positions holds a digit; kNotANumber otherwise (a character
// there that is not a digit means the number is not valid).
template <std::size_t length, typename Term>
unsigned WeighedSum(std::string_view t, Term term) {
    if (t.size() != length) {
        return kNotANumber;
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < length; ++i) {
        // The digit value of t[i]: a byte below '0' wraps around to a large number, so one
        // comparison finds every non-digit.
        const unsigned digit = static_cast<unsigned char>(t[i]) - unsigned{'0'};
        if (digit > 9) {
            return kNotANumber;
        }
        sum += term(i, digit);
    }
    return sum;
}

// Whether the check position, t's last character, holds the decimal text of check (0 to 9),
// which is that one digit character.
bool HoldsCheckDigit(std::string_view t, unsigned check) {
    return t.back() == static_cast<char>('0' + check);
}

// A weight that starts at 3 and counts down, jumping back to 7 instead of reaching 1.
constexpr unsigned kCelescWeights[] = {3, 2, 7, 6, 5, 4, 3, 2};

// The digit sum of twice each digit, the term of a position weighted 2: 2 x 7 = 14 gives 5.
constexpr unsigned kDoubledDigitSum[] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};

// The check digit of a weighted sum by modulus 11: remainders 0 and 1 give 0.
constexpr unsigned ModulusElevenDigit(unsigned sum) {
    const unsigned remainder = sum % 11;
    return remainder <= 1 ? 0 : 11 - remainder;
}

// The value of a registry number's character: its code minus 48, so a digit keeps its value
// and A to Z count 17 to 42. Anything else gives kNotAValue.
constexpr unsigned kNotAValue = ~0U;
constexpr unsigned DigitValue(char c) {
    return c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0') : kNotAValue;
}
constexpr unsigned DigitOrLetterValue(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned>(c - '0') : DigitValue(c);
}

// The values of a registry number written bare, kLength characters, or in its mask, where
// each '.', '/' and '-' of the mask stands exactly there and an 'X' is one character. The first
// kLength - 2 characters take `lead`, the two check digits must be digits. False for any other
// shape, or a character that has no value.
template <std::size_t kLength, typename Lead>
bool RegistryValues(std::string_view t, std::string_view mask, Lead lead,
                    std::array<unsigned, kLength>& values) {
    std::size_t at = 0;
    const bool bare = t.size() == kLength;
    if (!bare && t.size() != mask.size()) {
        return false;
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!bare && mask[i] != 'X') {
            if (t[i] != mask[i]) {
                return false;
            }
            continue;
        }
        const unsigned value = at + 2 < kLength ? lead(t[i]) : DigitValue(t[i]);
        if (value == kNotAValue) {
            return false;
        }
        values[at++] = value;
    }
    return true;
}

template <std::size_t kLength>
bool AllEqual(const std::array<unsigned, kLength>& values) {
    for (unsigned v : values) {
        if (v != values[0]) {
            return false;
        }
    }
    return true;
}

// Whether the two last values are the check digits of those before them, each weighed by
// `weights` aligned to its right end (the first check digit takes the weights but the first).
template <std::size_t kLength, std::size_t kWeights>
bool HoldsCheckDigits(const std::array<unsigned, kLength>& values,
                      const std::array<unsigned, kWeights>& weights) {
    static_assert(kWeights == kLength - 1);
    for (std::size_t check = kLength - 2; check < kLength; ++check) {
        const std::size_t first = kWeights - check;  // the weights of the `check` values before it
        unsigned sum = 0;
        for (std::size_t i = 0; i < check; ++i) {
            sum += values[i] * weights[first + i];
        }
        if (values[check] != ModulusElevenDigit(sum)) {
            return false;
        }
    }
    return true;
}

constexpr std::array<unsigned, 10> kCpfWeights = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::array<unsigned, 13> kCnpjWeights = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};

}  // namespace

bool CheckCardNumber(std::string_view number) {
    // Weights alternate 2, 1, 2, ... from the left; for sixteen digits that is Luhn from the right.
    const std::string_view t = TrimText(number);
    const unsigned sum = WeighedSum<16>(t, [](std::size_t i, unsigned digit) {
        return i % 2 == 0 ? kDoubledDigitSum[digit] : digit;
    });
    return sum != kNotANumber && HoldsCheckDigit(t, (10 - sum % 10) % 10);
}

bool CheckCelescNumber(std::string_view number) {
    const std::string_view t = TrimText(number);
    const unsigned sum =
        WeighedSum<9>(t, [](std::size_t i, unsigned digit) { return digit * kCelescWeights[i]; });
    if (sum == kNotANumber) {
        return false;
    }
    return HoldsCheckDigit(t, ModulusElevenDigit(sum));
}

bool CheckCpfNumber(std::string_view number) {
    std::array<unsigned, 11> values{};
    return RegistryValues(TrimText(number), "XXX.XXX.XXX-XX", DigitValue, values) &&
           !AllEqual(values) && HoldsCheckDigits(values, kCpfWeights);
}

bool CheckCnpjNumber(std::string_view number) {
    std::array<unsigned, 14> values{};
    return RegistryValues(TrimText(number), "XX.XXX.XXX/XXXX-XX", DigitOrLetterValue, values) &&
           !AllEqual(values) && HoldsCheckDigits(values, kCnpjWeights);
}

}  // namespace pelmudf
