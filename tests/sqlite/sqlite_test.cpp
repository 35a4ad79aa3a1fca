// The functions as SQLite runs them: the extension loaded into Debian's SQLite by
// sqlite3_load_extension and by the shell's .load, called from SQL per value, per row, in
// expression indexes, generated columns and views, and from several threads at once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "functions/functions.h"
#include "support/cases.h"
#include "support/frozen_keys.h"
#include "support/key_threads.h"
#include "support/scratch_dir.h"
#include "support/sql_hosts.h"

namespace pelmudf::test_support {
namespace {

using Value = SqlText;

// One connection with the extension loaded (unless told otherwise); every value crosses as
// text.
class Db {
  public:
    explicit Db(const std::string& path = ":memory:", bool load = true) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            throw std::runtime_error("open " + path);
        }
        if (!load) {
            return;
        }
        sqlite3_enable_load_extension(db_, 1);
        char* error = nullptr;
        // No entry point named: SQLite derives sqlite3_pelmudf_init from the file name.
        if (sqlite3_load_extension(db_, PELMUDF_SQLITE_MODULE, nullptr, &error) != SQLITE_OK) {
            const std::string message = error != nullptr ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error("load: " + message);
        }
        sqlite3_enable_load_extension(db_, 0);
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // One column (the first unless told) of every row; parameters bound as text, or NULL.
    std::vector<Value> Column(const std::string& sql, const std::vector<Value>& parameters = {},
                              int column = 0) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            if (parameters[i]) {
                sqlite3_bind_text(statement, at, parameters[i]->data(),
                                  static_cast<int>(parameters[i]->size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, at);
            }
        }
        std::vector<Value> rows;
        int status;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            rows.push_back(text == nullptr ? Value() : Value(std::string(text, size)));
        }
        const std::string error = sqlite3_errmsg(db_);
        sqlite3_finalize(statement);
        if (status != SQLITE_DONE) {
            throw std::runtime_error(sql + ": " + error);
        }
        return rows;
    }
    Value One(const std::string& sql, const std::vector<Value>& parameters = {}) {
        return OnlyRow(Column(sql, parameters), sql);
    }
    void Execute(const std::string& sql) { Column(sql); }
    // The first column of the one row, its one parameter bound as a REAL, as JavaScript's
    // drivers and Python bind every number.
    Value OneWithReal(const std::string& sql, double parameter) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        sqlite3_bind_double(statement, 1, parameter);
        Value row;
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            row = text == nullptr ? Value() : Value(std::string(text));
        }
        sqlite3_finalize(statement);
        return row;
    }

  private:
    sqlite3* db_ = nullptr;
};

TEST(Sqlite, AnswersEveryCaseOfTheSharedTable) {
    Db db;
    for (const ExportCase& c : LoadCases(PELMUDF_CASES_PATH)) {
        if (c.function == "Pl_DelFile") {
            continue;  // no file deletion from SQL here
        }
        const std::string sql = "SELECT " + SqlName(c.function) + (c.noArgument ? "()" : "(?)");
        // The table's texts are Windows-1252; SQLite's are UTF-8. NULL gives NULL here.
        std::vector<Value> arguments;
        if (!c.noArgument) {
            arguments.push_back(c.nullArgument ? Value() : Value(Utf8(c.argument)));
        }
        const Value expected = c.nullArgument ? Value() : Value(Utf8(c.expected));
        EXPECT_EQ(db.One(sql, arguments), expected) << Describe(c);
    }
}

// Keys users have stored, crossing as SQLite's UTF-8: every one byte for byte.
TEST(Sqlite, GivesEveryFrozenKey) {
    Db db;
    for (const FrozenKey& k : LoadFrozenKeys(PELMUDF_FROZEN_KEYS_PATH)) {
        ASSERT_EQ(db.One("SELECT pl_soundex(?)", {Utf8(k.text)}), Value(Utf8(k.key)))
            << Describe(k);
    }
}

// What the extension registers, asked of SQLite itself: the table's SQLite functions, one
// argument each (pl_version() none), deterministic and innocuous, and nothing else under their
// prefixes.
TEST(Sqlite, RegistersTheFunctionsOfTheTable) {
    Db db;
    std::vector<Value> expected;
    for (const FunctionInfo& f : kFunctions) {
        if ((f.hosts & kSqlite) != 0) {
            expected.emplace_back(SqlName(std::string(f.sqlName)) +
                                  (TakesArgument(f) ? " 1 " : " 0 ") +
                                  std::to_string(SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS));
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(db.Column("SELECT name || ' ' || narg || ' ' || (flags & " +
                        std::to_string(SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS) +
                        ") FROM pragma_function_list WHERE name LIKE 'pl\\_%' ESCAPE '\\' "
                        "OR name LIKE 'valida%' ORDER BY 1"),
              expected);
}

TEST(Sqlite, NumbersAndBlobsAreReadAsTheirText) {
    Db db;
    EXPECT_EQ(db.One("SELECT validacartao(1234567812345670) || validacelesc(123456785) || "
                     "pl_codedate(20070524) || pl_soundex(x'4A4F5345')"),
              Value("11522007J200"));  // 20070524 is cut as any text is: 52, 2007
    EXPECT_EQ(db.One("SELECT pl_soundex(NULL) IS NULL AND validacartao(NULL) IS NULL"), Value("1"));
}

// A number bound as a REAL reads as its integer text when it has no fraction, and as SQLite's
// text of it otherwise, in the validators and the key alike.
TEST(Sqlite, RealsWithoutAFractionAreReadAsTheirIntegerText) {
    Db db;
    struct Case {
        const char* function;
        double argument;
        Value expected;
    };
    const double kInf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"validacpf", 11144477735.0, Value("1")},
        {"validacnpj", 11222333000181.0, Value("1")},
        {"validacartao", 1234567812345670.0, Value("1")},
        {"validacelesc", 123456785.0, Value("1")},
        {"validacpf", 11144477735.5, Value("0")},
        {"pl_codedate", 20070524.0, Value("522007")},  // as the text 20070524 is cut
        {"pl_soundex", 1e20, Value("")},               // no letter: no key, as for its text
        {"pl_soundex", -0.0, Value("")},
        {"pl_soundex", kInf, Value("I510")},  // SQLite's text of it, Inf, as before
        {"validacpf", kInf, Value("0")},
        {"validacpf", -11144477735.0, Value("0")},
        // NaN is bound as NULL by SQLite itself.
        {"validacpf", std::numeric_limits<double>::quiet_NaN(), Value()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db.OneWithReal(std::string("SELECT ") + c.function + "(?)", c.argument),
                  c.expected)
            << c.function << "(" << c.argument << ")";
    }
    // The integer text itself, through a function that gives its argument's digits back.
    EXPECT_EQ(db.OneWithReal("SELECT pl_codedate(?) = pl_codedate('123456789012345683968')",
                             123456789012345678901.0),
              Value("1"));
    EXPECT_EQ(db.One("SELECT validacpf(11144477735.0) || validacpf(CAST(11144477735 AS REAL))"),
              Value("11"));
}

// Letters that Windows-1252 lacks key as their base letters; anything else, and a byte that
// is not UTF-8 (SQLite does not check), is '?'. None of it fails, so an index never blocks.
TEST(Sqlite, NamesWindows1252LacksGetKeysUnderAnExpressionIndex) {
    Db db;
    db.Execute("CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT)");
    db.Execute("CREATE INDEX customer_key ON customer (pl_soundex(name))");
    const std::vector<std::string> names = {"\u0141ukasz Wa\u0142\u0119sa",
                                            "Lukasz Walesa",
                                            "Ma\u0142gorzata",
                                            "\u6771\u4eac Silva",
                                            "Jos\u00e9 \xFF\xFE da Silva",
                                            "\u0218tefan \u0150rs"};
    for (const std::string& name : names) {
        db.Column("INSERT INTO customer (name) VALUES (?)", {name});
    }
    EXPECT_EQ(db.Column("SELECT pl_soundex(name) FROM customer ORDER BY id"),
              (std::vector<Value>{"L220W420", "L220W420", "M426", "S410", "J200S410", "S315O620"}));
    const std::string search = "SELECT id FROM customer WHERE pl_soundex(name) = pl_soundex(?)";
    EXPECT_EQ(db.Column(search, {"LUKASZ WALESA"}), (std::vector<Value>{"1", "2"}));
    // EXPLAIN QUERY PLAN rows are id, parent, unused, detail.
    const std::vector<Value> plan = db.Column("EXPLAIN QUERY PLAN " + search, {"x"}, 3);
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan[0]->find("USING INDEX customer_key"), std::string::npos) << *plan[0];
}

TEST(Sqlite, ServesGeneratedColumnsAndViewsUnderUntrustedSchemas) {
    const ScratchDir scratch;
    const std::string path = (scratch.Path() / "local.db").string();
    {
        Db db(path);
        db.Execute(
            "CREATE TABLE customer (name TEXT, "
            "name_key TEXT GENERATED ALWAYS AS (pl_soundex(name)) STORED, "
            "card TEXT, card_ok INTEGER GENERATED ALWAYS AS (validacartao(card)))");
        db.Execute(
            "CREATE VIEW customer_keys AS SELECT pl_soundex(name) AS k, "
            "pl_codedate2('2007-05-24') AS d FROM customer");
        db.Execute(
            "INSERT INTO customer (name, card) VALUES ('Jos\u00e9 da Silva', "
            "'1234567812345670')");
    }
    // A schema from a file may be hostile: with trusted_schema off, SQLite lets views and
    // generated columns call only functions registered as innocuous.
    Db db(path);
    db.Execute("PRAGMA trusted_schema = OFF");
    EXPECT_EQ(db.One("SELECT name_key || card_ok FROM customer"), Value("J200S4101"));
    EXPECT_EQ(db.One("SELECT k || d FROM customer_keys"), Value("J200S410240507"));
}

TEST(Sqlite, ThreadsWithTheirOwnConnectionsGetTheirOwnKeys) {
    ExpectOwnKeysOnThreads(8, 2000, 300, [](int) {
        return [db = std::make_shared<Db>()](const std::string& name) {
            return db->One("SELECT pl_soundex(?)", {Utf8(name)});
        };
    });
}

// A connection that has not loaded the extension reads a table indexed by it, but cannot write
// to it (nor drop rows): every write must maintain the index. Loading the extension in that
// connection too is the way round; dropping the index is the other.
TEST(Sqlite, OnlyConnectionsThatLoadedTheExtensionWriteToItsIndexedTable) {
    const ScratchDir scratch;
    const std::string path = (scratch.Path() / "customers.db").string();
    Db loaded(path);
    loaded.Execute("CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT)");
    loaded.Execute("CREATE INDEX customer_sounds_like ON customer (pl_soundex(name))");
    loaded.Execute("INSERT INTO customer (name) VALUES ('Jos\u00e9 da Silva')");

    Db plain(path, false);
    EXPECT_EQ(plain.One("SELECT name FROM customer"), Value("Jos\u00e9 da Silva"));
    for (const char* write :
         {"INSERT INTO customer (name) VALUES ('Maria')",
          "UPDATE customer SET name = 'Maria' WHERE id = 1", "DELETE FROM customer WHERE id = 1"}) {
        try {
            plain.Execute(write);
            ADD_FAILURE() << "accepted: " << write;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("unknown function: pl_soundex()"),
                      std::string::npos)
                << e.what();
        }
    }
    loaded.Execute("INSERT INTO customer (name) VALUES ('Maria')");
    plain.Execute("DROP INDEX customer_sounds_like");
    plain.Execute("INSERT INTO customer (name) VALUES ('Ana')");
    EXPECT_EQ(loaded.One("SELECT count(*) FROM customer"), Value("3"));
}

// The shell, as a DBA tries a function: .load with the path and no entry point.
TEST(Sqlite, TheShellLoadsTheExtension) {
    const ScratchDir scratch;
    const std::string script = (scratch.Path() / "try.sql").string();
    const std::string out = (scratch.Path() / "out").string();
    {
        FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        const std::string module = PELMUDF_SQLITE_MODULE;
        std::fprintf(
            f, ".load %s\nSELECT pl_soundex('Jos\u00e9 da Silva'), validacelesc('123456785');\n",
            module.substr(0, module.size() - 3).c_str());
        std::fclose(f);
    }
    const std::string command =
        std::string(PELMUDF_SQLITE_SHELL) + " :memory: < '" + script + "' > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(line, "J200S410|1\n");
}

}  // namespace
}  // namespace pelmudf::test_support
