// One line per declared function and case of the table, as a client sees the call: what the
// UDR driver writes for a module and what the embedded-Firebird program writes for the same
// declarations, so that the two can be compared byte for byte.
#pragma once

#include <string>

#include "support/cases.h"
#include "udr_driver/declarations.h"

namespace pelmudf::test_support {

// NAME<TAB>line<TAB>value, the value's bytes outside printable ASCII as \xHH, \N for NULL,
// <error> for an error of the statement.
inline std::string Row(const Declaration& d, const ExportCase& c, bool isNull, bool isError,
                       const std::string& value) {
    std::string row = d.name + "\t" + std::to_string(c.line) + "\t";
    if (isError) {
        return row + "<error>";
    }
    if (isNull) {
        return row + "\\N";
    }
    const char* hex = "0123456789ABCDEF";
    for (const char ch : value) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F || b == '\\') {
            row += "\\x";
            row += hex[b >> 4];
            row += hex[b & 15];
        } else {
            row += static_cast<char>(b);
        }
    }
    return row;
}

// Whether the case is one of the declared function's: Pl_Soundex's cases go to every
// declaration of pl_soundex.
inline bool CaseFor(const Declaration& d, const ExportCase& c) {
    return RoutineOf(c.function) == d.routine && RunsIn(c, kFirebirdUdr);
}

}  // namespace pelmudf::test_support
