// What indexing the phonetic key costs inside Firebird, per way of keeping it: inserts into a
// table of names and searches by the key, with the key in a column kept by a trigger (the
// recipe the Firebird guide gives), with an index computed by the function, and with no key at
// all. Each way in a database of its own, declared by scripts/bench-firebird; the one with the
// UDR-computed index runs with GCPolicy = cooperative, the only setting under which such an
// index does not kill the engine. Medians of several interleaved runs, the table made anew for
// each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "firebird/fb_client.h"
#include "support/names.h"

using pelmudf::test_support::Firebird;
using pelmudf::test_support::NameGenerator;
using Clock = std::chrono::steady_clock;

namespace {

struct Way {
    const char* label;
    const char* file;                 // the database, in DIR
    std::vector<std::string> schema;  // after RECREATE TABLE T (ID INTEGER, NAME VARCHAR(100))
    std::string search;               // one parameter, the name searched for
    int searches;                     // per run
    std::vector<double> insertSeconds, searchSeconds;
    double megabytes = 0;
};

const std::string kTrigger =
    "CREATE TRIGGER T_NAME_KEY FOR T ACTIVE BEFORE INSERT OR UPDATE POSITION 32767 AS "
    "BEGIN NEW.NAME_KEY = PL_SOUNDEX(NEW.NAME); END";

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [ROWS] [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int rows = argc > 2 ? std::atoi(argv[2]) : 200000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const std::string byKey = "SELECT COUNT(*) FROM T WHERE NAME_KEY = PL_SOUNDEX(?)";
    const std::string byExpression =
        "SELECT COUNT(*) FROM T WHERE PL_SOUNDEX(NAME) = PL_SOUNDEX(?)";
    const std::vector<std::string> keyColumn = {
        "ALTER TABLE T ADD NAME_KEY VARCHAR(101) CHARACTER SET ASCII", kTrigger,
        "CREATE INDEX T_NAME_KEY ON T (NAME_KEY)"};
    const std::vector<std::string> computed = {
        "CREATE INDEX T_SOUNDS_LIKE ON T COMPUTED BY (PL_SOUNDEX(NAME))"};
    Way ways[] = {
        {"no key, no index (scan)", "none.fdb", {}, byExpression, 3, {}, {}},
        {"UDR, key column kept by a trigger", "udr_trigger.fdb", keyColumn, byKey, 2000, {}, {}},
        {"UDR, computed index (cooperative GC)",
         "udr_computed.fdb",
         computed,
         byExpression,
         2000,
         {},
         {}},
        {"legacy, key column kept by a trigger",
         "legacy_trigger.fdb",
         keyColumn,
         byKey,
         2000,
         {},
         {}},
        {"legacy, computed index", "legacy_computed.fdb", computed, byExpression, 2000, {}, {}},
    };

    for (int run = 0; run < runs; ++run) {
        for (Way& way : ways) {
            // A way whose database was not made (Firebird 6 takes no legacy functions) is left out.
            if (!std::filesystem::exists(dir + "/" + way.file)) {
                continue;
            }
            Firebird db(dir + "/" + way.file);
            db.Execute("RECREATE TABLE T (ID INTEGER, NAME VARCHAR(100))");
            db.Commit();
            for (const std::string& statement : way.schema) {
                db.Execute(statement);
            }
            db.Commit();
            NameGenerator names(2026);
            std::vector<std::string> table;
            table.reserve(static_cast<std::size_t>(rows));
            for (int i = 0; i < rows; ++i) {
                table.push_back(names.Next());
            }
            const auto began = Clock::now();
            {
                Firebird::Statement insert(db, "INSERT INTO T (ID, NAME) VALUES (?, ?)");
                for (int i = 0; i < rows; ++i) {
                    insert.Run({std::to_string(i), table[static_cast<std::size_t>(i)]});
                }
            }
            db.Commit();
            way.insertSeconds.push_back(Seconds(began));
            if (run == 0) {
                way.megabytes =
                    std::stod(*db.Value("SELECT MON$PAGES * MON$PAGE_SIZE FROM MON$DATABASE")) /
                    1e6;
            }
            Firebird::Statement search(db, way.search);
            const auto searching = Clock::now();
            for (int i = 0; i < way.searches; ++i) {
                search.Run({table[static_cast<std::size_t>(i * 37 % rows)]});
            }
            way.searchSeconds.push_back(Seconds(searching) / way.searches);
            db.Commit();
            if (run == 0 && !way.schema.empty() &&
                db.Plan(way.search).find("INDEX") == std::string::npos) {
                std::fprintf(stderr, "%s: the search does not use the index: %s\n", way.label,
                             db.Plan(way.search).c_str());
                return 1;
            }
        }
    }

    const double bare = Median(ways[0].insertSeconds);
    std::printf("%d rows inserted in one transaction, searches by one name; medians of %d runs\n",
                rows, runs);
    std::printf("%-40s %10s %9s %12s %12s\n", "way", "inserts", "/ no key", "per search",
                "file (1st run)");
    for (const Way& way : ways) {
        if (way.insertSeconds.empty()) {
            continue;
        }
        const double inserts = Median(way.insertSeconds);
        std::printf("%-40s %8.2f s %8.2fx %9.1f us %9.1f MB\n", way.label, inserts, inserts / bare,
                    Median(way.searchSeconds) * 1e6, way.megabytes);
    }
    return 0;
}
