// ValidaCartao or VALIDACELESC (chosen at build time) on any bytes: the answer is 0 or 1, and
// it is 1 exactly for the numbers a plain reading of the check-digit rules accepts.
#include <cctype>

#include "PelmUdf.h"
#include "fuzz_support.h"

namespace {

std::string_view Trimmed(std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= 0x20) {
        t.remove_prefix(1);
    }
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= 0x20) {
        t.remove_suffix(1);
    }
    return t;
}

bool AllDigits(std::string_view t) {
    for (char c : t) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool PlainCard(std::string_view number) {
    const std::string_view t = Trimmed(number);
    if (t.size() != 16 || !AllDigits(t)) {
        return false;
    }
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        int p = (t[static_cast<std::size_t>(i)] - '0') * (i % 2 == 0 ? 2 : 1);
        sum += p / 10 + p % 10;
    }
    return t[15] - '0' == (10 - sum % 10) % 10;
}

bool PlainCelesc(std::string_view number) {
    const std::string_view t = Trimmed(number);
    if (t.size() != 9 || !AllDigits(t)) {
        return false;
    }
    const int weights[] = {3, 2, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        sum += (t[static_cast<std::size_t>(i)] - '0') * weights[i];
    }
    const int r = sum % 11;
    return t[8] - '0' == (r <= 1 ? 0 : 11 - r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = pelmudf::fuzz::InputBytes(data, size);
#ifdef PELMUDF_FUZZ_CELESC
    const std::int32_t answer = VALIDACELESC(input.c_str());
    const bool expected = PlainCelesc(input.c_str());
#else
    const std::int32_t answer = ValidaCartao(input.c_str());
    const bool expected = PlainCard(input.c_str());
#endif
    pelmudf::fuzz::Check(answer == 0 || answer == 1, "a truth is 0 or 1");
    pelmudf::fuzz::Check((answer == 1) == expected, "the check digit rule");
    return 0;
}
