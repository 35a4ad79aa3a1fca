// Cost of pl_soundex inside PostgreSQL: a scan of a 200,000-row table that keys every row,
// against the same scan through the built-in upper(), in one run, without parallel workers;
// medians of interleaved runs. The cluster comes from scripts/bench-postgres.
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
    const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    gConn = PQconnectdb("dbname=postgres client_encoding=UTF8");
    if (PQstatus(gConn) != CONNECTION_OK) {
        std::fprintf(stderr, "connect: %s\n", PQerrorMessage(gConn));
        return 1;
    }
    Run("CREATE EXTENSION IF NOT EXISTS pelmudf");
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
    Run("SET max_parallel_workers_per_gather = 0");
    std::printf("no parallel workers\n");

    pelmudf::bench::ScanAgainstUpper(rows, runs, Seconds);
    PQfinish(gConn);
    return 0;
}
