// src/firebird/PelmUdf-key-columns.sql over a database with indexes computed by the functions, in
// both forms: every such index becomes a key column kept by a trigger with an ordinary index, the
// keys those of the functions byte for byte, while another attachment inserts rows; searches
// by the key go through the index; a second run changes nothing, and a run stopped half way
// goes on. Run by run-migration-tests, embedded and on a server of its own, with
// GCPolicy = cooperative: these databases hold UDR-computed indexes as input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "every_key.h"
#include "script_support.h"
#include "support/cases.h"
#include "support/sql_hosts.h"

namespace pelmudf::test_support {
namespace {

struct Form {
    const char* file;
    const char* charset;
    const char* declarations;
};
constexpr Form kForms[] = {
    {"keys_legacy.fdb", "DEFAULT CHARACTER SET UTF8", "PelmUdf.sql"},
    {"keys_udr_utf8.fdb", "DEFAULT CHARACTER SET UTF8", "PelmUdf-udr-utf8.sql"},
    {"keys_udr_none.fdb", "", "PelmUdf-udr.sql"},
};

// A table whose name column has four indexes computed by the functions (one over the key and
// the id, unique and descending, with a name to quote; one over a cast, as for 4 KB pages; one
// inactive over another function) and one computed by Firebird's own UPPER, which stays. A
// column NAME_KEY is there already, so the key column takes another name. On Firebird 6 one in
// the legacy form comes from an older Firebird (CreateDatabase), its computed indexes inactive:
// 6 restoring a backup builds its indexes, and building one computed by a legacy function
// crashes it.
std::string MakeCustomers(const Form& form, int rows) {
    const std::string database = DatabaseName(form.file);
    const bool restored = FirebirdMajor() >= 6 && std::string(form.declarations) == "PelmUdf.sql";
    const IsqlRun made = CreateDatabase(
        form.file, form.charset,
        "INPUT '" + Script(form.declarations) + "';\n" + R"(
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(100), CARD VARCHAR(20),
                       NAME_KEY INTEGER);
CREATE INDEX CUSTOMER_KEY ON CUSTOMER COMPUTED BY (PL_SOUNDEX(NAME));
CREATE UNIQUE DESCENDING INDEX "Key ""1""" ON CUSTOMER COMPUTED BY (PL_SOUNDEX(NAME) || ID);
CREATE INDEX CUSTOMER_SHORT ON CUSTOMER
    COMPUTED BY (CAST(PL_SOUNDEX(NAME) AS VARCHAR(101) CHARACTER SET WIN1252));
CREATE INDEX CARD_OK ON CUSTOMER COMPUTED BY (VALIDACARTAO(CARD));
CREATE INDEX CUSTOMER_UPPER ON CUSTOMER COMPUTED BY (UPPER(NAME));
COMMIT;
ALTER INDEX CARD_OK INACTIVE;
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE I INTEGER = 0;
BEGIN
    WHILE (I < )" +
            std::to_string(rows) +
            R"() DO BEGIN
        INSERT INTO CUSTOMER (ID, NAME, CARD) VALUES (:I,
            DECODE(MOD(:I, 7), 0, 'José', 1, 'Maria', 2, 'João', 3, 'Antônio', 4, 'Conceição',
                   5, 'Luíza', 'Fábio') || ' ' ||
            DECODE(MOD(:I / 7, 9), 0, 'da Silva', 1, 'Santos', 2, 'Gonçalves', 3, 'Souza',
                   4, 'Müller', 5, 'Araújo', 6, 'Peçanha', 7, 'Leão', 'Brandão'),
            IIF(MOD(:I, 3) = 0, '1234567812345670', IIF(MOD(:I, 3) = 1, '1234', NULL)));
        I = I + 1;
    END
END^
SET TERM ; ^
INSERT INTO CUSTOMER (ID, NAME) VALUES (-1, 'JOSE DA SYLVA');
INSERT INTO CUSTOMER (ID, NAME) VALUES (-2, NULL);
COMMIT;
)" +
            (restored
                 ? "ALTER INDEX CUSTOMER_KEY INACTIVE;\nALTER INDEX \"Key \"\"1\"\"\" INACTIVE;\n"
                   "ALTER INDEX CUSTOMER_SHORT INACTIVE;\nCOMMIT;\n"
                 : ""));
    EXPECT_TRUE(made.ok) << made.output;
    return database;
}

// The names of the shared case table that fit NAME VARCHAR(100).
std::vector<ExportCase> FixtureNames() {
    return KeyColumnNames(PELMUDF_CASES_PATH, 100);
}
constexpr int kFirstFixtureId = 200000;

// What the keys are, computed by the functions: what every key column must hold.
const char* const kKeys =
    "SELECT ID || ' ' || PL_SOUNDEX(NAME) || ' ' || VALIDACARTAO(CARD) FROM CUSTOMER ORDER BY ID";

// Each key column against the expression of the index it replaces: rows that differ.
const char* const kDiffering =
    "SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY2 IS DISTINCT FROM PL_SOUNDEX(NAME) "
    "OR \"Key \"\"1\"\"_KEY\" IS DISTINCT FROM PL_SOUNDEX(NAME) || ID "
    "OR NAME_KEY3 IS DISTINCT FROM CAST(PL_SOUNDEX(NAME) AS VARCHAR(101) CHARACTER SET WIN1252) "
    "OR CARD_KEY IS DISTINCT FROM VALIDACARTAO(CARD) OR NAME_KEY IS NOT NULL";

// The indexes, key columns and triggers as the system tables hold them.
const char* const kMetadata = R"(
SET LIST ON;
SELECT RDB$INDEX_NAME, RDB$UNIQUE_FLAG, RDB$INDEX_TYPE, COALESCE(RDB$INDEX_INACTIVE, 0) AS INACTIVE,
       CAST(RDB$EXPRESSION_SOURCE AS VARCHAR(200)) AS EXPRESSION,
       (SELECT LIST(TRIM(RDB$FIELD_NAME)) FROM RDB$INDEX_SEGMENTS S
        WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME) AS SEGMENTS
    FROM RDB$INDICES I WHERE RDB$RELATION_NAME = 'CUSTOMER' ORDER BY 1;
SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH,
       COALESCE(F.RDB$CHARACTER_SET_ID, -1) AS CHARSET
    FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
    WHERE RF.RDB$RELATION_NAME = 'CUSTOMER' ORDER BY 1;
SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE
    FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = 'CUSTOMER' AND RDB$SYSTEM_FLAG = 0 ORDER BY 1;
)";

// Active indexes computed by a function declared from the module, in either form (Firebird 6
// keeps the dependencies of an inactive one, which the conversion leaves until its last part).
const char* const kComputedByTheFunctions =
    "SELECT COUNT(*) FROM RDB$INDICES I WHERE COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
    "AND EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D "
    "JOIN RDB$FUNCTIONS F ON F.RDB$FUNCTION_NAME = D.RDB$DEPENDED_ON_NAME "
    "WHERE D.RDB$DEPENDENT_NAME = I.RDB$INDEX_NAME AND D.RDB$DEPENDENT_TYPE = 6 "
    "AND D.RDB$DEPENDED_ON_TYPE = 15)";

// Another attachment that inserts rows, each in a transaction of its own, until stopped.
class Inserter {
  public:
    Inserter(const std::string& database, int firstId)
        : db_(database, "UTF8"), next_(firstId), thread_([this] {
              while (!stop_) {
                  try {
                      db_.Execute(
                          "INSERT INTO CUSTOMER (ID, NAME, CARD) VALUES (?, ?, ?)",
                          {std::to_string(next_), "Conceição Brandão " + std::to_string(next_ % 10),
                           std::string("1234567812345670")});
                      db_.Commit();
                      ++next_;
                  } catch (const FirebirdError& e) {
                      failures_.push_back(e.what());
                  }
              }
          }) {}
    ~Inserter() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    int inserted(int firstId) const { return next_ - firstId; }
    std::vector<std::string> failures_;

  private:
    Firebird db_;
    int next_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(KeyColumns, TurnEveryIndexComputedByTheFunctionsIntoAKeptColumnInBothForms) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.declarations);
        const std::string database = MakeCustomers(form, 3000);
        if (FirebirdMajor() >= 6 && std::string(form.declarations) == "PelmUdf.sql") {
            // Firebird 6 runs no legacy UDF soundly: the conversion waits for the switch to the
            // UDR form, having changed nothing.
            const IsqlRun before = Isql(database, kMetadata);
            const IsqlRun refused = IsqlKeyColumns(database);
            EXPECT_FALSE(refused.ok);
            EXPECT_NE(refused.output.find("PELMUDF_STOPPED_NOTHING_CHANGED"), std::string::npos)
                << refused.output;
            EXPECT_NE(refused.output.find("runs no legacy UDF soundly"), std::string::npos)
                << refused.output;
            EXPECT_NE(refused.output.find("(PelmUdf-migrate-to-udr.sql)"), std::string::npos)
                << refused.output;
            EXPECT_EQ(Isql(database, kMetadata).output, before.output);
            continue;
        }
        std::vector<SqlValue> keys;
        std::vector<SqlValue> found;
        const std::string search = "SELECT ID FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = 'J200S410'";
        // A NONE database's applications connect WIN1252, as the Firebird guide says.
        const bool none = std::string(form.charset).empty();
        const std::vector<ExportCase> names = FixtureNames();
        {
            Firebird db(database, none ? "WIN1252" : "UTF8");
            for (std::size_t i = 0; i < names.size(); ++i) {
                db.Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (?, ?)",
                           {std::to_string(kFirstFixtureId + static_cast<int>(i)),
                            none ? names[i].argument : Utf8(names[i].argument)});
            }
            db.Commit();
        }
        {
            Firebird db(database, "UTF8");
            found = db.Column(search + " ORDER BY ID");
        }

        // On a server, an application's attachment stays idle, and another inserts rows all
        // along; the embedded engine holds the database for isql alone.
        IsqlRun run;
        int inserted = 0;
        if (Server().empty()) {
            run = IsqlKeyColumns(database);
        } else {
            Firebird idle(database, "UTF8");
            Inserter inserter(database, 100000);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            run = IsqlKeyColumns(database);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            inserter.Stop();
            inserted = inserter.inserted(100000);
            EXPECT_GT(inserted, 0);
            EXPECT_TRUE(inserter.failures_.empty()) << inserter.failures_.front();
        }
        if (FirebirdMajor() >= 6 && !Server().empty()) {
            // Firebird 6 fails the others' changes once the column is added: the conversion
            // waits for them to go, having changed nothing.
            EXPECT_FALSE(run.ok);
            EXPECT_NE(run.output.find("Statement format outdated): run this with no other "
                                      "attachment"),
                      std::string::npos)
                << run.output;
            run = IsqlKeyColumns(database);
        }
        ASSERT_TRUE(run.ok) << run.output;
        std::vector<SqlValue> keysAfter;
        const std::string kept =
            FirebirdMajor() >= 6 ? "made inactive" : "kept until its key column is indexed";
        const std::string first = "index CUSTOMER_KEY computed by (PL_SOUNDEX(NAME)) " + kept +
                                  "; its keys go to the new column NAME_KEY2 VARCHAR(1024) "
                                  "CHARACTER SET WIN1252, kept by the trigger CUSTOMER_NAME_KEY2";
        for (const char* changed :
             {first.c_str(), "column NAME_KEY3 VARCHAR(101) CHARACTER SET WIN1252",
              "column CARD_KEY INTEGER, kept by the trigger CUSTOMER_CARD_KEY",
              "column Key \"1\"_KEY VARCHAR(1035) CHARACTER SET WIN1252",
              "CUSTOMER.NAME_KEY2: index CUSTOMER_KEY on it",
              "CUSTOMER.Key \"1\"_KEY: unique descending index Key \"1\" on it",
              "CUSTOMER.CARD_KEY: inactive index CARD_OK on it"}) {
            EXPECT_NE(run.output.find(changed), std::string::npos) << changed << "\n" << run.output;
        }

        {
            Firebird db(database, "UTF8");
            EXPECT_EQ(db.Value(kComputedByTheFunctions), SqlValue("0"));
            EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER"),
                      SqlValue(std::to_string(3002 + inserted + static_cast<int>(names.size()))));
            // Each key as a UTF8 connection reads it back: the command's, and found by itself.
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string id = std::to_string(kFirstFixtureId + static_cast<int>(i));
                EXPECT_EQ(db.Value("SELECT NAME_KEY2 FROM CUSTOMER WHERE ID = ?", {id}),
                          SqlValue(Utf8(names[i].expected)))
                    << Describe(names[i]);
                EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER WHERE ID = ? AND NAME_KEY2 = "
                                   "PL_SOUNDEX(?)",
                                   {id, Utf8(names[i].argument)}),
                          SqlValue("1"))
                    << Describe(names[i]);
            }
            // Every key, of the rows there before and of those inserted meanwhile, is the
            // function's, byte for byte.
            EXPECT_EQ(db.Value(kDiffering), SqlValue("0"));
            EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY2 IS NULL"),
                      SqlValue("0"));
            const std::string byKey =
                "SELECT ID FROM CUSTOMER WHERE NAME_KEY2 = PL_SOUNDEX('JOSE DA SYLVA')";
            EXPECT_NE(db.Plan(byKey).find("INDEX (CUSTOMER_KEY)"), std::string::npos)
                << db.Plan(byKey);
            EXPECT_EQ(db.Column(byKey + " ORDER BY ID"), found);
            const std::string byCast =
                "SELECT ID FROM CUSTOMER WHERE NAME_KEY3 = PL_SOUNDEX('JOSE DA SYLVA')";
            EXPECT_NE(db.Plan(byCast).find("INDEX (CUSTOMER_SHORT)"), std::string::npos);
            // The rows the functions key the same, and new rows get their keys from the triggers.
            db.Execute(
                "INSERT INTO CUSTOMER (ID, NAME, CARD) VALUES (-3, 'Fábio Leão', "
                "'1234567812345670')");
            db.Execute("UPDATE CUSTOMER SET NAME = 'Maria Souza' WHERE ID = -1");
            EXPECT_EQ(db.Value(kDiffering), SqlValue("0"));
            EXPECT_EQ(db.Value("SELECT NAME_KEY2 || ' ' || CARD_KEY FROM CUSTOMER WHERE ID = -3"),
                      SqlValue("F100L000 1"));
            db.Commit();
            keysAfter = db.Column(kKeys);
        }

        // The check after a restore finds each key column's trigger active and its index
        // active, but for CARD_OK, inactive as it was before: that one it names.
        const IsqlRun checked = IsqlScript(database, "PelmUdf-check.sql");
        EXPECT_FALSE(checked.ok) << checked.output;
        const std::string schema = FirebirdMajor() >= 6 ? "PUBLIC." : "";
        for (const std::string& line :
             {"ok: the trigger " + schema + "CUSTOMER_NAME_KEY2 is active",
              "ok: the trigger " + schema + "CUSTOMER_CARD_KEY is active",
              "ok: the index " + schema + "CUSTOMER_KEY on CUSTOMER is active",
              "PROBLEM: the index " + schema + "CARD_OK on CUSTOMER is inactive",
              std::string("-1 problem found")}) {
            EXPECT_NE(checked.output.find(line), std::string::npos) << line << "\n"
                                                                    << checked.output;
        }

        // A second run changes nothing.
        EXPECT_TRUE(KeyColumnsRunAgainChangesNothing(database, kMetadata));
        EXPECT_NE(Isql(database, kMetadata).output.find("CUSTOMER_UPPER"), std::string::npos);
        EXPECT_EQ(Firebird(database, "UTF8").Column(kKeys), keysAfter);
    }
}

// The connection lost after the first commit: the key columns and triggers are there, the
// rows not yet keyed and no ordinary index. The next run keys the rest and builds the indexes.
TEST(KeyColumns, ARunStoppedAfterItsFirstCommitGoesOnAtTheNext) {
    const std::string database = MakeCustomers(
        {"keys_stopped.fdb", "DEFAULT CHARACTER SET UTF8", "PelmUdf-udr-utf8.sql"}, 500);
    const std::string firstPart = ScriptToItsFirstCommit("PelmUdf-key-columns.sql");
    ASSERT_FALSE(firstPart.empty());
    const IsqlRun half = Isql(database, kSaysGcIsCooperative + firstPart);
    ASSERT_TRUE(half.ok) << half.output;
    {
        Firebird db(database, "UTF8");
        // Before 6 the computed indexes serve searches until the end; on 6, made inactive, they
        // serve none (no other attachment is open there while it converts).
        EXPECT_EQ(db.Value(kComputedByTheFunctions), SqlValue(FirebirdMajor() >= 6 ? "0" : "3"));
        if (FirebirdMajor() < 6) {
            const std::string search =
                "SELECT ID FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = 'J200S410'";
            EXPECT_NE(db.Plan(search).find("INDEX (CUSTOMER_KEY)"), std::string::npos)
                << db.Plan(search);
        }
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY2 IS NULL"),
                  SqlValue("502"));
        db.Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (-3, 'Fábio Leão')");
        db.Commit();
        EXPECT_EQ(db.Value("SELECT NAME_KEY2 FROM CUSTOMER WHERE ID = -3"), SqlValue("F100L000"));
    }
    const IsqlRun rest = IsqlKeyColumns(database,
                                        "SELECT RDB$SET_CONTEXT('USER_SESSION', "
                                        "'PELMUDF_BATCH_ROWS', 100) FROM RDB$DATABASE;\n");
    ASSERT_TRUE(rest.ok) << rest.output;
    EXPECT_NE(rest.output.find("CUSTOMER.CARD_KEY: 100 of 502 rows keyed"), std::string::npos)
        << rest.output;
    EXPECT_NE(rest.output.find("CUSTOMER.CARD_KEY: 502 of 502 rows keyed"), std::string::npos)
        << rest.output;
    Firebird db(database, "UTF8");
    EXPECT_EQ(db.Value(kDiffering), SqlValue("0"));
    EXPECT_NE(db.Plan("SELECT ID FROM CUSTOMER WHERE NAME_KEY2 = 'J200S410'")
                  .find("INDEX (CUSTOMER_KEY)"),
              std::string::npos);
}

// A search another attachment keeps prepared over the table (as a statement cache does) holds
// back the drop that lets the ordinary index take a computed one's place, and while it waits,
// every new statement over the table would wait too. So the script tries for a few seconds,
// then stops, naming the attachment, every row keyed and the computed index still serving
// searches; once the search is let go, a run finishes. On a server only.
TEST(KeyColumns, AComputedIndexInUseStopsTheScriptWithItStillServingSearches) {
    if (Server().empty()) {
        return;
    }
    const std::string database =
        MakeCustomers({"waits.fdb", "DEFAULT CHARACTER SET UTF8", "PelmUdf-udr-utf8.sql"}, 200);
    Firebird other(database, "UTF8");
    auto search = std::make_unique<Firebird::Statement>(
        other, "SELECT ID FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = 'J200S410'");
    ASSERT_NE(search->Plan().find("INDEX (CUSTOMER_KEY)"), std::string::npos) << search->Plan();
    const std::size_t found = search->Run({}).size();
    other.Commit();

    if (FirebirdMajor() >= 6) {
        // Firebird 6 converts with no other attachment (OnFirebird5TheyWait...).
        const IsqlRun refused = IsqlKeyColumns(database);
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.output.find("PELMUDF_STOPPED_NOTHING_CHANGED"), std::string::npos)
            << refused.output;
        EXPECT_EQ(other.Value(kComputedByTheFunctions), SqlValue("3"));
        return;
    }
    auto run = std::async(std::launch::async, [&] { return IsqlKeyColumns(database); });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(90)), std::future_status::ready);
    const IsqlRun stopped = run.get();
    EXPECT_FALSE(stopped.ok);
    EXPECT_NE(stopped.output.find("PELMUDF_NOT_FINISHED\n-CUSTOMER."), std::string::npos)
        << stopped.output;
    EXPECT_NE(stopped.output.find(" is keyed, but the index "), std::string::npos)
        << stopped.output;
    EXPECT_NE(stopped.output.find(" cannot be dropped while another attachment keeps a statement "
                                  "over the table prepared (attachment "),
              std::string::npos)
        << stopped.output;
    EXPECT_NE(stopped.output.find("firebird_migration_test)"), std::string::npos) << stopped.output;
    // The indexes the search does not hold have their ordinary ones; CUSTOMER_KEY is still
    // computed, and the search still goes through it and finds what it found. (The attachment,
    // opened before the key columns were added, never sees them: Column unknown.)
    EXPECT_NE(other.Value(kComputedByTheFunctions), SqlValue("0"));
    EXPECT_EQ(Firebird(database, "UTF8").Value(kDiffering), SqlValue("0"));
    EXPECT_NE(search->Plan().find("INDEX (CUSTOMER_KEY)"), std::string::npos) << search->Plan();
    EXPECT_EQ(search->Run({}).size(), found);
    other.Commit();
    search.reset();
    const IsqlRun done = IsqlKeyColumns(database);
    EXPECT_TRUE(done.ok) << done.output;
    EXPECT_NE(done.output.find("CUSTOMER.NAME_KEY2: index CUSTOMER_KEY on it in place of the "
                               "computed one"),
              std::string::npos)
        << done.output;
    other.Commit();
    EXPECT_EQ(other.Value(kComputedByTheFunctions), SqlValue("0"));
    EXPECT_EQ(Firebird(database, "UTF8").Value(kDiffering), SqlValue("0"));
}

// Before 6 the computed indexes serve searches until their key columns are indexed, and the
// garbage collector thread that meets an old row version of an index computed by a UDR
// function kills the server: the conversion refuses those, having changed nothing, naming the
// setting and the restart, unless Firebird 4 and later show GCPolicy = cooperative for the
// database (gc_default.fdb keeps the default, see run-migration-tests) or, on 3, the DBA says it.
// The legacy form's indexes, which the collector meets safely, convert either way.
TEST(KeyColumns, RefusesIndexesComputedByUdrFunctionsWithoutCooperativeGarbageCollection) {
    if (FirebirdMajor() >= 6) {
        return;  // there the computed indexes are made inactive before any row is touched
    }
    const bool three = FirebirdMajor() == 3;
    const std::string database =
        MakeCustomers({three ? "gc_udr.fdb" : "gc_default.fdb", "DEFAULT CHARACTER SET UTF8",
                       "PelmUdf-udr-utf8.sql"},
                      50);
    const IsqlRun before = Isql(database, kMetadata);
    if (!three && Firebird(database, "UTF8")
                          .Value("SELECT TRIM(RDB$CONFIG_VALUE) FROM RDB$CONFIG "
                                 "WHERE RDB$CONFIG_NAME = 'GCPolicy'") == SqlValue("cooperative")) {
        // A Firebird 4 server reads databases.conf as it starts, before run-migration-tests
        // writes this database's entry: there RDB$CONFIG shows the server's setting, and the
        // conversion goes (the embedded run, and Firebird 5's server, meet the refusal).
        EXPECT_TRUE(IsqlScript(database, "PelmUdf-key-columns.sql").ok);
        return;
    }
    const IsqlRun refused = three ? IsqlScript(database, "PelmUdf-key-columns.sql")
                                  : IsqlKeyColumns(database);  // RDB$CONFIG comes first
    EXPECT_FALSE(refused.ok) << refused.output;
    EXPECT_NE(refused.output.find("PELMUDF_STOPPED_NOTHING_CHANGED"), std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find(three ? "unless GCPolicy = cooperative for this database: set "
                                          "it in databases.conf, restart the server, then say so"
                                        : "the database's GCPolicy is combined: "),
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("restart the server"), std::string::npos) << refused.output;
    EXPECT_EQ(Isql(database, kMetadata).output, before.output);
    if (three) {
        EXPECT_TRUE(IsqlKeyColumns(database).ok);
    }
    const std::string legacy =
        MakeCustomers({"gc_legacy.fdb", "DEFAULT CHARACTER SET UTF8", "PelmUdf.sql"}, 50);
    const IsqlRun converted = IsqlScript(legacy, "PelmUdf-key-columns.sql");
    EXPECT_TRUE(converted.ok) << converted.output;
}

// A row an application holds (changed, not yet committed) when the conversion comes to it: the
// batch goes again a row at a time and leaves it, the next ones come back to it, and the
// conversion ends once the application has committed and the row is keyed. On a server only.
TEST(KeyColumns, ARowAnApplicationHoldsIsLeftUntilItCommits) {
    if (Server().empty() || FirebirdMajor() >= 6) {
        return;
    }
    const std::string database =
        MakeCustomers({"row_held.fdb", "DEFAULT CHARACTER SET UTF8", "PelmUdf-udr-utf8.sql"}, 300);
    Firebird holder(database, "UTF8");
    holder.Execute("UPDATE CUSTOMER SET NAME = 'Fábio Leão' WHERE ID = 7");
    auto run = std::async(std::launch::async, [&] { return IsqlKeyColumns(database); });
    EXPECT_EQ(run.wait_for(std::chrono::seconds(4)), std::future_status::timeout);
    holder.Commit();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const IsqlRun done = run.get();
    ASSERT_TRUE(done.ok) << done.output;
    EXPECT_NE(done.output.find(" rows keyed, 1 held by other transactions left for the next batch"),
              std::string::npos)
        << done.output;
    Firebird db(database, "UTF8");
    EXPECT_EQ(db.Value(kDiffering), SqlValue("0"));
    EXPECT_EQ(db.Value("SELECT NAME_KEY2 FROM CUSTOMER WHERE ID = 7"), SqlValue("F100L000"));
}

// A shop at work through the whole conversion: two writers renaming and deleting random rows,
// each change in a transaction of its own, and a reader searching all along, as an application
// does before the conversion (by PL_SOUNDEX(NAME)) and, once the computed index has made way
// (its plan says so), reconnected, by the key column. The conversion finishes, every row left
// has the function's key, and every search the reader ran went through an index. The time with
// the writers and on a copy left alone goes to the output (docs/benchmarks.md). On a server
// only; on 6 the conversion goes only with no other attachment.
TEST(KeyColumns, FinishesWhileWritersChangeRowsAndEverySearchUsesAnIndex) {
    if (Server().empty() || FirebirdMajor() >= 6) {
        return;
    }
    // PELMUDF_CONVERSION_ROWS sets another size, for the figures in docs/benchmarks.md.
    const int kRows =
        Env("PELMUDF_CONVERSION_ROWS").empty() ? 24000 : std::stoi(Env("PELMUDF_CONVERSION_ROWS"));
    const auto make = [kRows](const std::string& file) {
        const std::string database = DatabaseName(file);
        const IsqlRun made = CreateDatabase(file, "DEFAULT CHARACTER SET UTF8",
                                            "INPUT '" + Script("PelmUdf-udr-utf8.sql") + "';\n" +
                                                R"(
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(100));
CREATE INDEX CUSTOMER_KEY ON CUSTOMER COMPUTED BY (PL_SOUNDEX(NAME));
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE I INTEGER = 0;
BEGIN
    WHILE (I < )" + std::to_string(kRows) +
                                                R"() DO BEGIN
        INSERT INTO CUSTOMER (ID, NAME) VALUES (:I,
            DECODE(MOD(:I, 7), 0, 'José', 1, 'Maria', 2, 'João', 3, 'Antônio', 4, 'Conceição',
                   5, 'Luíza', 'Fábio') || ' ' ||
            DECODE(MOD(:I / 7, 9), 0, 'da Silva', 1, 'Santos', 2, 'Gonçalves', 3, 'Souza',
                   4, 'Müller', 5, 'Araújo', 6, 'Peçanha', 7, 'Leão', 'Brandão') || ' ' || :I);
        I = I + 1;
    END
END^
SET TERM ; ^
COMMIT;
)");
        EXPECT_TRUE(made.ok) << made.output;
        return database;
    };
    const std::string batches =
        "SELECT RDB$SET_CONTEXT('USER_SESSION', 'PELMUDF_BATCH_ROWS', 2000) FROM RDB$DATABASE;\n";
    const auto timed = [&](const std::string& database) {
        const auto start = std::chrono::steady_clock::now();
        IsqlRun run = IsqlKeyColumns(database, batches);
        return std::make_pair(run, std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
    };
    const std::string alone = make("shop_alone.fdb");
    const auto [aloneRun, aloneMs] = timed(alone);
    ASSERT_TRUE(aloneRun.ok) << aloneRun.output;

    const std::string database = make("shop.fdb");
    const char* const names[] = {"José da Silva",    "Maria Gonçalves", "João Müller",
                                 "Conceição Araújo", "Luíza Peçanha",   "Fábio Leão"};
    std::atomic<bool> stop{false};
    struct Writer {
        std::atomic<int> renamed{0};
        int deleted = 0;
        int conflicts = 0;
        std::vector<std::string> failures;
    };
    Writer writers[2];
    // Rows a writer deletes, for the other: Firebird 3 was seen to fail an update or delete of
    // a row the other writer deleted meanwhile with "cannot update erased record". That race
    // is the writers' own; the same error over a row no writer touched would be the
    // conversion's doing.
    std::mutex deletedLock;
    std::set<std::string> deletedBy[2];
    const auto deletedByTheOther = [&](int w, const std::string& id) {
        const std::lock_guard<std::mutex> hold(deletedLock);
        return deletedBy[1 - w].count(id) > 0;
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            Firebird db(database, "UTF8");
            std::mt19937 random(static_cast<unsigned>(w + 1));
            Writer& mine = writers[w];
            while (!stop) {
                const std::string id = std::to_string(random() % kRows);
                try {
                    if (random() % 4 == 0) {
                        {
                            const std::lock_guard<std::mutex> hold(deletedLock);
                            deletedBy[w].insert(id);
                        }
                        db.Execute("DELETE FROM CUSTOMER WHERE ID = ?", {id});
                        ++mine.deleted;
                    } else {
                        db.Execute("UPDATE CUSTOMER SET NAME = ? WHERE ID = ?",
                                   {std::string(names[random() % 6]) + " " + id, id});
                        ++mine.renamed;
                    }
                    db.Commit();
                } catch (const FirebirdError& e) {
                    const std::string what = e.what();
                    if (what.find("update conflicts with concurrent update") != std::string::npos ||
                        what.find("deadlock") != std::string::npos ||
                        (what.find("cannot update erased record") != std::string::npos &&
                         deletedByTheOther(w, id))) {
                        ++mine.conflicts;
                    } else if (mine.failures.size() < 5) {
                        mine.failures.push_back(what);
                    }
                    try {
                        db.Commit();
                    } catch (const FirebirdError& lost) {
                        // The server gone: a failure of the test, not an abort of its program.
                        mine.failures.push_back(std::string("then: ") + lost.what());
                        break;
                    }
                }
            }
        });
    }
    std::atomic<int> searches{0};
    int byKey = 0;
    std::vector<std::string> unindexed;
    std::vector<std::string> readerFailures;
    int atTheSwap = 0;
    threads.emplace_back([&] {
        auto db = std::make_unique<Firebird>(database, "UTF8");
        bool keyed = false;
        for (int i = 0; !stop; ++i) {
            const std::string name = names[i % 6];
            try {
                const std::string sql =
                    keyed ? "SELECT ID FROM CUSTOMER WHERE NAME_KEY = PL_SOUNDEX(?)"
                          : "SELECT ID FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = PL_SOUNDEX(?)";
                Firebird::Statement search(*db, sql);
                const std::string plan = search.Plan();
                // While the indexes change places the old search's plan may name the
                // computed index by its number (INDEX (<index id 2>)): it still uses it.
                if (plan.find(keyed ? "INDEX (CUSTOMER_KEY)" : "INDEX (") == std::string::npos) {
                    if (keyed) {
                        unindexed.push_back(std::to_string(byKey) +
                                            " searches by the key "
                                            "column in: " +
                                            plan);
                    } else {
                        // The computed index has made way: as an application does after the
                        // conversion, reconnect and search by the key column.
                        keyed = true;
                        db.reset();
                        db = std::make_unique<Firebird>(database, "UTF8");
                    }
                    continue;
                }
                search.Run({name});
                ++searches;
                byKey += keyed ? 1 : 0;
                db->Commit();
            } catch (const FirebirdError& e) {
                // A statement prepared at the very moment the indexes change places may fail
                // once (Firebird 4 and 5: there is no index in table ... with id ...).
                const std::string what = e.what();
                if (what.find("there is no index in table") != std::string::npos ||
                    what.find("index unexpectedly deleted") != std::string::npos) {
                    ++atTheSwap;
                } else if (readerFailures.size() < 5) {
                    readerFailures.push_back(what);
                }
            }
        }
    });
    // The application at work first: the reader and both writers have done something.
    for (int i = 0;
         i < 300 && (searches < 20 || writers[0].renamed < 20 || writers[1].renamed < 20); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    auto conversion = std::async(std::launch::async, [&] { return timed(database); });
    const bool finished =
        conversion.wait_for(std::chrono::seconds(150)) == std::future_status::ready;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(finished) << "the conversion did not finish in 150 s";
    const auto [run, ms] = conversion.get();
    ASSERT_TRUE(run.ok) << run.output;
    int renamed = 0;
    int deleted = 0;
    int conflicts = 0;
    for (const Writer& writer : writers) {
        EXPECT_TRUE(writer.failures.empty()) << writer.failures.front();
        renamed += writer.renamed;
        deleted += writer.deleted;
        conflicts += writer.conflicts;
    }
    std::printf(
        "PelmUdf-key-columns.sql, %d rows, server: %lld ms alone; %lld ms with 2 writers "
        "(%d renamed, %d deleted, %d update conflicts) and a reader (%d searches, %d by "
        "the key column, every one through an index; %d failed at the swap)\n",
        kRows, static_cast<long long>(aloneMs), static_cast<long long>(ms), renamed, deleted,
        conflicts, searches.load(), byKey, atTheSwap);
    EXPECT_GT(renamed, 100);
    EXPECT_GT(deleted, 30);
    EXPECT_GT(searches, 10);
    EXPECT_GT(byKey, 0);
    EXPECT_GT(searches - byKey, 10);
    EXPECT_TRUE(unindexed.empty()) << unindexed.front();
    EXPECT_TRUE(readerFailures.empty()) << readerFailures.front();
    EXPECT_LE(atTheSwap, 3);

    Firebird db(database, "UTF8");
    EXPECT_EQ(db.Value(kComputedByTheFunctions), SqlValue("0"));
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY IS NULL"), SqlValue("0"));
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY IS DISTINCT FROM "
                       "PL_SOUNDEX(NAME)"),
              SqlValue("0"));
    EXPECT_GT(std::stoi(*db.Value("SELECT COUNT(*) FROM CUSTOMER")), kRows / 2);
}

// Firebird 5 keeps each attachment's compiled statements in a cache (MaxStatementCacheSize),
// and an INSERT compiled there before the trigger existed stored rows without keys, as a
// search compiled before a switch failed after it. Where that cache is on (cached.fdb, see
// run-migration-tests), the conversion and the switches refuse while another attachment is
// open, naming it, and go once it has left; on 3 and 4 they go with it open. On 6, which runs
// no legacy UDF, the conversion alone, in the UDR form (the switches' refusals there are the
// migration tests'), which refuses there whatever the cache. On a server only: the embedded engine
// holds the database for one process.
TEST(KeyColumns, OnFirebird5TheyWaitForOtherAttachmentsWhoseStatementsAreCached) {
    if (Server().empty()) {
        return;
    }
    const bool six = FirebirdMajor() >= 6;
    const std::string database = MakeCustomers(
        {"cached.fdb", "DEFAULT CHARACTER SET UTF8", six ? "PelmUdf-udr-utf8.sql" : "PelmUdf.sql"},
        100);
    const bool refuses = FirebirdMajor() >= 5;
    std::vector<const char*> scripts = {"PelmUdf-key-columns.sql"};
    if (!six) {
        scripts.insert(scripts.end(),
                       {"PelmUdf-migrate-to-udr.sql", "PelmUdf-migrate-to-legacy.sql"});
    }
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        {
            Firebird other(database, "UTF8");
            EXPECT_EQ(
                other.Value("SELECT COUNT(*) FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = 'J200S410'"),
                SqlValue("3"));
            other.Commit();
            const IsqlRun run = IsqlScript(database, script);
            EXPECT_EQ(run.ok, !refuses) << run.output;
            if (!refuses) {
                continue;
            }
            EXPECT_NE(run.output.find("PELMUDF_STOPPED_NOTHING_CHANGED"), std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find(") is open"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(six ? "Statement format outdated): run this with no other "
                                            "attachment"
                                          : "MaxStatementCacheSize = 0"),
                      std::string::npos)
                << run.output;
        }
        const IsqlRun alone = IsqlScript(database, script);
        EXPECT_TRUE(alone.ok) << alone.output;
    }
    Firebird db(database, "UTF8");
    EXPECT_EQ(db.Value(kComputedByTheFunctions), SqlValue("0"));
    EXPECT_EQ(db.Value(kDiffering), SqlValue("0"));
    EXPECT_EQ(db.Value("SELECT TRIM(IIF(RDB$ENGINE_NAME = 'UDR', 'UDR', RDB$MODULE_NAME)) FROM "
                       "RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'PL_SOUNDEX'"),
              SqlValue(six ? "UDR" : "PelmUdf"));
}

// Key columns made before every key had a column that holds it: the recipe's ASCII column and
// a NONE column as the conversion made them, over rows already there. The script changes both
// to WIN1252 in place, keys unchanged, with their triggers, indexes and comments, and the names
// that ASCII refused go in afterwards.
TEST(KeyColumnsCharset, ChangeAsciiAndNoneKeyColumnsInPlace) {
    const std::vector<ExportCase> names = FixtureNames();
    for (const Form& form : kForms) {
        if (FirebirdMajor() >= 6 && std::string(form.declarations) == "PelmUdf.sql") {
            continue;  // 6 runs no legacy UDF: no trigger of the legacy form can key there
        }
        SCOPED_TRACE(form.declarations);
        const std::string file = std::string("charset_") + form.file;
        const std::string database = DatabaseName(file);
        const IsqlRun made =
            CreateDatabase(file, form.charset, "INPUT '" + Script(form.declarations) + "';\n" + R"(
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(100));
ALTER TABLE CUSTOMER ADD NAME_KEY VARCHAR(101) CHARACTER SET ASCII;
ALTER TABLE CUSTOMER ADD CITY VARCHAR(20);
COMMENT ON COLUMN CUSTOMER.NAME_KEY IS 'the phonetic key';
CREATE TABLE SUPPLIER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(100),
    NAME_KEY VARCHAR(1024) CHARACTER SET NONE);
COMMENT ON COLUMN SUPPLIER.NAME_KEY IS 'PelmUdf key column, kept by the trigger SUPPLIER_NAME_KEY, of the index computed by:
SUPPLIER_KEY
unique
(PL_SOUNDEX(NAME) || ID)';
SET TERM ^ ;
CREATE TRIGGER CUSTOMER_NAME_KEY FOR CUSTOMER ACTIVE BEFORE INSERT OR UPDATE POSITION 32767
AS
BEGIN
    NEW.NAME_KEY = PL_SOUNDEX(NEW.NAME);
END^
CREATE TRIGGER SUPPLIER_NAME_KEY FOR SUPPLIER ACTIVE BEFORE INSERT OR UPDATE POSITION 32767
AS
    DECLARE NAME TYPE OF COLUMN SUPPLIER.NAME;
BEGIN
    NAME = NEW.NAME;
    NEW.NAME_KEY = (PL_SOUNDEX(NAME) || NEW.ID);
END^
COMMIT^
EXECUTE BLOCK AS
    DECLARE I INTEGER = 0;
BEGIN
    WHILE (I < 2000) DO BEGIN
        INSERT INTO CUSTOMER (ID, NAME, CITY) VALUES (:I,
            DECODE(MOD(:I, 5), 0, 'Jose', 1, 'Maria', 2, 'Joao', 3, 'Antonio', 'Fabio') || ' ' ||
            DECODE(MOD(:I / 5, 4), 0, 'da Silva', 1, 'Santos', 2, 'Souza', 'Leao'), 'Blumenau');
        I = I + 1;
    END
END^
SET TERM ; ^
COMMIT;
CREATE INDEX CUSTOMER_NAME_KEY ON CUSTOMER (NAME_KEY);
CREATE UNIQUE INDEX SUPPLIER_KEY ON SUPPLIER (NAME_KEY);
COMMIT;
)");
        ASSERT_TRUE(made.ok) << made.output;
        const bool none = std::string(form.charset).empty();
        std::vector<SqlValue> keysBefore;
        {
            Firebird db(database, none ? "WIN1252" : "UTF8");
            for (std::size_t i = 0; i < names.size(); ++i) {
                db.Execute("INSERT INTO SUPPLIER (ID, NAME) VALUES (?, ?)",
                           {std::to_string(i), none ? names[i].argument : Utf8(names[i].argument)});
            }
            db.Commit();
            keysBefore = Firebird(database, "UTF8")
                             .Column("SELECT ID || ' ' || NAME_KEY FROM CUSTOMER ORDER BY ID");
        }

        if (!Server().empty()) {
            // Another attachment open: it stops, having added no column.
            Firebird other(database, "UTF8");
            const IsqlRun refused = IsqlScript(database, "PelmUdf-key-columns-charset.sql");
            EXPECT_FALSE(refused.ok);
            EXPECT_NE(refused.output.find("PELMUDF_STOPPED_NOTHING_CHANGED"), std::string::npos)
                << refused.output;
            EXPECT_NE(refused.output.find(") is open"), std::string::npos) << refused.output;
            EXPECT_EQ(other.Value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME "
                                  "STARTING WITH 'PELMUDF$'"),
                      SqlValue("0"));
        }
        const IsqlRun run = IsqlScript(database, "PelmUdf-key-columns-charset.sql");
        ASSERT_TRUE(run.ok) << run.output;
        for (const char* changed :
             {"CUSTOMER.NAME_KEY: now CHARACTER SET WIN1252, its keys copied",
              "SUPPLIER.NAME_KEY: now CHARACTER SET WIN1252, keyed again by (PL_SOUNDEX(NAME) || "
              "ID)"}) {
            EXPECT_NE(run.output.find(changed), std::string::npos) << changed << "\n" << run.output;
        }

        {
            Firebird db(database, "UTF8");
            EXPECT_EQ(db.Column("SELECT TRIM(RF.RDB$RELATION_NAME) || ' ' || RF.RDB$FIELD_POSITION "
                                "|| ' ' || F.RDB$CHARACTER_SET_ID || ' ' || "
                                "COALESCE(F.RDB$CHARACTER_LENGTH, 0) FROM RDB$RELATION_FIELDS RF "
                                "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                "WHERE RF.RDB$FIELD_NAME = 'NAME_KEY' ORDER BY 1"),
                      (std::vector<SqlValue>{"CUSTOMER 2 53 101", "SUPPLIER 2 53 1024"}));
            EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME "
                               "STARTING WITH 'PELMUDF$'"),
                      SqlValue("0"));
            EXPECT_EQ(
                db.Value("SELECT CAST(RDB$DESCRIPTION AS VARCHAR(100)) FROM RDB$RELATION_FIELDS "
                         "WHERE RDB$RELATION_NAME = 'CUSTOMER' AND RDB$FIELD_NAME = 'NAME_KEY'"),
                SqlValue("the phonetic key"));
            EXPECT_EQ(db.Column("SELECT ID || ' ' || NAME_KEY FROM CUSTOMER ORDER BY ID"),
                      keysBefore);
            for (std::size_t i = 0; i < names.size(); ++i) {
                EXPECT_EQ(
                    db.Value("SELECT NAME_KEY FROM SUPPLIER WHERE ID = ?", {std::to_string(i)}),
                    SqlValue(Utf8(names[i].expected) + std::to_string(i)))
                    << Describe(names[i]);
            }
            const std::string search = "SELECT ID FROM CUSTOMER WHERE NAME_KEY = PL_SOUNDEX(?)";
            EXPECT_NE(db.Plan(search).find("INDEX (CUSTOMER_NAME_KEY)"), std::string::npos)
                << db.Plan(search);
            EXPECT_EQ(db.Value("SELECT RDB$UNIQUE_FLAG FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                               "'SUPPLIER_KEY'"),
                      SqlValue("1"));
            // The triggers are back: the names ASCII refused now go in, each found by its key.
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string id = std::to_string(100000 + i);
                db.Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (?, ?)",
                           {id, Utf8(names[i].argument)});
                ExpectKeyReadBackAndFound(db, id, names[i]);
            }
            db.Commit();
        }
        const IsqlRun again = IsqlScript(database, "PelmUdf-key-columns-charset.sql");
        EXPECT_TRUE(again.ok) << again.output;
        EXPECT_NE(again.output.find("no key column is left in CHARACTER SET ASCII or NONE"),
                  std::string::npos)
            << again.output;
    }
}

}  // namespace
}  // namespace pelmudf::test_support
