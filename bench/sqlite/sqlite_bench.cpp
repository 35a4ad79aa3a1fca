// Cost of pl_soundex inside SQLite: a scan of a 200,000-row table that keys every row, against
// the same scan through the built-in upper(), in one run; medians of interleaved runs.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "support/names.h"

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
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s EXTENSION [ROWS] [RUNS]\n", argv[0]);
        return 2;
    }
    const std::size_t rows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db, "open");
    sqlite3_enable_load_extension(db, 1);
    Check(sqlite3_load_extension(db, argv[1], nullptr, nullptr), db, "load");
    Check(sqlite3_exec(db, "CREATE TABLE t (name TEXT)", nullptr, nullptr, nullptr), db, "create");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?)", -1, &insert, nullptr), db, "insert");
    pelmudf::testing::NameGenerator names(2026);
    pelmudf::Text utf8;
    for (std::size_t i = 0; i < rows; ++i) {
        pelmudf::Windows1252ToUtf8(names.Next(), utf8);
        sqlite3_bind_text(insert, 1, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");

    struct Query {
        const char* label;
        std::string sql;
        std::vector<double> seconds;
    };
    Query queries[] = {
        {"pl_soundex(name)", "SELECT count(*) FROM t WHERE pl_soundex(name) = 'X000'", {}},
        {"upper(name) (built-in)", "SELECT count(*) FROM t WHERE upper(name) = 'X000'", {}},
    };
    for (Query& q : queries) {
        Seconds(db, q.sql);
    }
    for (int run = 0; run < runs; ++run) {
        for (Query& q : queries) {
            q.seconds.push_back(Seconds(db, q.sql));
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double upper = median(queries[1].seconds);
    std::printf("%zu rows, median of %d runs\n", rows, runs);
    for (const Query& q : queries) {
        const double m = median(q.seconds);
        std::printf("%-24s %8.1f ms %7.3f us/row %6.2fx upper\n", q.label, m * 1e3,
                    m * 1e6 / static_cast<double>(rows), m / upper);
    }
    std::printf("pl_soundex / upper: %.2f (target at most 2.0)\n",
                median(queries[0].seconds) / upper);
    sqlite3_close(db);
    return 0;
}
