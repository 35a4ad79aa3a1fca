// What the SQL-host benchmarks share: the scan that keys every row of a table, held against the
// same scan through the host's built-in upper(), timed interleaved, and the medians printed.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pelmudf::bench {

// Runs both scans once to warm up, then `runs` times each, interleaved; `seconds(sql)` runs one
// query and answers its wall time. Prints per-row medians and the ratio against the target.
template <typename Seconds>
void ScanAgainstUpper(std::size_t rows, int runs, Seconds seconds) {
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
        seconds(q.sql);
    }
    for (int run = 0; run < runs; ++run) {
        for (Query& q : queries) {
            q.seconds.push_back(seconds(q.sql));
        }
    }
    const auto median = [](std::vector<double> v) {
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
}

}  // namespace pelmudf::bench
