#include "checks/checks.h"

#include "text/text.h"

namespace pelmudf {
namespace {

// The number trimmed, when it has exactly `length` characters and digits in every position but
// the last; the weighted positions are converted, and a character there that is not a digit
// means the number is not valid.
struct Weighed {
    bool wellFormed = false;
    unsigned sum = 0;
    std::string_view checkCharacter;
};

template <typename Term>
Weighed WeighNumber(std::string_view number, std::size_t length, Term term) {
    Weighed result;
    const std::string_view t = TrimText(number);
    if (t.size() != length) {
        return result;
    }
    for (std::size_t i = 0; i + 1 < length; ++i) {
        const std::optional<int> digit = DigitValue(t.substr(i, 1));
        if (!digit) {
            return result;
        }
        result.sum += term(i, static_cast<unsigned>(*digit));
    }
    result.checkCharacter = t.substr(length - 1, 1);
    result.wellFormed = true;
    return result;
}

// A weight that starts at 3 and counts down, jumping back to 7 instead of reaching 1.
constexpr unsigned kCelescWeights[] = {3, 2, 7, 6, 5, 4, 3, 2};

}  // namespace

bool CheckCardNumber(std::string_view number) {
    // Weights alternate 2, 1, 2, ... from the left; for sixteen digits that is Luhn from the right.
    const Weighed weighed = WeighNumber(number, 16, [](std::size_t i, unsigned digit) {
        const unsigned product = digit * (i % 2 == 0 ? 2U : 1U);
        return product / 10 + product % 10;
    });
    if (!weighed.wellFormed) {
        return false;
    }
    const unsigned check = (10 - weighed.sum % 10) % 10;
    return DecimalText(check) == weighed.checkCharacter;
}

bool CheckCelescNumber(std::string_view number) {
    const Weighed weighed = WeighNumber(
        number, 9, [](std::size_t i, unsigned digit) { return digit * kCelescWeights[i]; });
    if (!weighed.wellFormed) {
        return false;
    }
    const unsigned remainder = weighed.sum % 11;
    const unsigned check = remainder <= 1 ? 0 : 11 - remainder;
    return DecimalText(check) == weighed.checkCharacter;
}

}  // namespace pelmudf
