// The integer text of a double, as the SQLite extension reads a bound REAL: for any eight
// bytes taken as a double, the C library's exact printing of it when it has no fraction, and
// nothing for any other value.
#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    double value = 0;
    std::memcpy(&value, data, size < sizeof value ? size : sizeof value);
    char out[pelmudf::kIntegralDecimalSize];
    const std::size_t length = pelmudf::IntegralDecimal(value, out);
    const bool integral = std::isfinite(value) && std::trunc(value) == value;
    pelmudf::fuzz::Check((length != 0) == integral, "integer text exactly for integral values");
    if (integral) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.0f", value == 0 ? 0.0 : value);
        pelmudf::fuzz::Check(std::string_view(out, length) == expected, "the exact digits");
        pelmudf::fuzz::Check(out[length] == '\0', "NUL-terminated");
    }
    return 0;
}
