// Date codes: a year-month-day date text rewritten as day, month and year without separators.
//
// The code is cut out of fixed positions (day 9-10, month 6-7, the year from yearStart) of the
// text exactly as given: nothing is trimmed, parsed or checked, so another layout gives another
// arrangement of its characters and a short text a shorter code, never an error.
#pragma once

#include <string_view>

#include "text/text.h"

namespace pelmudf {

// Day, month and the yearLength characters from 1-based yearStart: 1 and 4 give 24052007 for
// 2007-05-24, 3 and 2 give 240507. At most 4 + yearLength characters; empty for an empty text.
Text MakeDateCode(std::string_view text, long yearStart, long yearLength);

// The two codes the library gives hosts: Pl_CodeDate's four-digit year (24052007) and
// Pl_CodeDate2's two-digit year (240507).
enum class DateCodeYear { kFourDigits, kTwoDigits };

inline Text MakeDateCode(std::string_view text, DateCodeYear year) {
    return year == DateCodeYear::kFourDigits ? MakeDateCode(text, 1, 4) : MakeDateCode(text, 3, 2);
}

// The two codes in the form of a text routine, writing into code (its storage reused).
inline void WriteFourDigitYearCode(std::string_view text, Text& code) {
    code = MakeDateCode(text, DateCodeYear::kFourDigits);
}
inline void WriteTwoDigitYearCode(std::string_view text, Text& code) {
    code = MakeDateCode(text, DateCodeYear::kTwoDigits);
}

}  // namespace pelmudf
