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

}  // namespace pelmudf
