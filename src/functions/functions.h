// The library's functions, listed once: the SQL name, the C export and its ordinal in the
// Windows DLL, what each takes and gives with the sizes Firebird declares, and which hosts
// declare it.
//
// Every other list of the functions is held to this one: the export checks and the host tests
// take their names from it, and tests/function_lists_test.cpp reads each hand-written list (the
// .def and .map files, the C header, every Firebird script, the PostgreSQL extension script
// and its map, the adapters' registrations, the CLI's commands) and fails on any difference.
// Adding a function starts here; docs/maintaining.md says what follows.
//
// The rows are data for CMake too (tests/check_exports.cmake reads the export names and
// ordinals with a pattern): keep each on one line, in this form.
#pragma once

#include <string>
#include <string_view>

namespace pelmudf {

// What a function answers: a text, or a truth (Firebird's INTEGER 1 or 0). Every function
// takes one text.
enum class ResultKind { kText, kTruth };

// The hosts that declare a function: a bit each.
enum HostBit : unsigned {
    kFirebirdLegacy = 1U << 0,  // sql/PelmUdf.sql: DECLARE EXTERNAL FUNCTION, the C exports
    kFirebirdUdr = 1U << 1,     // sql/PelmUdf-udr*.sql: the UDR module
    kPostgres = 1U << 2,        // src/postgres/pelmudf.sql
    kSqlite = 1U << 3,          // src/sqlite/sqlite.cpp registers it
    kCommandLine = 1U << 4,     // a subcommand of the pelmudf tool
    kMariaDb = 1U << 5,         // src/mariadb/pelmudf_mariadb.sql
};
constexpr unsigned kFirebird = kFirebirdLegacy | kFirebirdUdr;
constexpr unsigned kEverywhere = kFirebird | kPostgres | kSqlite | kMariaDb | kCommandLine;

struct FunctionInfo {
    std::string_view sqlName;     // as Firebird declares it; PostgreSQL and SQLite fold it
    std::string_view exportName;  // the C export, spelled exactly
    int ordinal;                  // in the DLL's export table; never reused
    ResultKind result;
    int argumentSize;          // characters of the Firebird argument
    int resultSize;            // characters of a Firebird text result; 0 for a truth
    unsigned hosts;            // HostBit values
    bool optIn;                // declared only by its own scripts (-delfile.sql), never by default
    std::string_view command;  // the pelmudf tool's subcommand
    // PostgreSQL also declares it over date, timestamp and timestamptz values, with the entry
    // points <name>_date, <name>_timestamp and <name>_timestamptz.
    bool takesDates;
};

// In ordinal order. A new function takes the next ordinal; none is ever renumbered or reused.
// clang-format off
inline constexpr FunctionInfo kFunctions[] = {
    {"PL_DELFILE", "Pl_DelFile", 1, ResultKind::kText, 1024, 1, kFirebird | kCommandLine, true, "delfile", false},
    {"PL_SOUNDEX", "Pl_Soundex", 2, ResultKind::kText, 1024, 1024, kEverywhere, false, "soundex", false},
    {"PL_CODEDATE2", "Pl_CodeDate2", 3, ResultKind::kText, 64, 6, kEverywhere, false, "codedate2", true},
    {"PL_CODEDATE", "Pl_CodeDate", 4, ResultKind::kText, 64, 8, kEverywhere, false, "codedate", true},
    {"VALIDACELESC", "VALIDACELESC", 5, ResultKind::kTruth, 255, 0, kEverywhere, false, "celesc", false},
    {"VALIDACARTAO", "ValidaCartao", 6, ResultKind::kTruth, 255, 0, kEverywhere, false, "card", false},
};
// clang-format on

// The SQL name in lower case, as PostgreSQL folds it and as SQLite, MariaDB and the UDR entry
// points ('pelmudf_udr!pl_soundex') carry it.
inline std::string LowerSqlName(const FunctionInfo& f) {
    std::string name(f.sqlName);
    for (char& c : name) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

}  // namespace pelmudf
