// Cost of PL_SOUNDEX inside Firebird, per row of a 200,000-row table, through the legacy UDF and
// through the UDR, each held against the host's own cost of one call of its kind (ECHO and
// ECHO_UDR, do-nothing functions declared exactly like them) and, for scale, against the
// built-in UPPER. Each query is a scan that keys every row, as a search without an index does.
// Medians of several interleaved runs. With `udr` after RUNS only the UDR rows run: Firebird 6
// takes no legacy functions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "firebird/fb_client.h"
#include "support/names.h"

using pelmudf::test_support::Firebird;
using pelmudf::test_support::NameGenerator;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE [ROWS] [RUNS] [udr]\n", argv[0]);
        return 2;
    }
    const std::size_t rows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    const bool withLegacy = !(argc > 4 && std::string(argv[4]) == "udr");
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
        std::string label;
        std::string sql;
        std::vector<double> seconds;
    };
    const auto scan = [](const char* function) {
        return std::string("SELECT COUNT(*) FROM T WHERE ") + function + "(NAME) = 'X000'";
    };
    std::vector<Query> queries;
    if (withLegacy) {
        queries.push_back({"PL_SOUNDEX, legacy UDF", scan("PL_SOUNDEX"), {}});
        queries.push_back({"ECHO, do-nothing legacy UDF", scan("ECHO"), {}});
    }
    const std::size_t first = queries.size();
    queries.push_back({"PL_SOUNDEX, UDR", scan("PL_SOUNDEX_UDR"), {}});
    queries.push_back({"ECHO_UDR, do-nothing UDR", scan("ECHO_UDR"), {}});
    queries.push_back({"PL_SOUNDEX, UDR in UTF8", scan("PL_SOUNDEX_UDR_UTF8"), {}});
    queries.push_back({"ECHO_UDR_UTF8, do-nothing", scan("ECHO_UDR_UTF8"), {}});
    queries.push_back({"UPPER (built-in, for scale)", scan("UPPER"), {}});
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
    const double udr = median(queries[first].seconds);
    const double echoUdr = median(queries[first + 1].seconds);
    const double udrUtf8 = median(queries[first + 2].seconds);
    const double echoUdrUtf8 = median(queries[first + 3].seconds);
    const double upper = median(queries[first + 4].seconds);
    // Each row is held against the do-nothing function of its own kind, and against the legacy
    // PL_SOUNDEX where there is one (else the UDR's own).
    const double legacy = withLegacy ? median(queries[0].seconds) : udr;
    std::printf("%-30s %10s %10s %9s %9s\n", "query", "total", "per row",
                withLegacy ? "/ legacy" : "/ UDR", "/ floor");
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const double m = median(queries[i].seconds);
        const double floor = i < first       ? median(queries[1].seconds)
                             : i < first + 2 ? echoUdr
                                             : echoUdrUtf8;
        std::printf("%-30s %7.1f ms %7.3f us %8.2fx %8.2fx\n", queries[i].label.c_str(), m * 1e3,
                    m * 1e6 / static_cast<double>(rows), m / legacy, m / floor);
    }
    if (withLegacy) {
        std::printf("UDR / legacy PL_SOUNDEX: %.2f, in UTF8 %.2f (target at most 0.35)\n",
                    udr / legacy, udrUtf8 / legacy);
    }
    std::printf("UDR / do-nothing UDR:    %.2f, in UTF8 %.2f (target at most 1.2)\n", udr / echoUdr,
                udrUtf8 / echoUdrUtf8);
    std::printf("UDR / UPPER:             %.2f, in UTF8 %.2f\n", udr / upper, udrUtf8 / upper);
    return 0;
}
