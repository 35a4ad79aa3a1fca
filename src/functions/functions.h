// The library's functions, listed once: the SQL name, the C export and its ordinal in the
// Windows DLL, what each takes and gives with the sizes Firebird declares, which hosts declare
// it, its command and the routine that computes it.
//
// The list is the code, not a description of it. PELMUDF_FUNCTIONS below is expanded where a
// host needs one thing per function: the C exports (src/exports/exports.cpp), the dispatch of
// every SQL adapter (src/hosts/hosts.h binds each row to its routine), the UDR factories and
// SQLite's registrations, PostgreSQL's and MariaDB's entry points, and the pelmudf command's
// commands. CMake reads the same rows (cmake/functions.cmake) and writes the Windows .def file
// and the linker version scripts from them. The declaration scripts that a DBA reads stay
// written by hand, and tests/function_lists_test.cpp holds each to these rows.
//
// Adding a function is adding a row here: docs/maintaining.md says what follows. Keep each row
// on one line, in this form, because CMake reads it with a pattern.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace pelmudf {

// What a function answers: a text, or a truth (Firebird's INTEGER 1 or 0). Every function
// takes one text, but for those whose argumentSize is 0, which take none.
enum class ResultKind { kText, kTruth };

// The hosts that declare a function: a bit each.
enum HostBit : unsigned {
    kFirebirdLegacy = 1U << 0,  // sql/PelmUdf.sql: DECLARE EXTERNAL FUNCTION, the C exports
    kFirebirdUdr = 1U << 1,     // sql/PelmUdf-udr*.sql: the UDR module
    kPostgres = 1U << 2,        // src/postgres/pelmudf--*.sql
    kSqlite = 1U << 3,          // src/sqlite/sqlite.cpp registers it
    kCommandLine = 1U << 4,     // a command of the pelmudf tool
    kMariaDb = 1U << 5,         // src/mariadb/pelmudf_mariadb.sql
};
constexpr unsigned kFirebird = kFirebirdLegacy | kFirebirdUdr;

// The sets of hosts a row may name. Each is a name the preprocessor can see as well as a
// value, so that the hosts whose entry points are C symbols (PostgreSQL, MariaDB) make symbols
// for their own functions only: a module must not carry an entry point, such as a file
// deletion, that its scripts never declare. A new set needs its value and one line per such
// host below; a row that names a set without them does not compile.
constexpr unsigned kEverywhere = kFirebird | kPostgres | kSqlite | kMariaDb | kCommandLine;
constexpr unsigned kFirebirdAndCommandLine = kFirebird | kCommandLine;
#define PELMUDF_IN_POSTGRES_kEverywhere(...) __VA_ARGS__
#define PELMUDF_IN_POSTGRES_kFirebirdAndCommandLine(...)
#define PELMUDF_IN_MARIADB_kEverywhere(...) __VA_ARGS__
#define PELMUDF_IN_MARIADB_kFirebirdAndCommandLine(...)

// For the rows' true and false: PELMUDF_IF_##takesDates(...) keeps its text for true only.
#define PELMUDF_IF_true(...) __VA_ARGS__
#define PELMUDF_IF_false(...)

// ROW(sqlName, exportName, lowerName, ordinal, result, argumentSize, resultSize, hosts, optIn,
//     command, takesDates, routine, example), in ordinal order:
// - sqlName: as Firebird declares it; lowerName: the same in lower case, as PostgreSQL folds it
//   and as SQLite, MariaDB and the UDR entry points ('pelmudf_udr!pl_soundex') carry it;
// - exportName: the C export, spelled exactly; ordinal: its place in the DLL's export table. A
//   new function takes the next ordinal; none is ever renumbered or reused;
// - result: kText or kTruth; argumentSize: characters of the Firebird argument, 0 for a
//   function that takes no argument (PL_VERSION()); resultSize: characters of a Firebird text
//   result, 0 for a truth;
// - hosts: one of the sets above; optIn: declared only by its own scripts (-delfile.sql),
//   never by default;
// - command: the pelmudf tool's command; example: its line in the tool's help;
// - takesDates: PostgreSQL also declares it over date, timestamp and timestamptz values, with
//   the entry points <lowerName>_date, <lowerName>_timestamp and <lowerName>_timestamptz;
// - routine: what computes it, from src/ (hosts.h says the two forms a routine takes).
// clang-format off
#define PELMUDF_FUNCTIONS(ROW) \
    ROW(PL_DELFILE, Pl_DelFile, pl_delfile, 1, kText, 1024, 1, kFirebirdAndCommandLine, true, delfile, false, DeleteNamedFile, "pelmudf delfile /tmp/old.txt           1 if deleted, else 0") \
    ROW(PL_SOUNDEX, Pl_Soundex, pl_soundex, 2, kText, 1024, 1024, kEverywhere, false, soundex, false, WriteTextKey, "pelmudf soundex \"José da Silva\"        J200S410 (phonetic key)") \
    ROW(PL_CODEDATE2, Pl_CodeDate2, pl_codedate2, 3, kText, 64, 6, kEverywhere, false, codedate2, true, WriteTwoDigitYearCode, "pelmudf codedate2 2007-05-24           240507") \
    ROW(PL_CODEDATE, Pl_CodeDate, pl_codedate, 4, kText, 64, 8, kEverywhere, false, codedate, true, WriteFourDigitYearCode, "pelmudf codedate 2007-05-24            24052007") \
    ROW(VALIDACELESC, VALIDACELESC, validacelesc, 5, kTruth, 255, 0, kEverywhere, false, celesc, false, CheckCelescNumber, "pelmudf celesc 123456785               1 (modulus-11 check digit right)") \
    ROW(VALIDACARTAO, ValidaCartao, validacartao, 6, kTruth, 255, 0, kEverywhere, false, card, false, CheckCardNumber, "pelmudf card 1234567812345670          1 (Luhn check digit right)") \
    ROW(VALIDACPF, ValidaCPF, validacpf, 7, kTruth, 255, 0, kEverywhere, false, cpf, false, CheckCpfNumber, "pelmudf cpf 111.444.777-35             1 (CPF check digits right)") \
    ROW(VALIDACNPJ, ValidaCNPJ, validacnpj, 8, kTruth, 255, 0, kEverywhere, false, cnpj, false, CheckCnpjNumber, "pelmudf cnpj 12.ABC.345/01DE-35        1 (CNPJ check digits right)") \
    ROW(PL_VERSION, Pl_Version, pl_version, 9, kText, 0, 32, kEverywhere, false, version, false, WriteLibraryVersion, "pelmudf version                        1.1.0 keys-1 (version, key rules)")
// clang-format on

struct FunctionInfo {
    std::string_view sqlName;
    std::string_view exportName;
    int ordinal;
    ResultKind result;
    int argumentSize;
    int resultSize;
    unsigned hosts;  // HostBit values
    bool optIn;
    std::string_view command;
    bool takesDates;
    std::string_view lowerName;
    std::string_view example;
};

#define PELMUDF_FUNCTION_INFO(sql, name, lower, ordinal, result, argumentSize, resultSize, hosts, \
                              optIn, command, takesDates, routine, example)                       \
    FunctionInfo{#sql,  #name, ordinal,  ResultKind::result, argumentSize, resultSize,            \
                 hosts, optIn, #command, takesDates,         #lower,       example},
inline constexpr FunctionInfo kFunctions[] = {PELMUDF_FUNCTIONS(PELMUDF_FUNCTION_INFO)};
#undef PELMUDF_FUNCTION_INFO

inline constexpr std::size_t kFunctionCount = std::size(kFunctions);

// The row's place in kFunctions, from its ordinal: ordinals run from 1 without gaps.
constexpr std::size_t FunctionIndex(int ordinal) {
    return static_cast<std::size_t>(ordinal - 1);
}

constexpr bool RowsAreInOrdinalOrder() {
    for (std::size_t i = 0; i < kFunctionCount; ++i) {
        if (kFunctions[i].ordinal != static_cast<int>(i) + 1) {
            return false;
        }
    }
    return true;
}
static_assert(RowsAreInOrdinalOrder(), "rows in ordinal order, from 1, without gaps");

constexpr bool LowerNamesFoldSqlNames() {
    for (const FunctionInfo& f : kFunctions) {
        if (f.lowerName.size() != f.sqlName.size()) {
            return false;
        }
        for (std::size_t i = 0; i < f.sqlName.size(); ++i) {
            const char c = f.sqlName[i];
            if (f.lowerName[i] != (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(LowerNamesFoldSqlNames(), "a row's lower-case name is its SQL name folded");

// Whether the function takes its one text, or nothing.
constexpr bool TakesArgument(const FunctionInfo& f) {
    return f.argumentSize != 0;
}

// For the preprocessor, which sees the row's argumentSize only as a number:
// PELMUDF_IF_ARGUMENT(argumentSize, with, without) keeps `with` for a function that takes its
// text and `without` for one that takes none.
#define PELMUDF_SECOND_(a, b, ...) b
#define PELMUDF_IS_ZERO_0 ~, 1
#define PELMUDF_IS_ZERO_(...) PELMUDF_SECOND_(__VA_ARGS__, 0, ~)
#define PELMUDF_IS_ZERO(n) PELMUDF_IS_ZERO_(PELMUDF_IS_ZERO_##n)
#define PELMUDF_PICK_0(with, without) with
#define PELMUDF_PICK_1(with, without) without
#define PELMUDF_PICK_(zero, with, without) PELMUDF_PICK_##zero(with, without)
#define PELMUDF_PICK(zero, with, without) PELMUDF_PICK_(zero, with, without)
#define PELMUDF_IF_ARGUMENT(n, with, without) PELMUDF_PICK(PELMUDF_IS_ZERO(n), with, without)

constexpr bool Declares(const FunctionInfo& f, unsigned host) {
    return (f.hosts & host) != 0;
}

// The SQL name in lower case, as PostgreSQL folds it and as SQLite, MariaDB and the UDR entry
// points carry it.
inline std::string LowerSqlName(const FunctionInfo& f) {
    return std::string(f.lowerName);
}

}  // namespace pelmudf
