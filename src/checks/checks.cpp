#include "checks/checks.h"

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
    const unsigned remainder = sum % 11;
    return HoldsCheckDigit(t, remainder <= 1 ? 0 : 11 - remainder);
}

}  // namespace pelmudf
