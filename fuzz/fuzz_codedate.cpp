// Pl_CodeDate or Pl_CodeDate2 (chosen at build time) on any bytes: the code is day, month and
// year cut from their fixed positions, at most 8 (or 6) characters.
#include "PelmUdf.h"
#include "fuzz_support.h"

namespace {

std::string Cut(const std::string& t, std::size_t from, std::size_t count) {
    return from < t.size() ? t.substr(from, count) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = pelmudf::fuzz::InputBytes(data, size);
    const std::string seen = input.c_str();
#ifdef PELMUDF_FUZZ_TWO_DIGIT_YEAR
    const std::string code = Pl_CodeDate2(input.c_str());
    const std::string expected = Cut(seen, 8, 2) + Cut(seen, 5, 2) + Cut(seen, 2, 2);
    pelmudf::fuzz::Check(code.size() <= 6, "at most six characters");
#else
    const std::string code = Pl_CodeDate(input.c_str());
    const std::string expected = Cut(seen, 8, 2) + Cut(seen, 5, 2) + Cut(seen, 0, 4);
    pelmudf::fuzz::Check(code.size() <= 8, "at most eight characters");
#endif
    pelmudf::fuzz::Check(code == expected, "the fixed positions of the text");
    return 0;
}
