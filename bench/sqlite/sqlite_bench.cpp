// Cost of pl_soundex inside SQLite: a scan of a 200,000-row table that keys every row, against
// the same scan through a do-nothing echo() loaded the same way (bench/sqlite/echo_extension.cpp)
// and through the built-in upper(), in one run; medians of interleaved runs. With --scan=F the
// program builds the table and runs the scan through F once (none: no scan), for callgrind.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "support/names.h"
#include "support/scan_against_upper.h"

namespace {

void Check(int status, sqlite3* db, const char* what) {
    if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

double Seconds(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, "prepare");
    const auto start = std::chrono::steady_clock::now();
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
    const auto end = std::chrono::steady_clock::now();
    sqlite3_finalize(statement);
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string scan;
    if (!args.empty() && args.back().rfind("--scan=", 0) == 0) {
        scan = args.back().substr(7);
        args.pop_back();
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s EXTENSION ECHO [ROWS] [RUNS] [--scan=FUNCTION|none]\n",
                     argv[0]);
        return 2;
    }
    const std::size_t rows = args.size() > 2 ? std::strtoul(args[2].c_str(), nullptr, 10) : 200000;
    const int runs = args.size() > 3 ? std::atoi(args[3].c_str()) : 7;
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db, "open");
    sqlite3_enable_load_extension(db, 1);
    Check(sqlite3_load_extension(db, args[0].c_str(), nullptr, nullptr), db, "load");
    Check(sqlite3_load_extension(db, args[1].c_str(), nullptr, nullptr), db, "load echo");
    Check(sqlite3_exec(db, "CREATE TABLE t (name TEXT)", nullptr, nullptr, nullptr), db, "create");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?)", -1, &insert, nullptr), db, "insert");
    pelmudf::test_support::NameGenerator names(2026);
    pelmudf::Text utf8;
    for (std::size_t i = 0; i < rows; ++i) {
        pelmudf::Windows1252ToUtf8(names.Next(), utf8);
        sqlite3_bind_text(insert, 1, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");

    if (!scan.empty()) {
        if (scan != "none") {
            Seconds(db, pelmudf::bench::ScanThrough(scan));
        }
    } else {
        // SQLite's soundex() is there when the library was built with it, as Debian's is.
        sqlite3_stmt* probe = nullptr;
        const bool soundex =
            sqlite3_prepare_v2(db, "SELECT soundex('x')", -1, &probe, nullptr) == SQLITE_OK;
        sqlite3_finalize(probe);
        if (!soundex) {
            std::printf("this SQLite has no soundex(): no yardstick row\n");
        }
        pelmudf::bench::ScanAgainstFloorAndUpper(
            rows, runs, "echo", [db](const std::string& sql) { return Seconds(db, sql); },
            soundex ? "soundex" : "");
    }
    sqlite3_close(db);
    return 0;
}
