// What the PostgreSQL and SQLite tests share: the shared case table as an SQL host that speaks
// UTF-8 sees it, and the one row a query must give.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"

namespace pelmudf::test_support {

using SqlText = std::optional<std::string>;  // nullopt is SQL NULL

// The SQL name an export has there: Pl_Soundex is pl_soundex.
inline std::string SqlName(const std::string& exportName) {
    std::string name;
    for (const char c : exportName) {
        name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

// A Windows-1252 text of the case table as the UTF-8 a host takes and gives.
inline std::string Utf8(std::string_view windows1252) {
    Text out;
    Windows1252ToUtf8(windows1252, out);
    return out;
}

// The only row of a query's answer; anything else is the test's error.
inline SqlText OnlyRow(const std::vector<SqlText>& rows, const std::string& sql) {
    if (rows.size() != 1) {
        throw std::runtime_error(sql + ": " + std::to_string(rows.size()) + " rows");
    }
    return rows[0];
}

}  // namespace pelmudf::test_support
