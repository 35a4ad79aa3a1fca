// The functions as PostgreSQL runs them: the extension created in a real PostgreSQL cluster
// (started by run-postgres-tests) in UTF8, WIN1252 and LATIN1 databases, called per value, per
// row, under an expression index and in parallel plans; and a table partitioned over two more
// clusters, the shards, through postgres_fdw.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "functions/functions.h"
#include "support/cases.h"
#include "support/frozen_keys.h"
#include "support/sql_hosts.h"

namespace pelmudf::test_support {
namespace {

using Value = SqlText;

// One connection over the cluster's socket (or the one `more` names); texts cross in the
// client encoding given. The server's notices and warnings are kept in order.
class Pg {
  public:
    Pg(const std::string& database, const std::string& clientEncoding,
       const std::string& more = "") {
        const std::string info =
            "dbname=" + database + " client_encoding=" + clientEncoding + " " + more;
        conn_ = PQconnectdb(info.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string error = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw std::runtime_error("connect " + info + ": " + error);
        }
        PQsetNoticeReceiver(
            conn_,
            [](void* self, const PGresult* notice) {
                static_cast<Pg*>(self)->notices_.push_back(PQresultErrorMessage(notice));
            },
            this);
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

    // The server's error for sql run with one text parameter sent in binary form, its bytes
    // exactly as given; empty when it ran.
    std::string ErrorWithBinaryText(const std::string& sql, const std::string& bytes) {
        const Oid text = 25;  // TEXTOID
        const char* values[] = {bytes.data()};
        const int lengths[] = {static_cast<int>(bytes.size())};
        const int formats[] = {1};
        PGresult* result = PQexecParams(conn_, sql.c_str(), 1, &text, values, lengths, formats, 0);
        const std::string error =
            PQresultStatus(result) == PGRES_TUPLES_OK ? "" : PQresultErrorMessage(result);
        PQclear(result);
        return error;
    }
    std::string Plan(const std::string& sql, const std::string& options = "") {
        std::string plan;
        for (const Value& line : Column("EXPLAIN " + options + sql)) {
            plan += *line + "\n";
        }
        return plan;
    }
    // The server's message for a statement that must fail.
    std::string Refusal(const std::string& sql) {
        try {
            Execute(sql);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        ADD_FAILURE() << "accepted: " << sql;
        return "";
    }
    const std::vector<std::string>& Notices() const { return notices_; }

  private:
    PGconn* conn_ = nullptr;
    std::vector<std::string> notices_;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class InDatabase : public ::testing::TestWithParam<const char*> {};

// The shared table's texts are Windows-1252; they cross as UTF-8, and PostgreSQL converts to
// the database's encoding on the way in and back on the way out.
TEST_P(InDatabase, AnswersEveryCaseOfTheSharedTable) {
    Pg db(GetParam(), "UTF8");
    const bool latin1 = std::string(GetParam()) == "latin1";
    int run = 0;
    for (const ExportCase& c : LoadCases(PELMUDF_CASES_PATH)) {
        if (c.argument.find('\0') != std::string::npos) {
            continue;  // a text cannot hold one here (see RefusesANulInsideAText)
        }
        const std::string& argument = c.argument;
        bool undefined = false;  // the five bytes Windows-1252 leaves undefined
        bool high = false;       // 0x80 to 0x9F, which LATIN1 has no Windows-1252 letters at
        for (const unsigned char b : argument) {
            undefined = undefined || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
            high = high || (b >= 0x80 && b <= 0x9F);
        }
        if (c.function == "Pl_DelFile" || undefined || (high && latin1)) {
            continue;  // and no file deletion here
        }
        const std::string sql = "SELECT " + SqlName(c.function) + (c.noArgument ? "()" : "($1)");
        const Value expected = c.nullArgument ? Value() : Value(Utf8(c.expected));
        std::vector<Value> parameters;
        if (!c.noArgument) {
            parameters.push_back(c.nullArgument ? Value() : Value(Utf8(argument)));
        }
        EXPECT_EQ(db.One(sql, parameters), expected) << GetParam() << " " << Describe(c);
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

// A date or timestamp gives the code of its ISO text under every DateStyle, where ::text gives
// that style's text ('24/05/2007' under SQL, DMY cuts into '07/224/0'); a quoted literal still
// takes the text form. The years past 9999, before Christ and infinity follow the ISO text
// too, whatever it cuts into.
TEST(Postgres, DateCodesOfDatesAndTimestampsIgnoreTheDateStyle) {
    Pg db("utf8", "UTF8");
    const std::vector<std::string> values = {
        "date '2007-05-24'",    "timestamp '2007-05-24 13:45:00.25'",
        "date '0044-03-15 BC'", "timestamp '0044-03-15 12:00 BC'",
        "date '10000-01-02'",   "timestamp '294276-12-31 23:59:59'",
        "date 'infinity'",      "timestamp '-infinity'",
        "'2007-05-24'",         "'2007-05-24 13:45:00'::varchar",
    };
    db.Execute("SET DateStyle = 'ISO, MDY'");
    std::vector<std::pair<Value, Value>> iso;
    for (const std::string& v : values) {
        iso.emplace_back(db.One("SELECT pl_codedate((" + v + ")::text)"),
                         db.One("SELECT pl_codedate2((" + v + ")::text)"));
    }
    EXPECT_EQ(iso[0], std::make_pair(Value("24052007"), Value("240507")));
    EXPECT_EQ(iso[2], std::make_pair(Value("15030044"), Value("150344")));
    for (const char* style : {"ISO, DMY", "SQL, DMY", "SQL, MDY", "German", "Postgres, MDY",
                              "Postgres, DMY", "ISO, YMD"}) {
        db.Execute(std::string("SET DateStyle = '") + style + "'");
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(db.One("SELECT pl_codedate(" + values[i] + ")"), iso[i].first)
                << style << ": " << values[i];
            EXPECT_EQ(db.One("SELECT pl_codedate2(" + values[i] + ")"), iso[i].second)
                << style << ": " << values[i];
        }
    }
    // What the overloads mend: the text of a date in another style.
    db.Execute("SET DateStyle = 'SQL, DMY'");
    EXPECT_EQ(db.One("SELECT pl_codedate(date '2007-05-24'::text)"), Value("07/224/0"));
    EXPECT_EQ(db.One("SELECT pl_codedate(current_date) = pl_codedate(to_char(current_date, "
                     "'YYYY-MM-DD'))"),
              Value("t"));
    EXPECT_EQ(db.One("SELECT pl_codedate(NULL::date) IS NULL AND "
                     "pl_codedate2(NULL::timestamptz) IS NULL"),
              Value("t"));
}

// A timestamptz counts by its date where the session is: the same instant is the 24th in Sao
// Paulo and the 25th in Tokyo. So those two forms are STABLE, and an index refuses them; the
// date and timestamp forms are IMMUTABLE and index.
TEST(Postgres, TimestamptzDateCodesFollowTheSessionTimeZone) {
    Pg db("utf8", "UTF8");
    const std::string instant = "timestamptz '2007-05-24 23:30:00+00'";
    db.Execute("SET TimeZone = 'America/Sao_Paulo'");
    EXPECT_EQ(db.One("SELECT pl_codedate(" + instant + ") || ' ' || pl_codedate2(" + instant + ")"),
              Value("24052007 240507"));
    db.Execute("SET TimeZone = 'Asia/Tokyo'");
    EXPECT_EQ(db.One("SELECT pl_codedate(" + instant + ") || ' ' || pl_codedate2(" + instant + ")"),
              Value("25052007 250507"));
    EXPECT_EQ(db.One("SELECT pl_codedate(now()) = pl_codedate(now()::date)"), Value("t"));

    EXPECT_EQ(db.Column("SELECT proname || '(' || pg_get_function_identity_arguments(oid) || ') ' "
                        "|| provolatile::text || proparallel::text || proisstrict::text FROM "
                        "pg_proc WHERE proname LIKE 'pl\\_codedate%' ORDER BY 1"),
              (std::vector<Value>{"pl_codedate(date) istrue", "pl_codedate(text) istrue",
                                  "pl_codedate(timestamp with time zone) sstrue",
                                  "pl_codedate(timestamp without time zone) istrue",
                                  "pl_codedate2(date) istrue", "pl_codedate2(text) istrue",
                                  "pl_codedate2(timestamp with time zone) sstrue",
                                  "pl_codedate2(timestamp without time zone) istrue"}));
    db.Execute("DROP TABLE IF EXISTS visits");
    db.Execute("CREATE TABLE visits (day date, at timestamp, seen timestamptz)");
    db.Execute("CREATE INDEX visits_day ON visits (pl_codedate(day))");
    db.Execute("CREATE INDEX visits_at ON visits (pl_codedate2(at))");
    EXPECT_TRUE(Contains(db.Refusal("CREATE INDEX visits_seen ON visits (pl_codedate(seen))"),
                         "must be marked IMMUTABLE"));
    db.Execute(
        "CREATE INDEX visits_seen ON visits "
        "(pl_codedate(seen AT TIME ZONE 'America/Sao_Paulo'))");
}

// A text of distinct words, for the index limits: word i is a letter and three consonants,
// padded with vowels (which key to nothing) to `letters`, so that its key is nearly four
// characters a word.
std::string DistinctWords(int words, int letters) {
    return "(SELECT string_agg(chr(65 + i % 26) || 'A' || substr('BCDLMR', 1 + d1, 1) || 'E' || "
           "substr('BCDLMR', 1 + d2, 1) || 'I' || substr('BCDLMR', 1 + d3, 1) || repeat('O', " +
           std::to_string(letters - 7) +
           "), ' ' ORDER BY i) FROM (SELECT i, i / 26 % 6 AS d1, (i / 26 % 6 + 1 + i / 156 % 5) "
           "% 6 AS d2, ((i / 26 % 6 + 1 + i / 156 % 5) % 6 + 1 + i / 780 % 5) % 6 AS d3 FROM "
           "generate_series(0, " +
           std::to_string(words - 1) + ") AS i) AS words)";
}
// 29,999 characters in 810 words of 36 letters, whose key of about 3,100 characters is past
// what a btree entry holds; and 3,900 words whose key of over 8 kB is past even a page.
const std::string kLongName = "left(" + DistinctWords(900, 36) + ", 29999)";
const std::string kLongestKey = DistinctWords(3900, 7);

// The two index recipes of the guide: a btree refuses a row whose key is past 2,704 bytes, a
// hash index takes every row (it stores a four-byte hash) and serves equality, not prefixes.
TEST(Postgres, ABtreeRefusesAVeryLongKeyAndAHashIndexTakesIt) {
    Pg db("utf8", "UTF8");
    EXPECT_EQ(db.One("SELECT char_length(n) || ' ' || (char_length(pl_soundex(n)) > 2704)::text "
                     "FROM " +
                     kLongName + " AS t(n)"),
              Value("29999 true"));
    db.Execute("DROP TABLE IF EXISTS sorted, hashed");
    db.Execute("CREATE TABLE sorted (id integer, name text)");
    db.Execute("CREATE INDEX sorted_key ON sorted (pl_soundex(name))");
    db.Execute("CREATE TABLE hashed (id integer, name text)");
    db.Execute("CREATE INDEX hashed_key ON hashed USING hash (pl_soundex(name))");

    EXPECT_EQ(db.One("SELECT char_length(pl_soundex(" + kLongestKey + ")) > 8191"), Value("t"));

    std::string refusal = db.Refusal("INSERT INTO sorted VALUES (1, " + kLongName + ")");
    EXPECT_TRUE(Contains(refusal, "exceeds btree version 4 maximum 2704")) << refusal;
    refusal = db.Refusal("INSERT INTO sorted VALUES (6, " + kLongestKey + ")");
    EXPECT_TRUE(Contains(refusal, "maximum size is 8191")) << refusal;
    for (const std::string table : {"sorted", "hashed"}) {
        db.Execute("INSERT INTO " + table +
                   " VALUES (2, 'Jos\u00e9 da Silva'), (3, 'JOSE DA SYLVA'), (4, 'Maria')");
    }
    db.Execute("INSERT INTO hashed VALUES (1, " + kLongName + "), (5, repeat(" + kLongName +
               " || ' ', 4)), (6, " + kLongestKey + ")");

    db.Execute("SET enable_seqscan = off");
    const std::string equal =
        "SELECT id FROM hashed WHERE pl_soundex(name) = "
        "pl_soundex('JOSE DA SYLVA') ORDER BY id";
    EXPECT_TRUE(Contains(db.Plan(equal), "hashed_key")) << db.Plan(equal);
    EXPECT_EQ(db.Column(equal), (std::vector<Value>{"2", "3"}));
    const std::string longest =
        "SELECT id FROM hashed WHERE pl_soundex(name) = pl_soundex(" + kLongName + ") ORDER BY id";
    EXPECT_TRUE(Contains(db.Plan(longest), "hashed_key")) << db.Plan(longest);
    EXPECT_EQ(db.Column(longest), (std::vector<Value>{"1", "5"}));

    // A prefix search (here in a C-collation database) takes the btree only.
    const std::string prefix = " WHERE pl_soundex(name) LIKE 'J200%'";
    EXPECT_TRUE(Contains(db.Plan("SELECT id FROM sorted" + prefix), "sorted_key"));
    EXPECT_FALSE(Contains(db.Plan("SELECT id FROM hashed" + prefix), "hashed_key"));
}

// SQL_ASCII hands over bytes without an encoding: a UTF-8 name keys as its bytes read as
// Windows-1252, unlike in every other host, and CREATE EXTENSION says so; no other encoding
// warns.
TEST(Postgres, CreateExtensionWarnsInAnSqlAsciiDatabase) {
    {
        Pg admin("postgres", "UTF8");
        admin.Execute("DROP DATABASE IF EXISTS sql_ascii");
        admin.Execute(
            "CREATE DATABASE sql_ascii TEMPLATE template0 ENCODING 'SQL_ASCII' "
            "LOCALE 'C'");
    }
    Pg db("sql_ascii", "SQL_ASCII");
    db.Execute("CREATE EXTENSION pelmudf");
    ASSERT_EQ(db.Notices().size(), 1u);
    EXPECT_TRUE(Contains(db.Notices()[0],
                         "WARNING:  pelmudf: database \"sql_ascii\" has "
                         "encoding SQL_ASCII"))
        << db.Notices()[0];
    EXPECT_EQ(db.One("SELECT pl_soundex('Mu\u00f1oz')"), Value("M200"));
    {
        Pg admin("postgres", "UTF8");
        admin.Execute("DROP DATABASE IF EXISTS quiet");
        admin.Execute("CREATE DATABASE quiet TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C'");
    }
    Pg utf8("quiet", "UTF8");
    utf8.Execute("CREATE EXTENSION pelmudf");
    EXPECT_EQ(utf8.Notices(), std::vector<std::string>());
    EXPECT_EQ(utf8.One("SELECT pl_soundex('Mu\u00f1oz')"), Value("M520"));
}

// Where run-postgres-tests started the shards: their socket folders.
std::vector<std::string> ShardSockets() {
    const char* list = std::getenv("PELMUDF_PG_SHARDS");
    std::vector<std::string> sockets;
    std::istringstream in(list ? list : "");
    for (std::string socket; in >> socket;) {
        sockets.push_back(socket);
    }
    return sockets;
}

// The guide's recipe for a table partitioned over other servers: each shard holds its region's
// rows with the extension and an index, the coordinator a partitioned table of foreign tables.
// Once each foreign server lists the extension, postgres_fdw sends the phonetic search to the
// shards (Remote SQL) instead of fetching every row; a user reaches the shards with a password.
TEST(Postgres, AShardedTableSearchesOnTheShards) {
    const std::vector<std::string> shards = ShardSockets();
    ASSERT_EQ(shards.size(), 2u) << "run-postgres-tests sets PELMUDF_PG_SHARDS";
    std::random_device random;
    const std::string password = std::to_string(random()) + std::to_string(random());
    for (std::size_t i = 0; i < shards.size(); ++i) {
        const std::string region = std::to_string(i + 1);
        const std::string host = "host=" + shards[i];
        {
            Pg admin("postgres", "UTF8", host);
            admin.Execute("DROP DATABASE IF EXISTS customers");
            admin.Execute(
                "CREATE DATABASE customers TEMPLATE template0 ENCODING 'UTF8' "
                "LOCALE 'C'");
            admin.Execute("DROP ROLE IF EXISTS app");
            admin.Execute("CREATE ROLE app LOGIN PASSWORD '" + password + "'");
        }
        Pg shard("customers", "UTF8", host);
        shard.Execute("CREATE EXTENSION pelmudf");
        shard.Execute("CREATE TABLE customer (id integer, region integer, name text)");
        shard.Execute(
            "CREATE INDEX customer_sounds_like ON customer USING hash "
            "(pl_soundex(name))");
        shard.Execute("INSERT INTO customer SELECT " + region + "00 + i, " + region +
                      ", (ARRAY['Jos\u00e9 da Silva', 'JOSE DA SYLVA', 'Maria Souza', "
                      "'Jo\u00e3o Santos'])[i] FROM generate_series(1, 4) AS i");
        shard.Execute("GRANT SELECT ON customer TO app");
    }
    {
        Pg admin("postgres", "UTF8");
        admin.Execute("DROP DATABASE IF EXISTS coordinator");
        admin.Execute(
            "CREATE DATABASE coordinator TEMPLATE template0 ENCODING 'UTF8' "
            "LOCALE 'C'");
        admin.Execute("DROP ROLE IF EXISTS app");
        // The cluster asks every user for a password, as the shards do.
        admin.Execute("CREATE ROLE app LOGIN PASSWORD '" + password + "'");
    }
    {
        Pg admin("coordinator", "UTF8");
        admin.Execute("CREATE EXTENSION pelmudf");
        admin.Execute("CREATE EXTENSION postgres_fdw");
        admin.Execute(
            "CREATE TABLE customer (id integer, region integer, name text) "
            "PARTITION BY LIST (region)");
        for (std::size_t i = 0; i < shards.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            admin.Execute("CREATE SERVER shard" + n +
                          " FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host '" + shards[i] +
                          "', dbname 'customers', async_capable 'true')");
            admin.Execute("CREATE USER MAPPING FOR app SERVER shard" + n +
                          " OPTIONS (user 'app', password '" + password + "')");
            admin.Execute("CREATE FOREIGN TABLE customer_" + n + " PARTITION OF customer FOR " +
                          "VALUES IN (" + n + ") SERVER shard" + n +
                          " OPTIONS (table_name 'customer')");
        }
        admin.Execute("GRANT SELECT ON customer TO app");
    }
    Pg app("coordinator", "UTF8", "user=app password=" + password);
    const std::string search =
        "SELECT id FROM customer WHERE pl_soundex(name) = "
        "pl_soundex('JOSE DA SYLVA') ORDER BY id";
    const std::vector<Value> found{"101", "102", "201", "202"};
    // Without the option the shards send every row and the coordinator keys them.
    std::string plan = app.Plan(search, "VERBOSE ");
    EXPECT_TRUE(Contains(plan, "Filter: (pl_soundex(customer_1.name) = 'J200S410'::text)")) << plan;
    EXPECT_EQ(app.Column(search), found);

    {
        Pg admin("coordinator", "UTF8");
        for (std::size_t i = 0; i < shards.size(); ++i) {
            admin.Execute("ALTER SERVER shard" + std::to_string(i + 1) +
                          " OPTIONS (ADD extensions 'pelmudf')");
        }
    }
    plan = app.Plan(search, "VERBOSE ");
    for (const std::string n : {"1", "2"}) {
        EXPECT_TRUE(Contains(plan, "Foreign Scan on public.customer_" + n)) << plan;
    }
    const std::string remote =
        "Remote SQL: SELECT id FROM public.customer WHERE "
        "((public.pl_soundex(name) = 'J200S410'::text))";
    std::size_t remotes = 0;
    for (std::size_t at = plan.find(remote); at != std::string::npos;
         at = plan.find(remote, at + 1)) {
        ++remotes;
    }
    EXPECT_EQ(remotes, 2u) << plan;
    EXPECT_FALSE(Contains(plan, "Filter:")) << plan;
    EXPECT_EQ(app.Column(search), found);
}

// What CREATE EXTENSION declares, asked of PostgreSQL: the table's PostgreSQL functions with
// their result types, and no other function belongs to the extension.
TEST(Postgres, TheExtensionDeclaresTheFunctionsOfTheTable) {
    Pg db("utf8", "UTF8");
    std::vector<Value> expected;
    for (const FunctionInfo& f : kFunctions) {
        if ((f.hosts & kPostgres) != 0) {
            const std::string name = SqlName(std::string(f.sqlName));
            const std::string result = f.result == ResultKind::kTruth ? "integer" : "text";
            expected.emplace_back(name + (TakesArgument(f) ? "(text) " : "() ") + result);
            if (f.takesDates) {
                for (const char* type :
                     {"date", "timestamp with time zone", "timestamp without time zone"}) {
                    expected.emplace_back(name + "(" + type + ") " + result);
                }
            }
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(db.Column("SELECT p.oid::regprocedure::text || ' ' || p.prorettype::regtype::text "
                        "FROM pg_proc p JOIN pg_depend d ON d.classid = 'pg_proc'::regclass "
                        "AND d.objid = p.oid AND d.deptype = 'e' JOIN pg_extension e "
                        "ON e.oid = d.refobjid WHERE e.extname = 'pelmudf' ORDER BY 1"),
              expected);
}

// What the extension declares in a database, with every property a script sets: signature,
// result, entry point, volatility, strictness and parallel safety.
std::vector<Value> ExtensionFunctions(Pg& db) {
    return db.Column(
        "SELECT p.oid::regprocedure::text || ' ' || p.prorettype::regtype::text || ' ' || "
        "p.prosrc || ' ' || p.provolatile::text || p.proisstrict::text || p.proparallel::text "
        "FROM pg_proc p JOIN pg_depend d ON d.classid = 'pg_proc'::regclass "
        "AND d.objid = p.oid AND d.deptype = 'e' JOIN pg_extension e ON e.oid = d.refobjid "
        "WHERE e.extname = 'pelmudf' ORDER BY 1");
}

// ALTER EXTENSION pelmudf UPDATE from every earlier version PostgreSQL knows of (a shipped
// install script, or a step of the update scripts) gives what CREATE EXTENSION gives now,
// and keeps what depends on the functions: an index computed by the key survives, still used.
TEST(Postgres, EveryEarlierVersionUpdatesToTheCurrentOne) {
    Pg admin("postgres", "UTF8");
    const Value current =
        admin.One("SELECT default_version FROM pg_available_extensions WHERE name = 'pelmudf'");
    ASSERT_EQ(current, Value(PELMUDF_VERSION));
    std::vector<Value> fresh;
    {
        Pg db("utf8", "UTF8");
        fresh = ExtensionFunctions(db);
    }
    for (const Value& version : admin.Column("SELECT version FROM pg_available_extension_versions "
                                             "WHERE name = 'pelmudf' AND version <> $1 ORDER BY 1",
                                             {current})) {
        SCOPED_TRACE(*version);
        admin.Execute("DROP DATABASE IF EXISTS updated");
        admin.Execute("CREATE DATABASE updated TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C'");
        {
            Pg db("updated", "UTF8");
            db.Execute("CREATE EXTENSION pelmudf VERSION '" + *version + "'");
            db.Execute("CREATE TABLE customer (name text)");
            db.Execute("INSERT INTO customer SELECT 'SILVA ' || n FROM generate_series(1, 2000) n");
            db.Execute("INSERT INTO customer VALUES ('JOSE DA SILVA')");
            db.Execute("CREATE INDEX customer_key ON customer (pl_soundex(name))");
            db.Execute("ANALYZE customer");
            db.Execute("ALTER EXTENSION pelmudf UPDATE");
            EXPECT_EQ(db.One("SELECT extversion FROM pg_extension WHERE extname = 'pelmudf'"),
                      current);
            EXPECT_EQ(ExtensionFunctions(db), fresh);
            const std::string search =
                "SELECT name FROM customer WHERE pl_soundex(name) = pl_soundex('JOZE DA SYLVA')";
            db.Execute("SET enable_seqscan = off");
            std::string plan;
            for (const Value& line : db.Column("EXPLAIN " + search)) {
                plan += *line + "\n";
            }
            EXPECT_TRUE(Contains(plan, "customer_key")) << plan;
            EXPECT_EQ(db.Column(search), std::vector<Value>{Value("JOSE DA SILVA")});
        }
        admin.Execute("DROP DATABASE updated");
    }
}

// A NUL inside a value cannot reach the functions here: PostgreSQL refuses it in any text,
// even sent as raw bytes, before a function runs. The other hosts carry it, and the module's
// own cut at the NUL is tested there.
TEST(Postgres, RefusesANulInsideAText) {
    Pg db("utf8", "UTF8");
    EXPECT_EQ(db.ErrorWithBinaryText("SELECT pl_soundex($1)", "JOSE SILVA"), "");
    const std::string error =
        db.ErrorWithBinaryText("SELECT pl_soundex($1)", std::string("JOSE\0 SILVA", 11));
    EXPECT_NE(error.find("0x00"), std::string::npos) << error;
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
