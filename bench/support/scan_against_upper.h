// What the SQL-host benchmarks share: the scan that keys every row of a table, held against the
// same scan through a do-nothing function declared exactly like pl_soundex (the floor: what the
// host itself spends on one call of that kind, its argument in and a text out) and through the
// host's built-in upper(), timed interleaved, and the medians printed; with `yardstick`, also
// through the host's own soundex(), the English code of the whole text that a user could pick
// instead. Each program also runs a single scan on request, for callgrind to count its
// instructions (scripts/bench-* do).
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pelmudf::bench {

// The scan through `function`, which keys or copies every row and finds none.
inline std::string ScanThrough(const std::string& function) {
    return "SELECT count(*) FROM t WHERE " + function + "(name) = 'X000'";
}

// Runs the three scans once to warm up, then `runs` times each, interleaved; `seconds(sql)`
// runs one query and answers its wall time. Prints per-row medians and the ratios.
template <typename Seconds>
void ScanAgainstFloorAndUpper(std::size_t rows, int runs, const std::string& floor, Seconds seconds,
                              const std::string& yardstick = "") {
    struct Query {
        std::string label;
        std::string sql;
        std::vector<double> seconds;
    };
    std::vector<Query> queries = {
        {"pl_soundex(name)", ScanThrough("pl_soundex"), {}},
        {floor + "(name) (do-nothing)", ScanThrough(floor), {}},
        {"upper(name) (built-in)", ScanThrough("upper"), {}},
    };
    if (!yardstick.empty()) {
        queries.push_back({yardstick + "(name) (the host's)", ScanThrough(yardstick), {}});
    }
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
    const double key = median(queries[0].seconds);
    const double none = median(queries[1].seconds);
    const double upper = median(queries[2].seconds);
    std::printf("%zu rows, median of %d runs\n", rows, runs);
    for (const Query& q : queries) {
        const double m = median(q.seconds);
        std::printf("%-30s %8.1f ms %7.3f us/row %6.2fx floor %6.2fx upper\n", q.label.c_str(),
                    m * 1e3, m * 1e6 / static_cast<double>(rows), m / none, m / upper);
    }
    std::printf("time: pl_soundex / floor %.2f, pl_soundex / upper %.2f\n", key / none,
                key / upper);
    if (!yardstick.empty()) {
        std::printf("time: pl_soundex / %s %.2f\n", yardstick.c_str(),
                    key / median(queries[3].seconds));
    }
}

}  // namespace pelmudf::bench
