// Cost of pl_soundex inside MariaDB: a scan of a 200,000-row table that keys every row, against
// the same scan through a do-nothing echo() declared the same way (bench/mariadb/echo_udf.cpp)
// and through the built-in UPPER(), in one run; medians of interleaved runs. Once in a utf8mb4
// table, whose values the key reads as UTF-8, and once in a latin1 table. The server, with both
// modules declared, comes from scripts/bench-mariadb.
#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "encoding/encoding.h"
#include "support/names.h"
#include "support/scan_against_upper.h"

namespace {

MYSQL* gConn = nullptr;

void Run(const std::string& sql) {
    if (mysql_real_query(gConn, sql.data(), sql.size()) != 0) {
        std::fprintf(stderr, "%s: %s\n", sql.substr(0, 200).c_str(), mysql_error(gConn));
        std::exit(1);
    }
    if (MYSQL_RES* result = mysql_store_result(gConn)) {
        mysql_free_result(result);
    }
}

double Seconds(const std::string& sql) {
    const auto start = std::chrono::steady_clock::now();
    Run(sql);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The names as hexadecimal literals of the table's character set, a thousand rows a statement.
void Load(const char* charset, std::size_t rows) {
    Run(std::string("CREATE DATABASE bench_") + charset + " CHARACTER SET " + charset);
    Run(std::string("USE bench_") + charset);
    Run("CREATE TABLE t (name VARCHAR(200)) ENGINE=InnoDB");
    pelmudf::test_support::NameGenerator names(2026);
    const bool utf8 = std::string(charset) != "latin1";
    std::string insert;
    pelmudf::Text text;
    for (std::size_t i = 0; i < rows; ++i) {
        insert += insert.empty() ? "INSERT INTO t VALUES " : ", ";
        const std::string name = names.Next();
        if (utf8) {
            pelmudf::Windows1252ToUtf8(name, text);
        } else {
            text = name;
        }
        insert += std::string("(_") + charset + " X'";
        for (const unsigned char b : text) {
            insert += "0123456789ABCDEF"[b >> 4];
            insert += "0123456789ABCDEF"[b & 15];
        }
        insert += "')";
        if ((i + 1) % 1000 == 0 || i + 1 == rows) {
            Run(insert);
            insert.clear();
        }
    }
    Run("ANALYZE TABLE t");
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const char* socket = std::getenv("PELMUDF_MARIADB_SOCKET");
    gConn = mysql_init(nullptr);
    mysql_options(gConn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (const char* options = std::getenv("PELMUDF_MARIADB_OPTIONS")) {
        mysql_options(gConn, MYSQL_READ_DEFAULT_FILE, options);  // root's password
    }
    if (socket == nullptr ||
        mysql_real_connect(gConn, nullptr, "root", nullptr, nullptr, 0, socket, 0) == nullptr) {
        std::fprintf(stderr, "connect: %s\n", socket ? mysql_error(gConn) : "no socket given");
        return 1;
    }
    std::printf("MariaDB %s\n", mysql_get_server_info(gConn));
    for (const char* charset : {"utf8mb4", "latin1"}) {
        Load(charset, rows);
        std::printf("\n%s table\n", charset);
        pelmudf::bench::ScanAgainstFloorAndUpper(rows, runs, "echo", Seconds, "soundex");
    }
    mysql_close(gConn);
    return 0;
}
