// What every fuzz target shares: the input bytes as a string, and a failure that libFuzzer
// reports with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pelmudf::fuzz {

// Every byte of the input, NULs included. The routines are fed all of it; an export, which takes
// a C string as a host's argument, is passed .c_str() and so sees what comes before the first NUL.
inline std::string InputBytes(const std::uint8_t* data, std::size_t size) {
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
