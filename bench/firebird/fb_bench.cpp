// Cost of PL_SOUNDEX inside Firebird, per row of a 200,000-row table, held against the host's
// own cost of one external call (ECHO, a do-nothing UDF declared exactly like PL_SOUNDEX) and,
// for scale, against the built-in UPPER. Medians of several interleaved runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "firebird/fb_client.h"
#include "support/names.h"

using pelmudf::testing::Firebird;
using pelmudf::testing::NameGenerator;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE [ROWS] [RUNS]\n", argv[0]);
        return 2;
    }
    const std::size_t rows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    Firebird db(argv[1]);
    db.Execute("CREATE TABLE T (NAME VARCHAR(100))");
    db.Commit();
    {
        Firebird::Statement insert(db, "INSERT INTO T VALUES (?)");
        NameGenerator names(2026);
        for (std::size_t i = 0; i < rows; ++i) {
            insert.Run({names.Next()});
        }
    }
    db.Commit();

    struct Query {
        const char* label;
        std::string sql;
        std::vector<double> seconds;
    };
    Query queries[] = {
        {"PL_SOUNDEX", "SELECT COUNT(PL_SOUNDEX(NAME)) FROM T", {}},
        {"ECHO (floor: one external call)", "SELECT COUNT(ECHO(NAME)) FROM T", {}},
        {"UPPER (built-in, for scale)", "SELECT COUNT(UPPER(NAME)) FROM T", {}},
    };
    for (Query& q : queries) {
        db.Value(q.sql);  // warm the page cache and load the modules
    }
    for (int run = 0; run < runs; ++run) {
        for (Query& q : queries) {
            const auto start = std::chrono::steady_clock::now();
            db.Value(q.sql);
            q.seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%zu rows, median of %d runs\n", rows, runs);
    const double floor = median(queries[1].seconds);
    for (const Query& q : queries) {
        const double m = median(q.seconds);
        std::printf("%-34s %8.3f ms  %7.3f us/row  %5.2fx ECHO\n", q.label, m * 1e3,
                    m * 1e6 / static_cast<double>(rows), m / floor);
    }
    return 0;
}
