// What every fuzz target shares: the argument as a host passes it, and a failure that libFuzzer
// reports with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pelmudf::fuzz {

// The input as a C string: a host's argument ends at its first NUL, so the export sees only
// what comes before one.
inline std::string Argument(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Check(bool ok, const char* what) {
    if (!ok) {
        Fail(what);
    }
}

}  // namespace pelmudf::fuzz
