// The functions as MariaDB runs them: the module declared by its own script in a private server
// (started by run-mariadb-tests), called on the values of utf8mb4 and latin1 tables, under a
// key column a trigger keeps, from many connections at once, and declared or called wrongly,
// after which the server must still answer.
#include <gtest/gtest.h>
#include <mysql.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "functions/functions.h"
#include "model/literal_key.h"
#include "support/cases.h"
#include "support/frozen_keys.h"
#include "support/key_threads.h"
#include "support/names.h"
#include "support/sql_hosts.h"

namespace pelmudf::test_support {
namespace {

using Value = SqlText;
using Row = std::vector<Value>;

// One connection over the private server's socket, as its root, texts in utf8mb4 unless told.
class Maria {
  public:
    explicit Maria(const char* database = "pelmudf", unsigned long flags = 0,
                   const char* charset = "utf8mb4") {
        const char* socket = std::getenv("PELMUDF_MARIADB_SOCKET");
        if (socket == nullptr) {
            throw std::runtime_error("PELMUDF_MARIADB_SOCKET is not set: run run-mariadb-tests");
        }
        conn_ = mysql_init(nullptr);
        mysql_options(conn_, MYSQL_SET_CHARSET_NAME, charset);
        // root's password, which the private server asks for (run-mariadb-tests).
        if (const char* options = std::getenv("PELMUDF_MARIADB_OPTIONS")) {
            mysql_options(conn_, MYSQL_READ_DEFAULT_FILE, options);
        }
        if (mysql_real_connect(conn_, nullptr, "root", nullptr, database, 0, socket, flags) ==
            nullptr) {
            const std::string error = mysql_error(conn_);
            mysql_close(conn_);
            throw std::runtime_error("connect: " + error);
        }
    }
    ~Maria() { mysql_close(conn_); }
    Maria(const Maria&) = delete;
    Maria& operator=(const Maria&) = delete;

    // Every row of the answer, each field as its bytes or NULL; throws the server's error.
    std::vector<Row> Rows(const std::string& sql) {
        if (mysql_real_query(conn_, sql.data(), sql.size()) != 0) {
            throw std::runtime_error(sql + ": " + mysql_error(conn_));
        }
        std::vector<Row> rows;
        do {
            MYSQL_RES* result = mysql_store_result(conn_);
            if (result == nullptr) {
                if (mysql_field_count(conn_) != 0) {
                    throw std::runtime_error(sql + ": " + mysql_error(conn_));
                }
                continue;
            }
            const unsigned fields = mysql_num_fields(result);
            while (MYSQL_ROW row = mysql_fetch_row(result)) {
                const unsigned long* lengths = mysql_fetch_lengths(result);
                Row values;
                for (unsigned i = 0; i < fields; ++i) {
                    values.push_back(row[i] == nullptr ? Value()
                                                       : Value(std::string(row[i], lengths[i])));
                }
                rows.push_back(values);
            }
            mysql_free_result(result);
        } while (mysql_next_result(conn_) == 0);
        if (mysql_errno(conn_) != 0) {
            throw std::runtime_error(sql + ": " + mysql_error(conn_));
        }
        return rows;
    }
    std::vector<Value> Column(const std::string& sql) {
        std::vector<Value> column;
        for (const Row& row : Rows(sql)) {
            column.push_back(row.at(0));
        }
        return column;
    }
    Value One(const std::string& sql) { return OnlyRow(Column(sql), sql); }
    void Execute(const std::string& sql) { Rows(sql); }

    // The server's error for sql, which must fail.
    std::string Error(const std::string& sql) {
        try {
            Rows(sql);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no error)";
    }

    MYSQL* Handle() { return conn_; }

    // The bytes as a quoted literal of the connection's own character set, as an application
    // writes one.
    std::string Quoted(std::string_view bytes) {
        std::string out(bytes.size() * 2 + 1, '\0');
        out.resize(mysql_real_escape_string(conn_, out.data(), bytes.data(), bytes.size()));
        return "'" + out + "'";
    }

    // The type and character set number of each column of sql's answer.
    std::vector<std::pair<int, unsigned>> Fields(const std::string& sql) {
        if (mysql_real_query(conn_, sql.data(), sql.size()) != 0) {
            throw std::runtime_error(sql + ": " + mysql_error(conn_));
        }
        MYSQL_RES* result = mysql_store_result(conn_);
        std::vector<std::pair<int, unsigned>> fields;
        for (unsigned i = 0; i < mysql_num_fields(result); ++i) {
            const MYSQL_FIELD* f = mysql_fetch_field_direct(result, i);
            fields.emplace_back(static_cast<int>(f->type), f->charsetnr);
        }
        mysql_free_result(result);
        return fields;
    }

  private:
    MYSQL* conn_ = nullptr;
};

// The bytes as a literal of the given character set, taken as they are: _latin1 X'E9'.
std::string Literal(const std::string& charset, std::string_view bytes) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out = "_" + charset + " X'";
    for (const unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out + "'";
}

// True when Windows-1252 text is also well-formed UTF-8 with something beyond ASCII, the one
// kind of latin1 value the module reads otherwise than Firebird would.
bool ReadsAsUtf8(std::string_view windows1252) {
    Text ignored;
    return !IsAscii(windows1252) && Utf8ToWindows1252(windows1252, ignored);
}

bool HasUndefinedByte(std::string_view windows1252) {
    for (const unsigned char b : windows1252) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            return true;
        }
    }
    return false;
}

class InTable : public ::testing::TestWithParam<const char*> {
  protected:
    bool Latin1() const { return std::string(GetParam()) == "latin1"; }
};

// Every case is stored in a column of the table's character set, whole (a NUL included), and
// the function is called on the column. A utf8mb4 value and its result are UTF-8; a latin1
// value is Windows-1252 and so is its result. Through CONVERT(... USING utf8mb4), a latin1
// value is UTF-8 too, and read exactly as Firebird reads it.
TEST_P(InTable, AnswersEveryCaseOfTheSharedTable) {
    Maria db;
    const std::string table = std::string("cases_") + GetParam();
    db.Execute("DROP TABLE IF EXISTS " + table);
    db.Execute("CREATE TABLE " + table + " (id INT PRIMARY KEY, arg LONGTEXT) CHARACTER SET " +
               GetParam());
    int run = 0;
    for (const ExportCase& c : LoadCases(PELMUDF_CASES_PATH)) {
        if (c.function == "Pl_DelFile" || (!Latin1() && HasUndefinedByte(c.argument))) {
            continue;  // no file deletion here; UTF-8 has no form of the five undefined bytes
        }
        const std::string id = std::to_string(c.line);
        const std::string value = c.nullArgument ? "NULL"
                                  : Latin1()     ? Literal("latin1", c.argument)
                                                 : Literal("utf8mb4", Utf8(c.argument));
        db.Execute("INSERT INTO " + table + " VALUES (" + id + ", " + value + ")");
        const std::string where = " FROM " + table + " WHERE id = " + id;
        const std::string function = SqlName(c.function);
        const Value utf8Expected = c.nullArgument ? Value() : Value(Utf8(c.expected));
        if (c.noArgument) {
            EXPECT_EQ(db.One("SELECT " + function + "()" + where), utf8Expected) << Describe(c);
        } else if (!Latin1()) {
            EXPECT_EQ(db.One("SELECT " + function + "(arg)" + where), utf8Expected) << Describe(c);
        } else {
            const std::string argument = c.argument.substr(0, c.argument.find('\0'));
            if (!ReadsAsUtf8(argument)) {
                EXPECT_EQ(db.One("SELECT " + function + "(arg)" + where),
                          c.nullArgument ? Value() : Value(c.expected))
                    << Describe(c);
            }
            if (!HasUndefinedByte(argument)) {
                EXPECT_EQ(db.One("SELECT " + function + "(CONVERT(arg USING utf8mb4))" + where),
                          utf8Expected)
                    << Describe(c);
            }
        }
        ++run;
    }
    EXPECT_GT(run, 70);
}

// Keys users have stored, from a utf8mb4 column: every one byte for byte, in one query.
TEST(MariaDb, GivesEveryFrozenKey) {
    Maria db;
    db.Execute("DROP TABLE IF EXISTS frozen");
    db.Execute(
        "CREATE TABLE frozen (id INT PRIMARY KEY, text VARCHAR(1024), frozen_key VARCHAR(1024)) "
        "CHARACTER SET utf8mb4");
    const auto keys = LoadFrozenKeys(PELMUDF_FROZEN_KEYS_PATH);
    for (std::size_t from = 0; from < keys.size(); from += 500) {
        std::string insert = "INSERT INTO frozen VALUES ";
        for (std::size_t i = from; i < std::min(keys.size(), from + 500); ++i) {
            insert += (i == from ? "(" : ", (") + std::to_string(i) + ", " +
                      Literal("utf8mb4", Utf8(keys[i].text)) + ", " +
                      Literal("utf8mb4", Utf8(keys[i].key)) + ")";
        }
        db.Execute(insert);
    }
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM frozen"), Value(std::to_string(keys.size())));
    const std::vector<Value> changed = db.Column(
        "SELECT id FROM frozen WHERE NOT (BINARY pl_soundex(text) <=> BINARY frozen_key) "
        "ORDER BY id LIMIT 5");
    for (const Value& id : changed) {
        const FrozenKey& k = keys.at(std::stoul(*id));
        ADD_FAILURE() << Describe(k) << " gave "
                      << ::testing::PrintToString(
                             db.One("SELECT pl_soundex(text) FROM frozen WHERE id = " + *id))
                      << ", frozen " << ::testing::PrintToString(Utf8(k.key));
    }
}

// Generated Brazilian names, accents and cedillas in upper and lower case, stored in the
// table's character set: every key as the literal rules give it for the Windows-1252 name.
TEST_P(InTable, Keys300NamesAsFirebirdDoes) {
    Maria db;
    const std::string table = std::string("names_") + GetParam();
    db.Execute("DROP TABLE IF EXISTS " + table);
    db.Execute("CREATE TABLE " + table + " (id INT PRIMARY KEY, name VARCHAR(200)) CHARACTER SET " +
               GetParam());
    const std::vector<std::string> names = NameGenerator(23).Take(300);
    std::string insert = "INSERT INTO " + table + " VALUES ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        insert += (i == 0 ? "(" : ", (") + std::to_string(i) + ", " +
                  (Latin1() ? Literal("latin1", names[i]) : Literal("utf8mb4", Utf8(names[i]))) +
                  ")";
    }
    db.Execute(insert);
    const std::vector<Value> keys =
        db.Column("SELECT pl_soundex(name) FROM " + table + " ORDER BY id");
    ASSERT_EQ(keys.size(), names.size());
    int accented = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(keys[i], Value(model::LiteralTextKey(names[i]))) << names[i];
        accented += IsAscii(names[i]) ? 0 : 1;
    }
    EXPECT_GT(accented, 100);
}

INSTANTIATE_TEST_SUITE_P(CharacterSets, InTable, ::testing::Values("utf8mb4", "latin1"));

// The one value the rule misreads: latin1 text whose accented bytes form UTF-8. Ç followed by
// £ (C7 A3) is also the UTF-8 of ǣ, which keys as æ, no letter group; read as Windows-1252 the
// Ç is a C and gives a 2. CONVERT(... USING utf8mb4) reads it as latin1, as Firebird does.
// Double-encoded text, the usual way such bytes get into a latin1 column, keeps its key.
TEST(MariaDb, Latin1TextThatIsAlsoUtf8IsReadAsUtf8UnlessConverted) {
    Maria db;
    db.Execute("DROP TABLE IF EXISTS ambiguous");
    db.Execute("CREATE TABLE ambiguous (id INT, name VARCHAR(50)) CHARACTER SET latin1");
    db.Execute("INSERT INTO ambiguous VALUES (1, " +
               Literal("latin1",
                       "GRA\xC7\xA3"
                       "A") +
               "), (2, " + Literal("latin1", "Jos\xC3\xA9 da Silva") + ")");
    EXPECT_EQ(db.Column("SELECT pl_soundex(name) FROM ambiguous ORDER BY id"),
              (std::vector<Value>{"G600", "J200S410"}));
    EXPECT_EQ(
        db.Column("SELECT pl_soundex(CONVERT(name USING utf8mb4)) FROM ambiguous ORDER BY id"),
        (std::vector<Value>{"G620", "J200S410"}));
    EXPECT_EQ(model::LiteralTextKey("GRA\xC7\xA3"
                                    "A"),
              "G620");
    // A result goes back in the encoding its argument was read in: the same bytes here.
    EXPECT_EQ(db.One("SELECT HEX(pl_codedate(" + Literal("latin1", "2024-05-\xC3\xA9") + "))"),
              Value("C3A9"
                    "303532303234"));
}

TEST(MariaDb, NullGivesNull) {
    Maria db;
    db.Execute("DROP TABLE IF EXISTS nothing");
    db.Execute("CREATE TABLE nothing (name VARCHAR(20)) CHARACTER SET utf8mb4");
    db.Execute("INSERT INTO nothing VALUES (NULL)");
    EXPECT_EQ(db.Rows("SELECT pl_soundex(name), validacartao(name), validacelesc(name), "
                      "pl_codedate(name), pl_codedate2(name) FROM nothing"),
              (std::vector<Row>{{Value(), Value(), Value(), Value(), Value()}}));
    EXPECT_EQ(db.Rows("SELECT pl_soundex(NULL), validacartao(NULL), pl_codedate2(NULL)"),
              (std::vector<Row>{{Value(), Value(), Value()}}));
}

// A name with letters Windows-1252 lacks keys as its base letters; anything else counts as '?'.
TEST(MariaDb, NamesWindows1252LacksKeyAsTheirBaseLetters) {
    Maria db;
    db.Execute("DROP TABLE IF EXISTS foreigners");
    db.Execute("CREATE TABLE foreigners (id INT, name VARCHAR(100)) CHARACTER SET utf8mb4");
    db.Execute(
        "INSERT INTO foreigners VALUES (1, 'Ma\u0142gorzata Wa\u0142\u0119sa'), "
        "(2, 'Malgorzata Walesa'), (3, '\u6771\u4eac Silva'), (4, '\u0218tefan \u0150rs'), "
        "(5, 'Jos\u00e9 \U0001F600 Silva')");
    EXPECT_EQ(db.Column("SELECT pl_soundex(name) FROM foreigners ORDER BY id"),
              (std::vector<Value>{"M426W420", "M426W420", "S410", "S315O620", "J200S410"}));
    EXPECT_EQ(db.One("SELECT pl_codedate('\u00e9\u00e9\u00e9\u00e9-\u00e7\u00e7-\u0142\u00f1')"),
              Value("l\u00f1\u00e7\u00e7\u00e9\u00e9\u00e9\u00e9"));
}

// Results longer than the server's 255-byte buffer, several in one row and in one expression:
// each call site keeps its own, so none overwrites another before the server has read it.
TEST(MariaDb, LongResultsOfOneRowStayApart) {
    Maria db;
    // Words whose keys all differ: a first letter and three consonants of different groups.
    const auto words = [](char first, int offset) {
        static const char kConsonants[] = "BCDLMR";  // groups 1 to 6
        std::string text;
        for (int i = 0; i < 120; ++i) {
            const int n = i + offset;
            text += std::string(1, first) + "a" + kConsonants[n % 6] + "a" +
                    kConsonants[n / 6 % 6] + "a" + kConsonants[n / 36 % 6] + " ";
        }
        return text;
    };
    const std::string a = words('S', 0);
    const std::string b = words('T', 7);
    const std::string keyA = model::LiteralTextKey(a);
    const std::string keyB = model::LiteralTextKey(b);
    ASSERT_GT(keyA.size(), 255U);
    ASSERT_GT(keyB.size(), 255U);
    db.Execute("DROP TABLE IF EXISTS long_names");
    db.Execute("CREATE TABLE long_names (a TEXT, b TEXT) CHARACTER SET latin1");
    db.Execute("INSERT INTO long_names VALUES ('" + a + "', '" + b + "')");
    EXPECT_EQ(db.Rows("SELECT pl_soundex(a), pl_soundex(b), CONCAT(pl_soundex(a), '|', "
                      "pl_soundex(b)) FROM long_names"),
              (std::vector<Row>{{keyA, keyB, keyA + "|" + keyB}}));
    EXPECT_EQ(db.One("SELECT LENGTH(pl_soundex(a)) = " + std::to_string(keyA.size()) +
                     " FROM long_names GROUP BY pl_soundex(a)"),
              Value("1"));
}

// MariaDB takes no loadable function in a generated column or a functional index: the indexed
// key is a column that triggers keep, and a search for a constant key uses its index.
TEST(MariaDb, ATriggerKeptKeyColumnServesTheSearchThroughItsIndex) {
    Maria db;
    db.Execute("DROP TABLE IF EXISTS customer");
    db.Execute(
        "CREATE TABLE customer (id INT PRIMARY KEY, name VARCHAR(100), name_key VARCHAR(101) "
        "COLLATE utf8mb4_bin, "
        "KEY customer_name_key (name_key)) CHARACTER SET utf8mb4");
    db.Execute(
        "CREATE TRIGGER customer_key_insert BEFORE INSERT ON customer FOR EACH ROW "
        "SET NEW.name_key = pl_soundex(NEW.name)");
    db.Execute(
        "CREATE TRIGGER customer_key_update BEFORE UPDATE ON customer FOR EACH ROW "
        "SET NEW.name_key = pl_soundex(NEW.name)");
    std::string insert = "INSERT INTO customer (id, name) VALUES ";
    const std::vector<std::string> names = NameGenerator(7).Take(2000);
    for (std::size_t i = 0; i < names.size(); ++i) {
        insert += (i == 0 ? "(" : ", (") + std::to_string(i + 10) + ", " +
                  Literal("utf8mb4", Utf8(names[i])) + ")";
    }
    db.Execute(insert);
    db.Execute(
        "INSERT INTO customer (id, name) VALUES (1, 'Jos\u00e9 da Silva'), (2, 'Maria'), "
        "(3, 'H\u00f6lder'), (4, 'Holder')");
    db.Execute("UPDATE customer SET name = 'JOS\u00c9 DA SYLVA' WHERE id = 2");
    db.Execute("ANALYZE TABLE customer");
    const std::string search =
        "SELECT id FROM customer WHERE name_key = pl_soundex('Jose da Sylva')";
    std::string plan;
    for (const Row& row : db.Rows("EXPLAIN " + search)) {
        for (const Value& field : row) {
            plan += (field ? *field : "NULL") + " ";
        }
    }
    EXPECT_NE(plan.find(" ref "), std::string::npos) << plan;
    EXPECT_NE(plan.find("customer_name_key customer_name_key"), std::string::npos) << plan;
    std::vector<Value> found = {"1", "2"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (model::LiteralTextKey(names[i]) == "J200S410") {
            found.push_back(std::to_string(i + 10));
        }
    }
    EXPECT_EQ(db.Column(search + " ORDER BY id"), found);
    // A dropped H can leave an accented letter first; the binary collation keeps it apart.
    EXPECT_EQ(db.Column("SELECT name_key FROM customer WHERE id IN (3, 4) ORDER BY id"),
              (std::vector<Value>{"\u00f6436", "O436"}));
    EXPECT_EQ(db.Column("SELECT id FROM customer WHERE name_key = pl_soundex('HOLDER')"),
              (std::vector<Value>{"4"}));
    EXPECT_EQ(db.One("SELECT COUNT(*) FROM customer WHERE name_key <> pl_soundex(name)"),
              Value("0"));
}

// The guide's recipe for every connection and table: the key column utf8mb4 with a binary
// collation on a latin1 table and a utf8mb4 one alike, the key made from the name converted to
// utf8mb4 and the search written the same way. Each name of the shared case table, inserted and
// searched from a utf8mb4 connection and from a latin1 one, is found from both, and a utf8mb4
// connection reads back the command's key. Without the conversion, a latin1 table searched
// from a utf8mb4 connection misses every key with a letter beyond ASCII (F6 against C3 B6).
TEST(MariaDb, TheRecipeFindsEveryRowFromUtf8mb4AndLatin1Connections) {
    const std::vector<ExportCase> names = KeyColumnNames(PELMUDF_CASES_PATH, 100);
    const char* const kConnections[] = {"utf8mb4", "latin1"};
    for (const char* table : {"utf8mb4", "latin1"}) {
        SCOPED_TRACE(std::string("a ") + table + " table");
        {
            Maria db;
            db.Execute("DROP TABLE IF EXISTS customer");
            db.Execute(std::string("CREATE TABLE customer (id INT PRIMARY KEY, name VARCHAR(100), "
                                   "name_key VARCHAR(101) CHARACTER SET utf8mb4 COLLATE "
                                   "utf8mb4_bin, KEY customer_name_key (name_key)) "
                                   "CHARACTER SET ") +
                       table);
            for (const char* when : {"INSERT", "UPDATE"}) {
                db.Execute(std::string("CREATE TRIGGER customer_key_") + when + " BEFORE " + when +
                           " ON customer FOR EACH ROW SET NEW.name_key = "
                           "pl_soundex(CONVERT(NEW.name USING utf8mb4))");
            }
        }
        // Which names each connection inserts: every one a latin1 column holds as latin1.
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (std::string(table) == "utf8mb4" || !HasUndefinedByte(names[i].argument)) {
                kept.push_back(i);
            }
        }
        for (const char* inserting : kConnections) {
            Maria db("pelmudf", 0, inserting);
            const bool utf8 = std::string(inserting) == "utf8mb4";
            const int base = utf8 ? 0 : 1000;
            for (const std::size_t i : kept) {
                const std::string& name = names[i].argument;
                db.Execute("INSERT INTO customer (id, name) VALUES (" +
                           std::to_string(base + static_cast<int>(i)) + ", " +
                           db.Quoted(utf8 ? Utf8(name) : name) + ")");
            }
        }
        Maria reader;
        for (const char* searching : kConnections) {
            Maria db("pelmudf", 0, searching);
            const bool utf8 = std::string(searching) == "utf8mb4";
            for (const std::size_t i : kept) {
                const std::string& name = names[i].argument;
                const std::vector<Value> found = db.Column(
                    "SELECT id FROM customer WHERE name_key = "
                    "pl_soundex(CONVERT(" +
                    db.Quoted(utf8 ? Utf8(name) : name) + " USING utf8mb4))");
                for (const int base : {0, 1000}) {
                    const std::string id = std::to_string(base + static_cast<int>(i));
                    EXPECT_NE(std::find(found.begin(), found.end(), Value(id)), found.end())
                        << Describe(names[i]) << " (row " << id << ") from " << searching;
                }
            }
        }
        for (const std::size_t i : kept) {
            for (const int base : {0, 1000}) {
                EXPECT_EQ(reader.One("SELECT name_key FROM customer WHERE id = " +
                                     std::to_string(base + static_cast<int>(i))),
                          Value(Utf8(names[i].expected)))
                    << Describe(names[i]);
            }
        }
        std::string plan;
        for (const Row& row : reader.Rows("EXPLAIN SELECT id FROM customer WHERE name_key = "
                                          "pl_soundex(CONVERT('Jose' USING utf8mb4))")) {
            for (const Value& field : row) {
                plan += (field ? *field : "NULL") + " ";
            }
        }
        EXPECT_NE(plan.find("customer_name_key customer_name_key"), std::string::npos) << plan;
    }
}

// What a client gets back: the text results labelled binary (charset 63), which a connector
// hands over as bytes (node: a Buffer), and the integer results as BIGINT; the guide's CAST
// gives utf8mb4 text.
TEST(MariaDb, ResultsAreBinaryTextAndBigintUnlessCast) {
    Maria db;
    const auto fields = db.Fields(
        "SELECT pl_soundex('Ana H\u00f6felmann'), validacpf('111.444.777-35'), "
        "CAST(pl_soundex('Ana H\u00f6felmann') AS CHAR CHARACTER SET utf8mb4)");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].second, 63u);
    EXPECT_EQ(fields[1].first, static_cast<int>(MYSQL_TYPE_LONGLONG));
    EXPECT_NE(fields[2].second, 63u);
    EXPECT_EQ(db.One("SELECT CHARSET(CAST(pl_soundex('Ana H\u00f6felmann') AS CHAR CHARACTER SET "
                     "utf8mb4))"),
              Value("utf8mb4"));
    EXPECT_EQ(db.One("SELECT CAST(pl_soundex('Ana H\u00f6felmann') AS CHAR CHARACTER SET utf8mb4)"),
              Value("A500\u00f6145"));
}

// What an application does: one prepared statement executed with bound text parameters
// (binary protocol), the key read back into a bound buffer; NULL and a long text included.
TEST(MariaDb, APreparedStatementKeysItsParameters) {
    Maria db;
    MYSQL_STMT* statement = mysql_stmt_init(db.Handle());
    ASSERT_NE(statement, nullptr);
    const std::string sql = "SELECT pl_soundex(?), validacartao(?)";
    ASSERT_EQ(mysql_stmt_prepare(statement, sql.data(), sql.size()), 0)
        << mysql_stmt_error(statement);
    std::string longName;
    for (int i = 0; i < 300; ++i) {
        longName += "Silva Santos Jos\u00e9 ";
    }
    const std::vector<Value> names = {Value("Jos\u00e9 da Silva"), Value(), Value(longName),
                                      Value("Ma\u0142gorzata")};
    const std::vector<Row> expected = {{Value("J200S410"), Value("0")},
                                       {Value(), Value()},
                                       {Value("S410S532J200"), Value("0")},
                                       {Value("M426"), Value("0")}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string text = names[i].value_or("");
        unsigned long textLength = text.size();
        my_bool textNull = names[i] ? 0 : 1;
        MYSQL_BIND parameters[2]{};
        for (MYSQL_BIND& p : parameters) {
            p.buffer_type = MYSQL_TYPE_STRING;
            p.buffer = text.data();
            p.buffer_length = text.size();
            p.length = &textLength;
            p.is_null = &textNull;
        }
        ASSERT_EQ(mysql_stmt_bind_param(statement, parameters), 0) << mysql_stmt_error(statement);
        ASSERT_EQ(mysql_stmt_execute(statement), 0) << mysql_stmt_error(statement);
        char key[64] = {};
        unsigned long keyLength = 0;
        my_bool keyNull = 0;
        long long valid = -1;
        my_bool validNull = 0;
        MYSQL_BIND results[2]{};
        results[0].buffer_type = MYSQL_TYPE_STRING;
        results[0].buffer = key;
        results[0].buffer_length = sizeof key;
        results[0].length = &keyLength;
        results[0].is_null = &keyNull;
        results[1].buffer_type = MYSQL_TYPE_LONGLONG;
        results[1].buffer = &valid;
        results[1].is_null = &validNull;
        ASSERT_EQ(mysql_stmt_bind_result(statement, results), 0) << mysql_stmt_error(statement);
        ASSERT_EQ(mysql_stmt_fetch(statement), 0) << mysql_stmt_error(statement);
        const Row row = {keyNull ? Value() : Value(std::string(key, keyLength)),
                         validNull ? Value() : Value(std::to_string(valid))};
        EXPECT_EQ(row, expected[i]) << i;
        EXPECT_EQ(mysql_stmt_fetch(statement), MYSQL_NO_DATA);
        mysql_stmt_free_result(statement);
    }
    mysql_stmt_close(statement);
}

TEST(MariaDb, ConnectionsOnManyThreadsGetTheirOwnKeys) {
    ExpectOwnKeysOnThreads(8, 1500, 400, [](int) {
        auto db = std::make_shared<Maria>();
        return [db](const std::string& name) {
            return db->One("SELECT pl_soundex(" + Literal("utf8mb4", Utf8(name)) + ")");
        };
    });
}

// A call or a declaration that cannot work is refused with a message that says what is
// wrong, and the server goes on answering.
TEST(MariaDb, WrongCallsAndDeclarationsAreRefusedAndTheServerLives) {
    Maria db;
    const auto expectRefused = [&db](const std::string& sql, const std::string& message) {
        const std::string error = db.Error(sql);
        EXPECT_NE(error.find(message), std::string::npos) << sql << ": " << error;
        EXPECT_EQ(db.One("SELECT pl_soundex('Jos\u00e9 da Silva')"), Value("J200S410"));
    };
    expectRefused("SELECT pl_soundex()", "pl_soundex() takes exactly one argument");
    expectRefused("SELECT pl_codedate('2007-05-24', 'x')",
                  "pl_codedate() takes exactly one argument");
    expectRefused("SELECT validacartao(4111111111111111)", "validacartao() takes a text argument");
    expectRefused("SELECT pl_soundex(1.5)", "pl_soundex() takes a text argument");
    expectRefused("SELECT pl_version('x')", "pl_version() takes no argument");
    expectRefused("CREATE FUNCTION pl_delfile RETURNS STRING SONAME 'pelmudf_mariadb.so'",
                  "pl_delfile");
    expectRefused("CREATE FUNCTION pl_soundex2 RETURNS STRING SONAME 'no_such_module.so'",
                  "no_such_module.so");
    EXPECT_EQ(db.One("SELECT validacartao(CAST(4111111111111111 AS CHAR))"), Value("1"));

    // The same symbols declared with the wrong return type, on columns and constants.
    db.Execute("DROP FUNCTION IF EXISTS pl_codedate2");
    db.Execute("DROP FUNCTION IF EXISTS validacelesc");
    db.Execute("CREATE FUNCTION pl_codedate2 RETURNS INTEGER SONAME 'pelmudf_mariadb.so'");
    db.Execute("CREATE FUNCTION validacelesc RETURNS STRING SONAME 'pelmudf_mariadb.so'");
    db.Execute("DROP TABLE IF EXISTS wrong");
    db.Execute("CREATE TABLE wrong (a VARCHAR(30), b VARCHAR(10)) CHARACTER SET utf8mb4");
    db.Execute("INSERT INTO wrong VALUES ('2007-05-24 and more', '123456789')");
    for (const char* sql :
         {"SELECT pl_codedate2(a) FROM wrong", "SELECT pl_codedate2(b) FROM wrong",
          "SELECT pl_codedate2('2007-05-24, a long constant text')", "SELECT pl_codedate2(NULL)"}) {
        expectRefused(sql, "pl_codedate2() is declared wrong: RETURNS STRING");
    }
    for (const char* sql :
         {"SELECT validacelesc(a) FROM wrong", "SELECT validacelesc(b) FROM wrong",
          "SELECT validacelesc('123456789')", "SELECT validacelesc(NULL)"}) {
        expectRefused(sql, "validacelesc() is declared wrong: RETURNS INTEGER");
    }
    db.Execute("DROP FUNCTION pl_version");
    db.Execute("CREATE FUNCTION pl_version RETURNS INTEGER SONAME 'pelmudf_mariadb.so'");
    expectRefused("SELECT pl_version()", "pl_version() is declared wrong: RETURNS STRING");
    db.Execute("DROP FUNCTION pl_version");
    db.Execute("CREATE FUNCTION pl_version RETURNS STRING SONAME 'pelmudf_mariadb.so'");
    db.Execute("DROP FUNCTION pl_codedate2");
    db.Execute("DROP FUNCTION validacelesc");
    db.Execute("CREATE FUNCTION pl_codedate2 RETURNS STRING SONAME 'pelmudf_mariadb.so'");
    db.Execute("CREATE FUNCTION validacelesc RETURNS INTEGER SONAME 'pelmudf_mariadb.so'");
    EXPECT_EQ(db.Rows("SELECT pl_codedate2(a), validacelesc(b) FROM wrong"),
              (std::vector<Row>{{Value("240507"), Value("0")}}));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shipped scripts: the drop script removes every function, the declaration script puts
// them back, and running it twice changes nothing.
TEST(MariaDb, TheDropAndDeclarationScriptsRunAsShipped) {
    Maria db(nullptr, CLIENT_MULTI_STATEMENTS);
    const std::string listed =
        "SELECT GROUP_CONCAT(name, ':', ret ORDER BY name) FROM mysql.func WHERE dl = "
        "'pelmudf_mariadb.so'";
    std::map<std::string, const char*> kinds;  // by name, as GROUP_CONCAT orders them
    for (const FunctionInfo& f : kFunctions) {
        if ((f.hosts & kMariaDb) != 0) {
            kinds[SqlName(std::string(f.sqlName))] = f.result == ResultKind::kTruth ? "2" : "0";
        }
    }
    std::string list;  // ret 0 is STRING, 2 INTEGER
    for (const auto& [name, kind] : kinds) {
        list += (list.empty() ? "" : ",") + name + ":" + kind;
    }
    const Value declared(list);
    EXPECT_EQ(db.One(listed), declared);
    db.Execute(ReadFile(PELMUDF_MARIADB_SCRIPTS "/pelmudf_mariadb-drop.sql"));
    EXPECT_EQ(db.One(listed), Value());
    EXPECT_NE(db.Error("SELECT pl_soundex('x')").find("pl_soundex"), std::string::npos);
    db.Execute(ReadFile(PELMUDF_MARIADB_SCRIPTS "/pelmudf_mariadb-drop.sql"));
    db.Execute(ReadFile(PELMUDF_MARIADB_SCRIPTS "/pelmudf_mariadb.sql"));
    db.Execute(ReadFile(PELMUDF_MARIADB_SCRIPTS "/pelmudf_mariadb.sql"));
    EXPECT_EQ(db.One(listed), declared);
    EXPECT_EQ(db.One("SELECT pl_soundex('Jos\u00e9 da Silva')"), Value("J200S410"));
}

}  // namespace
}  // namespace pelmudf::test_support
