#include "text/text.h"

#include <array>
#include <bit>
#include <cstdint>

namespace pelmudf {

std::string_view SubText(std::string_view t, long start, long count) {
    if (start < 1) {
        start = 1;
    }
    const auto from = static_cast<std::size_t>(start - 1);
    // Cast to unsigned, a negative count would take the whole rest.
    if (count <= 0 || from >= t.size()) {
        return {};
    }
    return t.substr(from, static_cast<std::size_t>(count));
}

std::size_t IntegralDecimal(double value, char (&out)[kIntegralDecimalSize]) {
    // Read from the bits, so that no rounding mode or conversion of the machine's can change a
    // digit: value = mantissa * 2^exponent.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        return 0;  // infinity or NaN
    }
    int exponent = -1074;  // subnormals and zeros
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    if (exponent < 0) {
        const int shift = -exponent;
        if (shift >= 64 ? mantissa != 0 : (mantissa & ((std::uint64_t{1} << shift) - 1)) != 0) {
            return 0;  // a fraction
        }
        mantissa = shift >= 64 ? 0 : mantissa >> shift;
        exponent = 0;
    }
    // The integer in limbs of nine decimal digits, lowest first: at most 2^1024, 309 digits.
    constexpr std::uint32_t kLimb = 1000000000;
    std::array<std::uint32_t, 36> limbs{};
    std::size_t used = 0;
    for (; mantissa != 0; mantissa /= kLimb) {
        limbs[used++] = static_cast<std::uint32_t>(mantissa % kLimb);
    }
    while (exponent > 0) {
        const int step = exponent < 29 ? exponent : 29;  // a limb times 2^29 fits 64 bits
        exponent -= step;
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < used; ++i) {
            const std::uint64_t product = (std::uint64_t{limbs[i]} << step) + carry;
            limbs[i] = static_cast<std::uint32_t>(product % kLimb);
            carry = product / kLimb;
        }
        for (; carry != 0; carry /= kLimb) {
            limbs[used++] = static_cast<std::uint32_t>(carry % kLimb);
        }
    }
    std::size_t length = 0;
    if (used == 0) {
        out[length++] = '0';  // -0.0 too: zero has no sign as an integer
    } else {
        if (negative) {
            out[length++] = '-';
        }
        // The highest limb without its leading zeros, every other one with all nine digits.
        char digits[9];
        std::size_t count = 0;
        for (std::uint32_t top = limbs[used - 1]; top != 0; top /= 10) {
            digits[count++] = static_cast<char>('0' + top % 10);
        }
        while (count > 0) {
            out[length++] = digits[--count];
        }
        for (std::size_t i = used - 1; i-- > 0;) {
            std::uint32_t limb = limbs[i];
            for (int d = 8; d >= 0; --d) {
                out[length + static_cast<std::size_t>(d)] = static_cast<char>('0' + limb % 10);
                limb /= 10;
            }
            length += 9;
        }
    }
    out[length] = '\0';
    return length;
}

}  // namespace pelmudf
