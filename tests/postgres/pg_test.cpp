// The functions as PostgreSQL runs them: the extension created in a real PostgreSQL 15 cluster
// (started by run-postgres-tests) in UTF8, WIN1252 and LATIN1 databases, called per value, per
// row, under an expression index and in parallel plans.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/frozen_keys.h"
#include "support/sql_hosts.h"

namespace pelmudf::test_support {
namespace {

using Value = SqlText;

// One connection over the cluster's socket; texts cross in the client encoding given.
class Pg {
  public:
    Pg(const std::string& database, const std::string& clientEncoding) {
        const std::string info = "dbname=" + database + " client_encoding=" + clientEncoding;
        conn_ = PQconnectdb(info.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            throw std::runtime_error("connect " + database + ": " + PQerrorMessage(conn_));
        }
    }
    ~Pg() { PQfinish(conn_); }
    Pg(const Pg&) = delete;
    Pg& operator=(const Pg&) = delete;

    // The first column of every row, parameters as text or NULL; throws the server's error.
    std::vector<Value> Column(const std::string& sql, const std::vector<Value>& parameters = {}) {
        std::vector<const char*> values;
        for (const Value& p : parameters) {
            values.push_back(p ? p->c_str() : nullptr);
        }
        PGresult* result = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const std::string error = PQresultErrorMessage(result);
            PQclear(result);
            throw std::runtime_error(sql + ": " + error);
        }
        std::vector<Value> rows;
        for (int row = 0; row < PQntuples(result); ++row) {
            rows.push_back(PQgetisnull(result, row, 0) ? Value()
                                                       : Value(PQgetvalue(result, row, 0)));
        }
        PQclear(result);
        return rows;
    }
    Value One(const std::string& sql, const std::vector<Value>& parameters = {}) {
        return OnlyRow(Column(sql, parameters), sql);
    }
    void Execute(const std::string& sql) { Column(sql); }
    std::string Plan(const std::string& sql) {
        std::string plan;
        for (const Value& line : Column("EXPLAIN " + sql)) {
            plan += *line + "\n";
        }
        return plan;
    }

  private:
    PGconn* conn_ = nullptr;
};

class InDatabase : public ::testing::TestWithParam<const char*> {};

// The shared table's texts are Windows-1252; they cross as UTF-8, and PostgreSQL converts to
// the database's encoding on the way in and back on the way out.
TEST_P(InDatabase, AnswersEveryCaseOfTheSharedTable) {
    Pg db(GetParam(), "UTF8");
    const bool latin1 = std::string(GetParam()) == "latin1";
    int run = 0;
    for (const ExportCase& c : LoadCases(PELMUDF_CASES_PATH)) {
        const std::string argument = c.argument.substr(0, c.argument.find('\0'));
        bool undefined = false;  // the five bytes Windows-1252 leaves undefined
        bool high = false;       // 0x80 to 0x9F, which LATIN1 has no Windows-1252 letters at
        for (const unsigned char b : argument) {
            undefined = undefined || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
            high = high || (b >= 0x80 && b <= 0x9F);
        }
        if (c.function == "Pl_DelFile" || undefined || (high && latin1)) {
            continue;  // and no file deletion here
        }
        const std::string sql = "SELECT " + SqlName(c.function) + "($1)";
        const Value expected = c.nullArgument ? Value() : Value(Utf8(c.expected));
        EXPECT_EQ(db.One(sql, {c.nullArgument ? Value() : Value(Utf8(argument))}), expected)
            << GetParam() << " " << Describe(c);
        ++run;
    }
    EXPECT_GT(run, 60);
}

// Keys users have stored, crossing as UTF-8 into each database's encoding. LATIN1 has no
// character for Windows-1252's 0x80 to 0x9F; such texts are keyed in the other two.
TEST_P(InDatabase, GivesEveryFrozenKey) {
    Pg db(GetParam(), "UTF8");
    const bool latin1 = std::string(GetParam()) == "latin1";
    int run = 0;
    for (const FrozenKey& k : LoadFrozenKeys(PELMUDF_FROZEN_KEYS_PATH)) {
        if (latin1 && std::any_of(k.text.begin(), k.text.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80 &&
                       static_cast<unsigned char>(c) <= 0x9F;
            })) {
            continue;
        }
        ASSERT_EQ(db.One("SELECT pl_soundex($1)", {Utf8(k.text)}), Value(Utf8(k.key)))
            << GetParam() << " " << Describe(k);
        ++run;
    }
    EXPECT_GT(run, 10000);
}

TEST_P(InDatabase, StoredAccentedNamesKeyTheSameInEveryEncoding) {
    Pg db(GetParam(), "UTF8");
    db.Execute("DROP TABLE IF EXISTS people");
    db.Execute("CREATE TABLE people (id integer, name text)");
    db.Execute(
        "INSERT INTO people VALUES (1, 'Jos\u00e9 da Silva'), (2, 'JO\u00c3O CONCEI\u00c7\u00c3O'),"
        " (3, 'Ant\u00f4nio'), (4, NULL)");
    EXPECT_EQ(db.Column("SELECT pl_soundex(name) FROM people ORDER BY id"),
              (std::vector<Value>{"J200S410", "J000C520", "A535", std::nullopt}));
    EXPECT_EQ(db.One("SELECT pl_codedate('\u00e9\u00e9\u00e9\u00e9-\u00e7\u00e7-\u00f1\u00f1')"),
              Value("\u00f1\u00f1\u00e7\u00e7\u00e9\u00e9\u00e9\u00e9"));
}

INSTANTIATE_TEST_SUITE_P(Encodings, InDatabase, ::testing::Values("utf8", "win1252", "latin1"));

// In a UTF8 database a name with letters Windows-1252 lacks keys as its base letters, so an
// expression index takes every row, and the index serves the search.
TEST(Postgres, NamesWindows1252LacksUnderAnExpressionIndex) {
    Pg db("utf8", "UTF8");
    db.Execute("DROP TABLE IF EXISTS foreigners");
    db.Execute("CREATE TABLE foreigners (id integer, name text)");
    db.Execute("CREATE INDEX foreigners_key ON foreigners (pl_soundex(name))");
    db.Execute(
        "INSERT INTO foreigners VALUES (1, 'Ma\u0142gorzata Wa\u0142\u0119sa'), "
        "(2, 'Malgorzata Walesa'), (3, '\u6771\u4eac Silva'), (4, '\u0218tefan \u0150rs')");
    EXPECT_EQ(db.Column("SELECT pl_soundex(name) FROM foreigners ORDER BY id"),
              (std::vector<Value>{"M426W420", "M426W420", "S410", "S315O620"}));
    db.Execute("SET enable_seqscan = off");
    const std::string search = "SELECT id FROM foreigners WHERE pl_soundex(name) = 'M426W420'";
    EXPECT_NE(db.Plan(search).find("foreigners_key"), std::string::npos) << db.Plan(search);
    EXPECT_EQ(db.Column(search + " ORDER BY id"), (std::vector<Value>{"1", "2"}));
}

// Parallel workers run the functions too (PARALLEL SAFE): the same count as one process.
TEST(Postgres, AParallelScanCountsAsASerialOne) {
    Pg db("utf8", "UTF8");
    db.Execute("DROP TABLE IF EXISTS many");
    db.Execute(
        "CREATE TABLE many AS SELECT (ARRAY['Jos\u00e9', 'Maria', 'Jo\u00e3o', 'Ana'])[1 + i % 4]"
        " || ' da ' || (ARRAY['Silva', 'Sylva', 'Santos', 'Concei\u00e7\u00e3o'])[1 + i % 7 % 4]"
        " || ' ' || i AS name FROM generate_series(1, 200000) AS i");
    db.Execute("ANALYZE many");
    const std::string count =
        "SELECT count(*) || ' ' || sum(length(pl_soundex(name))) || ' ' || "
        "sum(validacartao(name) + validacelesc(name) + length(pl_codedate(name))) FROM many "
        "WHERE pl_soundex(name) LIKE 'J200S41%'";
    db.Execute("SET max_parallel_workers_per_gather = 0");
    const Value serial = db.One(count);
    db.Execute("SET max_parallel_workers_per_gather = 4");
    db.Execute("SET parallel_setup_cost = 0");
    db.Execute("SET parallel_tuple_cost = 0");
    db.Execute("SET min_parallel_table_scan_size = 0");
    EXPECT_NE(db.Plan(count).find("Parallel Seq Scan"), std::string::npos) << db.Plan(count);
    EXPECT_EQ(db.One(count), serial);
    EXPECT_NE(serial, Value("0 0 0"));
}

TEST(Postgres, TheExtensionDropsAndComesBack) {
    Pg db("win1252", "UTF8");
    db.Execute("DROP TABLE IF EXISTS keyed");
    db.Execute("CREATE TABLE keyed (name text)");
    db.Execute("CREATE INDEX keyed_key ON keyed (pl_soundex(name))");
    // The index depends on the extension's function: a plain DROP refuses.
    EXPECT_THROW(db.Execute("DROP EXTENSION pelmudf"), std::runtime_error);
    db.Execute("DROP EXTENSION pelmudf CASCADE");
    EXPECT_THROW(db.Execute("SELECT pl_soundex('x')"), std::runtime_error);
    db.Execute("CREATE EXTENSION pelmudf");
    EXPECT_EQ(db.One("SELECT pl_soundex('Jos\u00e9 da Silva')"), Value("J200S410"));
    EXPECT_EQ(
        db.One("SELECT provolatile::text || proparallel::text || proisstrict::text FROM pg_proc "
               "WHERE proname = 'pl_soundex'"),
        Value("istrue"));
}

}  // namespace
}  // namespace pelmudf::test_support
