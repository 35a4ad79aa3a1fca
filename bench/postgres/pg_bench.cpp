// Cost of pl_soundex inside PostgreSQL: a scan of a 200,000-row table that keys every row,
// against the same scan through a do-nothing echo() declared the same way (bench/postgres/
// echo.cpp) and through the built-in upper(), in one run, without parallel workers; medians of
// interleaved runs. It also leaves a table t20k of the first 20,000 rows, which
// scripts/bench-postgres scans in a single-user server under callgrind. The cluster comes from
// scripts/bench-postgres.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "support/names.h"
#include "support/scan_against_upper.h"

namespace {

PGconn* gConn = nullptr;

void Run(const std::string& sql) {
    PGresult* result = PQexec(gConn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_COPY_IN) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), PQresultErrorMessage(result));
        std::exit(1);
    }
    PQclear(result);
}

double Seconds(const std::string& sql) {
    const auto start = std::chrono::steady_clock::now();
    Run(sql);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ECHO_MODULE [ROWS] [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string echo = argv[1];
    const std::size_t rows = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    gConn = PQconnectdb("dbname=postgres client_encoding=UTF8");
    if (PQstatus(gConn) != CONNECTION_OK) {
        std::fprintf(stderr, "connect: %s\n", PQerrorMessage(gConn));
        return 1;
    }
    Run("CREATE EXTENSION IF NOT EXISTS pelmudf");
    Run("CREATE EXTENSION IF NOT EXISTS fuzzystrmatch");  // soundex(), the yardstick
    Run("CREATE FUNCTION echo(text) RETURNS text AS '" + echo +
        "', 'echo' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE");
    Run("CREATE TABLE t (name text)");
    Run("COPY t FROM STDIN");
    pelmudf::test_support::NameGenerator names(2026);
    pelmudf::Text line;
    for (std::size_t i = 0; i < rows; ++i) {
        pelmudf::Windows1252ToUtf8(names.Next(), line);
        line += '\n';
        PQputCopyData(gConn, line.data(), static_cast<int>(line.size()));
    }
    PQputCopyEnd(gConn, nullptr);
    PQclear(PQgetResult(gConn));
    Run("VACUUM ANALYZE t");
    Run("CREATE TABLE t20k AS SELECT * FROM t LIMIT 20000");
    Run("VACUUM ANALYZE t20k");
    Run("SET max_parallel_workers_per_gather = 0");
    std::printf("no parallel workers\n");

    pelmudf::bench::ScanAgainstFloorAndUpper(rows, runs, "echo", Seconds, "soundex");
    PQfinish(gConn);
    return 0;
}
