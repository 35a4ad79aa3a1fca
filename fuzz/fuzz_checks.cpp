// ValidaCartao, VALIDACELESC, or ValidaCPF and ValidaCNPJ together (chosen at build time) on
// any bytes: the answer is 0 or 1, and it is 1 exactly for the numbers a plain reading of the
// check-digit rules accepts.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "PelmUdf.h"
#include "fuzz_support.h"

namespace {

// Holds independent versions of the card, CELESC, CPF and CNPJ rules and compares the library's
// answer with them on each input. Each rule trims bytes up to 0x20 from both ends, settles length
// and characters, and only then does arithmetic on positions. CPF and CNPJ share one routine that
// differs by length, mask, weights and whether letters may appear.
std::string_view Trimmed(std::string_view t) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // trimmed as blanks.
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= 0x20) {
        t.remove_prefix(1);
    }
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= 0x20) {
        t.remove_suffix(1);
    }
    return t;
}

// True for empty text, so callers test the length as well.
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
        // Adds the digits of the product: an 8 in a doubled place gives 16, which counts as 1 + 6
        // = 7.
        sum += p / 10 + p % 10;
    }
    // The outer % 10 turns 10 into 0 when the sum is a multiple of ten.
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
    // Remainders 0 and 1 would give 11 and 10, which are not digits, so both stand for 0. For
    // 12345678 the sum is 138, the remainder 6 and the check digit 5.
    return t[8] - '0' == (r <= 1 ? 0 : 11 - r);
}

// The modulus-11 check digit of values weighed by weights, read from the right.
int RegistryCheckDigit(const std::vector<int>& values, const std::vector<int>& weights) {
    int sum = 0;
    // Aligns both lists at their right ends: nine CPF values skip the leading 11 and start at
    // weight 10, ten values use all the weights. There must never be more values than weights, or
    // this unsigned difference wraps.
    const std::size_t skip = weights.size() - values.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i] * weights[skip + i];
    }
    return sum % 11 < 2 ? 0 : 11 - sum % 11;
}

// A registry number as the register prints it: bare, or with the mask's punctuation taken
// out where the mask has it; empty for any other form.
std::string Unmasked(std::string_view t, std::size_t length, std::string_view mask) {
    if (t.size() == length) {
        return std::string(t);
    }
    if (t.size() != mask.size()) {
        return {};
    }
    std::string bare;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (mask[i] == 'X') {
            // Whatever stands under an X is copied unjudged; PlainRegistry tests it afterwards.
            bare += t[i];
        } else if (t[i] != mask[i]) {
            return {};
        }
    }
    return bare;
}

bool PlainRegistry(std::string_view number, std::size_t length, std::string_view mask, bool letters,
                   const std::vector<int>& weights) {
    const std::string t = Unmasked(Trimmed(number), length, mask);
    if (t.size() != length) {
        return false;
    }
    std::vector<int> values;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = t[i];
        const bool digit = c >= '0' && c <= '9';
        // Letters are barred from the last two places, which hold the check digits.
        const bool letter = letters && i + 2 < length && c >= 'A' && c <= 'Z';
        if (!digit && !letter) {
            return false;
        }
        // A letter counts as its character code less 48, so 'A' is 17.
        values.push_back(c - 48);
    }
    // Repeated digits can satisfy the arithmetic: for eleven 1s the sums are 54 and 65, both
    // leaving 10 and so giving 1.
    if (std::all_of(values.begin(), values.end(), [&](int v) { return v == values[0]; })) {
        return false;
    }
    const std::vector<int> first(values.begin(), values.end() - 2);
    // The second check digit also covers the first one.
    const std::vector<int> second(values.begin(), values.end() - 1);
    return values[length - 2] == RegistryCheckDigit(first, weights) &&
           values[length - 1] == RegistryCheckDigit(second, weights);
}

bool PlainCpf(std::string_view number) {
    return PlainRegistry(number, 11, "XXX.XXX.XXX-XX", false, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
}

bool PlainCnpj(std::string_view number) {
    return PlainRegistry(number, 14, "XX.XXX.XXX/XXXX-XX", true,
                         {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Both sides get c_str(), so library and rule judge the same text, up to the first NUL.
    const std::string input = pelmudf::fuzz::InputBytes(data, size);
#if defined(PELMUDF_FUZZ_REGISTRY)
    const std::int32_t cpf = ValidaCPF(input.c_str());
    pelmudf::fuzz::Check(cpf == 0 || cpf == 1, "a truth is 0 or 1");
    pelmudf::fuzz::Check((cpf == 1) == PlainCpf(input.c_str()), "the CPF check digit rule");
    const std::int32_t answer = ValidaCNPJ(input.c_str());
    const bool expected = PlainCnpj(input.c_str());
#elif defined(PELMUDF_FUZZ_CELESC)
    const std::int32_t answer = VALIDACELESC(input.c_str());
    const bool expected = PlainCelesc(input.c_str());
#else
    const std::int32_t answer = ValidaCartao(input.c_str());
    const bool expected = PlainCard(input.c_str());
#endif
    // Needed besides the next check, which would take an answer of 2 for a plain refusal.
    pelmudf::fuzz::Check(answer == 0 || answer == 1, "a truth is 0 or 1");
    pelmudf::fuzz::Check((answer == 1) == expected, "the check digit rule");
    return 0;
}
