/*
 * Builds a date code by joining three slices of text.
 */
#include "dates/dates.h"

namespace pelmudf {

Text MakeDateCode(std::string_view text, long yearStart, long yearLength) {
    Text code(SubText(text, 9, 2));
    code += SubText(text, 6, 2);
    // For 2007-05-24, code holds 2405 before this.
    code += SubText(text, yearStart, yearLength);
    return code;
}

}  // namespace pelmudf
