// Switching a database in use between the legacy and the UDR declarations, with the shipped
// scripts, while another attachment stays open and keeps searching: the keys, rows, views and
// indexes stay, and every attachment's search goes through the index again once the switch is
// done. Run by run-migration-tests against an embedded engine (the scripts run in this process,
// as a second attachment of the same engine) and against a server of its own (the scripts run
// through isql over TCP, as the Firebird guide gives them).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "functions/functions.h"
#include "script_support.h"

namespace pelmudf::test_support {
namespace {

// What the migration to UDR declares: every UDR function but the opt-in ones.
int UdrFunctionsDeclaredByDefault() {
    int count = 0;
    for (const pelmudf::FunctionInfo& f : pelmudf::kFunctions) {
        count += pelmudf::Declares(f, pelmudf::kFirebirdUdr) && !f.optIn ? 1 : 0;
    }
    return count;
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a shipped script as a DBA would: through isql on a server, and in an attachment of
// this process on the embedded engine (which holds the database for this process alone). The
// search runs after it in the same attachment, and its plan is part of the output.
IsqlRun RunScript(const std::string& database, const std::string& name, const std::string& search) {
    if (!Server().empty()) {
        return Isql(database, "INPUT '" + Script(name) + "';\nSET PLAN ON;\n" + search + ";\n");
    }
    try {
        Firebird db(database, "UTF8");
        db.RunScript(ReadFile(Script(name)));
        return {true, db.Plan(search)};
    } catch (const FirebirdError& e) {
        return {false, e.what()};
    }
}

const char* const kSearch = "SELECT ID FROM CUSTOMER WHERE NAME_KEY = PL_SOUNDEX('JOSE DA SYLVA')";
// The keys the view computes, and those the trigger stored.
const char* const kKeys =
    "SELECT K || ' ' || NAME_KEY FROM CUSTOMER_KEYS JOIN CUSTOMER USING (ID) ORDER BY ID";

// The search with the key it looks for written out: on Firebird 6 nothing may call the legacy
// functions (a statement that does fails at prepare, Data type unknown, or crashes the server),
// so before a database restored in the legacy form is switched, this is how it is searched.
const char* const kStoredSearch = "SELECT ID FROM CUSTOMER WHERE NAME_KEY = 'J200S410'";
// The keys kKeys gives, from the stored keys alone.
const char* const kStoredKeys = "SELECT NAME_KEY || ' ' || NAME_KEY FROM CUSTOMER ORDER BY ID";

bool UsesIndex(const std::string& plan, const std::string& index = "CUSTOMER_KEY") {
    return UnqualifiedPlan(plan).find("INDEX (" + index + ")") != std::string::npos;
}

// Firebird 6 refuses the way back to the legacy form, naming itself and why.
void ExpectRefusedAsFirebird6(const IsqlRun& run, const std::string& what) {
    EXPECT_FALSE(run.ok) << what;
    EXPECT_NE(run.output.find("PELMUDF_STOPPED_NOTHING_CHANGED"), std::string::npos)
        << what << ": " << run.output;
    EXPECT_NE(run.output.find("Firebird 6."), std::string::npos) << what << ": " << run.output;
    EXPECT_NE(run.output.find(" runs no legacy UDF soundly (declared, they fail with Data type "
                              "unknown or crash the server): nothing was changed"),
              std::string::npos)
        << what << ": " << run.output;
}

std::string EngineOf(Firebird& db) {
    db.Commit();
    return db
        .Value(
            "SELECT TRIM(COALESCE(RDB$ENGINE_NAME, 'legacy')) FROM RDB$FUNCTIONS "
            "WHERE RDB$FUNCTION_NAME = 'PL_SOUNDEX'")
        .value_or("none");
}

// A UTF8 database declared by `declarations`, with a table of `rows` names, their keys in a
// column kept by a trigger with an ordinary index (the Firebird guide's recipe), a view over the
// key, and then what `more` makes. On Firebird 6 one in the legacy form comes from an older
// Firebird (CreateDatabase).
std::string MakeCustomers(const std::string& file, const std::string& declarations, int rows,
                          const std::string& more = "") {
    const std::string database = DatabaseName(file);
    const IsqlRun made = CreateDatabase(file, "DEFAULT CHARACTER SET UTF8",
                                        "INPUT '" + Script(declarations) + "';\n" + R"(
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(100),
                       NAME_KEY VARCHAR(1024) CHARACTER SET NONE);
SET TERM ^ ;
CREATE TRIGGER CUSTOMER_NAME_KEY FOR CUSTOMER ACTIVE BEFORE INSERT OR UPDATE POSITION 32767 AS
BEGIN
    NEW.NAME_KEY = PL_SOUNDEX(NEW.NAME);
END^
SET TERM ; ^
CREATE INDEX CUSTOMER_KEY ON CUSTOMER (NAME_KEY);
CREATE VIEW CUSTOMER_KEYS (ID, K) AS SELECT ID, PL_SOUNDEX(NAME) FROM CUSTOMER;
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE I INTEGER = 0;
BEGIN
    WHILE (I < )" + std::to_string(rows) +
                                            R"() DO BEGIN
        INSERT INTO CUSTOMER (ID, NAME) VALUES (:I,
            DECODE(MOD(:I, 7), 0, 'José', 1, 'Maria', 2, 'João', 3, 'Antônio', 4, 'Conceição',
                   5, 'Luíza', 'Fábio') || ' ' ||
            DECODE(MOD(:I / 7, 11), 0, 'da Silva', 1, 'Santos', 2, 'Gonçalves', 3, 'Souza',
                   4, 'Müller', 5, 'Araújo', 6, 'Peçanha', 7, 'Leão', 8, 'Brandão', 9, 'Ávila',
                   'Fernandes') || ' ' || DECODE(MOD(:I / 77, 5), 0, 'Neto', 1, 'Filho',
                   2, 'Júnior', 3, 'Sobrinho', ''));
        I = I + 1;
    END
END^
SET TERM ; ^
INSERT INTO CUSTOMER (ID, NAME) VALUES (-1, 'JOSE DA SYLVA');
COMMIT;
)" + more);
    EXPECT_TRUE(made.ok) << made.output;
    return database;
}

// Another attachment that searches over and over, each time in a new transaction and with a
// new statement, noting every search that missed the index or failed, and when it began.
class Bystander {
  public:
    explicit Bystander(const std::string& database) : db_(database, "UTF8") {}
    Bystander(const std::string& database, std::string search, std::string index = "CUSTOMER_KEY")
        : db_(database, "UTF8"), search_(std::move(search)), index_(std::move(index)) {}
    ~Bystander() { Stop(); }

    void Start() {
        stop_ = false;
        thread_ = std::thread([this] {
            while (!stop_) {
                const auto began = Clock::now();
                std::string miss;
                try {
                    Firebird::Statement statement(db_, search_);
                    if (!UsesIndex(statement.Plan(), index_)) {
                        miss = statement.Plan();
                    }
                    statement.Run({});
                    db_.Commit();
                } catch (const FirebirdError& e) {
                    miss = e.what();
                }
                slowest_ = std::max(slowest_, Clock::now() - began);
                if (!miss.empty()) {
                    misses_.push_back({began, miss});
                }
                ++searches_;
                // An application's searches come with gaps between them, where the switches,
                // which refuse while another attachment holds a statement, find their moment.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    Firebird& Db() { return db_; }

    struct Miss {
        Clock::time_point began;
        std::string what;
    };
    std::vector<Miss> misses_;
    int searches_ = 0;
    Clock::duration slowest_{};

  private:
    Firebird db_;
    const std::string search_ = kSearch;
    const std::string index_ = "CUSTOMER_KEY";
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// An index computed by PL_SOUNDEX, made with the database. A database brought to Firebird 6 has
// it inactive: 6 restoring a backup builds its indexes, and building one computed by a legacy
// function crashes it (the Firebird guide asks to make them inactive, or key columns, first).
std::string ComputedIndex() {
    std::string ddl =
        "CREATE INDEX CUSTOMER_SOUNDS ON CUSTOMER COMPUTED BY (PL_SOUNDEX(NAME));\n"
        "COMMIT;\n";
    if (FirebirdMajor() >= 6) {
        ddl += "ALTER INDEX CUSTOMER_SOUNDS INACTIVE;\nCOMMIT;\n";
    }
    return ddl;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

int Rows() {
    const std::string rows = Env("PELMUDF_MIGRATION_ROWS");
    return rows.empty() ? 20000 : std::stoi(rows);
}

const std::pair<const char*, const char*> kBothWays[] = {
    {"PelmUdf-migrate-to-udr.sql", "UDR"}, {"PelmUdf-migrate-to-legacy.sql", "legacy"}};

// The switch to the UDR form, then back, while a second attachment searches all along. On
// Firebird 6, whose database in the legacy form is one restored from an older version, the way
// back is refused, changing nothing, and the switch to the UDR form runs once more over the UDR
// form, the other attachment searching all along. The figures printed are the ones the Firebird
// guide gives (PELMUDF_MIGRATION_ROWS=100000).
TEST(Migration, OneStepEachWayWithAnotherAttachmentSearching) {
    const std::string database = MakeCustomers("switch.fdb", "PelmUdf.sql", Rows());
    const bool six = FirebirdMajor() >= 6;
    std::vector<SqlValue> keys;
    std::vector<SqlValue> found;
    {
        Firebird db(database, "UTF8");
        keys = db.Column(six ? kStoredKeys : kKeys);
        found = db.Column(six ? kStoredSearch : kSearch);
        ASSERT_EQ(keys.size(), static_cast<std::size_t>(Rows() + 1));
        const std::string plan = db.Plan(six ? kStoredSearch : kSearch);
        ASSERT_TRUE(UsesIndex(plan)) << plan;
    }

    struct Step {
        const char* script;
        const char* engine;  // after it
        bool refused;
    };
    const std::vector<Step> steps =
        six ? std::vector<Step>{{"PelmUdf-migrate-to-udr.sql", "UDR", false},
                                {"PelmUdf-migrate-to-legacy.sql", "UDR", true},
                                {"PelmUdf-migrate-to-udr.sql", "UDR", false}}
            : std::vector<Step>{{"PelmUdf-migrate-to-udr.sql", "UDR", false},
                                {"PelmUdf-migrate-to-legacy.sql", "legacy", false}};
    for (std::size_t step = 0; step < steps.size(); ++step) {
        const auto& [script, engine, refused] = steps[step];
        // On Firebird 6 nothing may call the legacy functions: until the first switch is done,
        // the other attachment searches for the key written out.
        const bool legacyBefore = six && step == 0;
        Bystander bystander(database, legacyBefore ? kStoredSearch : kSearch);
        bystander.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Firebird 3 was seen to die at the script's COMMIT while this attachment prepared and
        // ran its search again and again: there, as the Firebird guide asks, it stays attached
        // but runs nothing while the script runs, and searches again after it.
        const bool quiet = FirebirdMajor() == 3;
        if (quiet) {
            bystander.Stop();
        }
        // The script goes only while the other attachment holds no prepared statement, which
        // this one does for a moment in every search: a DBA runs it again.
        Clock::time_point began;
        IsqlRun run;
        for (int attempt = 0; attempt < 100; ++attempt) {
            began = Clock::now();
            run = RunScript(database, script, kSearch);
            if (run.output.find("prepared statements") == std::string::npos) {
                break;
            }
        }
        const auto ended = Clock::now();
        if (quiet) {
            bystander.Start();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bystander.Stop();

        if (refused) {
            ExpectRefusedAsFirebird6(run, script);
        } else {
            ASSERT_TRUE(run.ok) << script << ": " << run.output;
            EXPECT_TRUE(UsesIndex(run.output)) << "the switching attachment: " << run.output;
        }
        // With the keys in a column, no index is built again: no search misses it or fails,
        // while the script runs or after.
        for (const auto& miss : bystander.misses_) {
            ADD_FAILURE() << script << ": " << miss.what;
        }
        std::printf(
            "%s, %d rows, %s: script %.0f ms; the other attachment: %d searches, %zu "
            "missed the index or failed, slowest %.0f ms\n",
            script, Rows(), Server().empty() ? "embedded" : "server", Ms(ended - began),
            bystander.searches_, bystander.misses_.size(), Ms(bystander.slowest_));

        Firebird fresh(database, "UTF8");
        for (Firebird* db : {&bystander.Db(), &fresh}) {
            EXPECT_EQ(EngineOf(*db), engine) << script;
            EXPECT_TRUE(UsesIndex(db->Plan(kSearch))) << script << ": " << db->Plan(kSearch);
            EXPECT_EQ(db->Column(kKeys), keys) << script;
            EXPECT_EQ(db->Column(kSearch), found) << script;
        }
        // The trigger keys through the new form, and still depends on the function, which
        // keeps the function from being dropped under it and lets the scripts find it.
        fresh.Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (?, 'Fábio Leão')",
                      {std::to_string(-10 - static_cast<int>(step))});
        EXPECT_EQ(fresh.Value("SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY IS DISTINCT FROM "
                              "PL_SOUNDEX(NAME)"),
                  SqlValue("0"));
        fresh.Commit();
        keys = fresh.Column(kKeys);
        EXPECT_EQ(fresh.Value("SELECT COUNT(*) FROM RDB$DEPENDENCIES WHERE RDB$DEPENDENT_NAME = "
                              "'CUSTOMER_NAME_KEY' AND RDB$DEPENDED_ON_NAME = 'PL_SOUNDEX'"),
                  SqlValue("1"))
            << script;
    }
}

// An attachment that keeps statements prepared before the switch, as a statement cache does:
// an INSERT prepared before a switch from the legacy form that runs after the indexes were
// built again kills Firebird 3 and 4, so the switch refuses while one is held, naming the
// attachment, and goes once they are let go. On Firebird 6 the statements held reach no legacy
// function (there one that does fails or crashes the server), and the way back is refused
// before anything (OneStepEachWayWithAnotherAttachmentSearching).
TEST(Migration, RefusesWhileAnotherAttachmentHoldsPreparedStatements) {
    const std::string database = MakeCustomers("held.fdb", "PelmUdf.sql", 200);
    const bool six = FirebirdMajor() >= 6;
    for (const auto& [script, engine] : kBothWays) {
        if (six && engine == std::string("legacy")) {
            continue;
        }
        Firebird other(database, "UTF8");
        auto insert = std::make_unique<Firebird::Statement>(
            other, six ? "SELECT NAME FROM CUSTOMER WHERE ID = ?"
                       : "INSERT INTO CUSTOMER (ID, NAME) VALUES (?, 'Ana Souza')");
        auto search = std::make_unique<Firebird::Statement>(other, six ? kStoredSearch : kSearch);
        insert->Run({engine == std::string("UDR") ? "5000" : "5001"});
        const std::vector<SqlValue> found = search->Run({});
        other.Commit();

        const IsqlRun refused = RunScript(database, script, kSearch);
        EXPECT_FALSE(refused.ok) << script;
        EXPECT_NE(refused.output.find("PELMUDF_STOPPED_NOTHING_CHANGED"), std::string::npos)
            << refused.output;
        EXPECT_NE(refused.output.find("holds 2 prepared statements"), std::string::npos)
            << refused.output;
        EXPECT_NE(EngineOf(other), engine) << script;
        EXPECT_EQ(search->Run({}), found);
        other.Commit();

        insert.reset();
        search.reset();
        const IsqlRun run = RunScript(database, script, kSearch);
        ASSERT_TRUE(run.ok) << script << ": " << run.output;
        EXPECT_EQ(EngineOf(other), engine);
        EXPECT_TRUE(UsesIndex(other.Plan(kSearch))) << other.Plan(kSearch);
        EXPECT_EQ(other.Column(kSearch), found);
    }
}

// An application's statement running while a switch comes: Firebird 3 was seen to leave such
// statements spinning in the engine for minutes after the switch, so every version refuses
// while one runs, naming it, and does so at once; once it has ended the switch goes. Not on 6,
// where the legacy form's trigger cannot run.
TEST(Migration, RefusesAtOnceWhileAnotherAttachmentRunsAStatement) {
    if (FirebirdMajor() >= 6) {
        return;
    }
    const std::string database = MakeCustomers("running.fdb", "PelmUdf.sql", 200);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        Firebird other(database, "UTF8");
        // Renames the rows over and over, through the trigger, for four seconds.
        other.Execute(R"(EXECUTE BLOCK AS
    DECLARE I INTEGER = 0;
    DECLARE UNTIL_THEN TIMESTAMP;
BEGIN
    UNTIL_THEN = DATEADD(4 SECOND TO CAST('NOW' AS TIMESTAMP));
    WHILE (CAST('NOW' AS TIMESTAMP) < UNTIL_THEN) DO BEGIN
        UPDATE CUSTOMER SET NAME = NAME WHERE ID = MOD(:I, 200);
        I = I + 1;
    END
END)");
        other.Commit();
        done = true;
    });
    {
        Firebird watch(database, "UTF8");
        for (int i = 0; i < 100; ++i) {
            watch.Commit();
            if (watch.Value("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                            "MON$ATTACHMENT_ID <> CURRENT_CONNECTION") != SqlValue("0")) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const auto start = Clock::now();
    const IsqlRun refused = RunScript(database, "PelmUdf-migrate-to-udr.sql", kSearch);
    const auto took = Clock::now() - start;
    EXPECT_FALSE(refused.ok) << refused.output;
    EXPECT_NE(refused.output.find("PELMUDF_STOPPED_NOTHING_CHANGED"), std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("prepared statements, 1 of them running"), std::string::npos)
        << refused.output;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_FALSE(done) << "the statement ended before the switch came: make it longer";
    writer.join();
    const IsqlRun run = RunScript(database, "PelmUdf-migrate-to-udr.sql", kSearch);
    ASSERT_TRUE(run.ok) << run.output;
    Firebird db(database, "UTF8");
    EXPECT_EQ(EngineOf(db), "UDR");
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY IS DISTINCT FROM "
                       "PL_SOUNDEX(NAME)"),
              SqlValue("0"));
}

// The way back refuses, having changed nothing, where the UDR form for UTF8 keys names that
// Windows-1252 lacks; once those rows are gone it goes back with identical keys.
TEST(Migration, BackToLegacyRefusesTextsWindows1252LacksAndChangesNothing) {
    const std::string database = MakeCustomers("refuse.fdb", "PelmUdf-udr-utf8.sql", 50);
    const char* const lacking[] = {"\u0141ukasz Wa\u0142\u0119sa", "\u6771\u4eac Silva",
                                   "\u0218tefan \u0150rs"};
    std::vector<SqlValue> keys;
    {
        Firebird db(database, "UTF8");
        for (int i = 0; i < 3; ++i) {
            db.Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (?, ?)",
                       {std::to_string(1000 + i), std::string(lacking[i])});
        }
        db.Commit();
        keys = db.Column(kKeys);
        EXPECT_EQ(db.Column("SELECT K FROM CUSTOMER_KEYS WHERE ID >= 1000 ORDER BY ID"),
                  (std::vector<SqlValue>{"L220W420", "S410", "S315O620"}));
    }
    // The Firebird guide's query for them, before going back.
    const IsqlRun finder = Isql(database, R"(
SET TERM ^ ;
EXECUTE BLOCK RETURNS (ID INTEGER, NAME VARCHAR(100) CHARACTER SET UTF8) AS
    DECLARE WINDOWS VARCHAR(100) CHARACTER SET WIN1252;
BEGIN
    FOR SELECT ID, NAME FROM CUSTOMER INTO :ID, :NAME DO BEGIN
        WINDOWS = NAME;
        WHEN GDSCODE ARITH_EXCEPT, GDSCODE TRANSLITERATION_FAILED DO SUSPEND;
    END
END^
SET TERM ; ^
)");
    ASSERT_TRUE(finder.ok) << finder.output;
    for (const char* id : {"1000 \u0141ukasz", "1001 \u6771\u4eac", "1002 \u0218tefan"}) {
        const std::string row = id;
        const std::size_t at = finder.output.find(row.substr(0, 4));
        EXPECT_NE(at, std::string::npos) << finder.output;
        EXPECT_NE(finder.output.find(row.substr(5), at), std::string::npos) << finder.output;
    }
    EXPECT_EQ(finder.output.find("Jos\u00e9"), std::string::npos) << finder.output;

    Bystander bystander(database);
    const IsqlRun refused = RunScript(database, "PelmUdf-migrate-to-legacy.sql", kSearch);
    const bool six = FirebirdMajor() >= 6;
    if (six) {
        // There the version is the reason, before anything is read.
        ExpectRefusedAsFirebird6(refused, "with texts Windows-1252 lacks");
    } else {
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.output.find("PELMUDF_STOPPED_NOTHING_CHANGED"), std::string::npos)
            << refused.output;
    }
    EXPECT_EQ(
        refused.output.find("table CUSTOMER, column NAME: 3 rows with no Windows-1252 form") !=
            std::string::npos,
        !six)
        << refused.output;

    Firebird& db = bystander.Db();
    EXPECT_EQ(EngineOf(db), "UDR");
    EXPECT_EQ(db.Column(kKeys), keys);
    EXPECT_TRUE(UsesIndex(db.Plan(kSearch))) << db.Plan(kSearch);
    EXPECT_EQ(
        db.Value("SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
        SqlValue("0"));

    db.Execute("DELETE FROM CUSTOMER WHERE ID >= 1000");
    db.Commit();
    // Time for a garbage collector thread to meet the deleted rows, were there one (see
    // run-migration-tests).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    keys.resize(keys.size() - 3);
    const IsqlRun back = RunScript(database, "PelmUdf-migrate-to-legacy.sql", kSearch);
    if (six) {
        ExpectRefusedAsFirebird6(back, "without them");
        EXPECT_EQ(EngineOf(db), "UDR");
        EXPECT_EQ(db.Column(kKeys), keys);
        return;
    }
    ASSERT_TRUE(back.ok) << back.output;
    EXPECT_EQ(EngineOf(db), "legacy");
    EXPECT_EQ(db.Column(kKeys), keys);
    EXPECT_TRUE(UsesIndex(db.Plan(kSearch))) << db.Plan(kSearch);
}

// An index computed by the functions would be computed by a UDR after the switch, which the
// garbage collector thread of every released Firebird dies on. The switch refuses, naming it
// and the way out, unless the database collects its garbage cooperatively: Firebird 4 and 5
// say so in RDB$CONFIG (this runner sets GCPolicy = cooperative), on Firebird 3 the DBA does.
// Once the index is a key column, the switch goes everywhere.
TEST(Migration, ToUdrRefusesIndexesComputedByTheFunctionsUnlessTheGarbageIsCollectedCooperatively) {
    const std::string database = MakeCustomers("computed.fdb", "PelmUdf.sql", 300, ComputedIndex());
    const std::string byExpression =
        "SELECT ID FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = PL_SOUNDEX('JOSE DA SYLVA')";
    const char* const named = "index CUSTOMER_SOUNDS on CUSTOMER is computed by the functions";
    const IsqlRun first = IsqlScript(database, "PelmUdf-migrate-to-udr.sql");
    const std::string said =
        "SELECT RDB$SET_CONTEXT('USER_SESSION', 'PELMUDF_GC_COOPERATIVE', 'yes') FROM "
        "RDB$DATABASE;\nINPUT '" +
        Script("PelmUdf-migrate-to-udr.sql") + "';\n";
    if (FirebirdMajor() == 4 || FirebirdMajor() >= 6) {
        ASSERT_TRUE(first.ok) << first.output;
    } else {
        EXPECT_FALSE(first.ok);
        EXPECT_NE(first.output.find(named), std::string::npos) << first.output;
        EXPECT_NE(first.output.find(FirebirdMajor() == 5
                                        ? " was seen to keep other attachments "
                                          "failing (index unexpectedly deleted) after such an "
                                          "index was built again, as the switch must: turn those "
                                          "indexes into key columns first "
                                          "(PelmUdf-key-columns.sql)"
                                        : "turn those indexes into key columns first "
                                          "(PelmUdf-key-columns.sql), or set GCPolicy = "
                                          "cooperative for this database and say so"),
                  std::string::npos)
            << first.output;
        {
            Firebird db(database, "UTF8");
            EXPECT_EQ(EngineOf(db), "legacy");
        }
        const IsqlRun stated = Isql(database, said);
        EXPECT_EQ(stated.ok, FirebirdMajor() == 3) << stated.output;
    }
    if (FirebirdMajor() >= 6) {
        // The index came inactive (ComputedIndex), as the switch leaves it: built now by the
        // UDR, then built again by a second switch, over the UDR form, while another attachment
        // searches through it: neither attachment may miss it (an index dropped and created
        // again was seen to be missed for a while, PLAN ... NATURAL), or fail.
        ASSERT_TRUE(Isql(database, "ALTER INDEX CUSTOMER_SOUNDS ACTIVE;\nCOMMIT;\n").ok);
        Bystander bystander(database, byExpression, "CUSTOMER_SOUNDS");
        bystander.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        IsqlRun again;
        for (int attempt = 0; attempt < 100; ++attempt) {
            again = RunScript(database, "PelmUdf-migrate-to-udr.sql", byExpression);
            if (again.output.find("prepared statements") == std::string::npos) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bystander.Stop();
        ASSERT_TRUE(again.ok) << again.output;
        EXPECT_TRUE(UsesIndex(again.output, "CUSTOMER_SOUNDS")) << again.output;
        for (const auto& miss : bystander.misses_) {
            ADD_FAILURE() << "the other attachment: " << miss.what;
        }
        EXPECT_GT(bystander.searches_, 0);
    }
    if (FirebirdMajor() != 5) {
        Firebird db(database, "UTF8");
        EXPECT_EQ(EngineOf(db), "UDR");
        EXPECT_NE(db.Plan(byExpression).find("INDEX (CUSTOMER_SOUNDS)"), std::string::npos)
            << db.Plan(byExpression);
        EXPECT_EQ(db.Column(byExpression), db.Column(kSearch));
        // Built again, it depends on the function, and Firebird 6 keeps nothing of it dropped
        // (RDB$TEMP_DEPEND...), which would keep the function from being dropped.
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$DEPENDENCIES WHERE RDB$DEPENDED_ON_NAME = "
                           "'PL_SOUNDEX' AND RDB$DEPENDENT_TYPE = 6"),
                  SqlValue("1"));
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING WITH "
                           "'RDB$TEMP_DEPEND'"),
                  SqlValue("0"));
        return;
    }
    // Firebird 5: the key column first, then the switch.
    ASSERT_TRUE(IsqlKeyColumns(database).ok);
    const IsqlRun run = IsqlScript(database, "PelmUdf-migrate-to-udr.sql");
    ASSERT_TRUE(run.ok) << run.output;
    Firebird db(database, "UTF8");
    EXPECT_EQ(EngineOf(db), "UDR");
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY2 IS DISTINCT FROM "
                       "PL_SOUNDEX(NAME) OR NAME_KEY IS DISTINCT FROM PL_SOUNDEX(NAME)"),
              SqlValue("0"));
}

// The UDR declarations warn, naming each index computed by the functions and the way out,
// unless the database collects its garbage cooperatively: Firebird 4 and 5 read it from
// RDB$CONFIG (this runner sets it), on Firebird 3 the DBA says it. Only a warning: the
// declarations are made either way.
TEST(Declarations, TheUdrScriptsWarnOfIndexesComputedByTheFunctions) {
    const std::string database = MakeCustomers("warned.fdb", "PelmUdf.sql", 10, ComputedIndex());
    const char* const warning =
        "index CUSTOMER_SOUNDS on CUSTOMER is computed by a UDR function: the garbage collector "
        "kills the server on it, turn it into a key column (PelmUdf-key-columns.sql)";
    const IsqlRun declared = IsqlScript(database, "PelmUdf-udr-utf8.sql");
    ASSERT_TRUE(declared.ok) << declared.output;
    EXPECT_EQ(declared.output.find(warning) != std::string::npos, FirebirdMajor() == 3)
        << declared.output;
    const IsqlRun stated = Isql(database,
                                "SELECT RDB$SET_CONTEXT('USER_SESSION', 'PELMUDF_GC_COOPERATIVE', "
                                "'yes') FROM RDB$DATABASE;\nINPUT '" +
                                    Script("PelmUdf-udr-utf8.sql") + "';\n");
    ASSERT_TRUE(stated.ok) << stated.output;
    EXPECT_EQ(stated.output.find(warning), std::string::npos) << stated.output;
    Firebird db(database, "UTF8");
    EXPECT_EQ(EngineOf(db), "UDR");
}

// Names from the system tables are identifiers, never SQL: odd names, a unique descending
// index, another function's index, a view with a check option and grants all come back.
TEST(Migration, BackToLegacyRecreatesEveryKindOfDependent) {
    const std::string database = DatabaseName("kinds.fdb");
    const std::string schema = R"(
CREATE TABLE "Odd ""Table""; DROP TABLE X" (ID INTEGER, "Name ""1""" VARCHAR(60), CARD VARCHAR(20));
CREATE UNIQUE DESCENDING INDEX "Key ""1""" ON "Odd ""Table""; DROP TABLE X"
    COMPUTED BY (PL_SOUNDEX("Name ""1""") || ID);
CREATE INDEX CARD_OK ON "Odd ""Table""; DROP TABLE X" COMPUTED BY (VALIDACARTAO(CARD));
CREATE VIEW "View ""A""" ("Its key", ID) AS
    SELECT PL_SOUNDEX("Name ""1"""), ID FROM "Odd ""Table""; DROP TABLE X";
CREATE VIEW CHECKED AS SELECT ID, CARD FROM "Odd ""Table""; DROP TABLE X"
    WHERE VALIDACARTAO(CARD) = 1 WITH CHECK OPTION;
CREATE ROLE CLERK;
GRANT SELECT ON "View ""A""" TO ROLE CLERK;
GRANT UPDATE (CARD) ON CHECKED TO USER BOB WITH GRANT OPTION;
SET TERM ^ ;
CREATE TRIGGER "Keep ""card""" FOR "Odd ""Table""; DROP TABLE X" ACTIVE BEFORE UPDATE POSITION 7 AS
BEGIN
    NEW.CARD = IIF(VALIDACARTAO(NEW.CARD) = 1, NEW.CARD, NULL);
END^
SET TERM ; ^
COMMIT;
INSERT INTO "Odd ""Table""; DROP TABLE X" VALUES (1, 'José da Silva', '1234567812345670');
INSERT INTO "Odd ""Table""; DROP TABLE X" VALUES (2, 'Maria', '1234');
COMMIT;
)";
    ASSERT_TRUE(Isql("", "CREATE DATABASE '" + database + "' DEFAULT CHARACTER SET UTF8;\nINPUT '" +
                             Script("PelmUdf-udr-utf8.sql") + "';\n" + schema)
                    .ok);
    const std::string look = R"(
SET LIST ON;
SELECT RDB$INDEX_NAME, RDB$RELATION_NAME, RDB$UNIQUE_FLAG, RDB$INDEX_TYPE,
       COALESCE(RDB$INDEX_INACTIVE, 0) AS INACTIVE,
       RDB$EXPRESSION_SOURCE FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;
SELECT RDB$RELATION_NAME, RDB$VIEW_SOURCE FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;
SELECT RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$FIELD_POSITION FROM RDB$RELATION_FIELDS
    WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1, 3;
SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE,
       RDB$TRIGGER_INACTIVE, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;
SELECT RDB$USER, RDB$RELATION_NAME, RDB$PRIVILEGE, RDB$FIELD_NAME, RDB$GRANT_OPTION
    FROM RDB$USER_PRIVILEGES WHERE RDB$USER IN ('CLERK', 'BOB') ORDER BY 1, 2, 3, 4;
SELECT ID, PL_SOUNDEX("Name ""1""") || VALIDACARTAO(CARD) FROM "Odd ""Table""; DROP TABLE X" ORDER BY 1;
SELECT * FROM CHECKED;
)";
    const IsqlRun before = Isql(database, look);
    ASSERT_TRUE(before.ok) << before.output;
    const IsqlRun back = Isql(database, "INPUT '" + Script("PelmUdf-migrate-to-legacy.sql") + "';");
    if (FirebirdMajor() >= 5) {
        if (FirebirdMajor() >= 6) {
            ExpectRefusedAsFirebird6(back, "kinds");
        } else {
            // There, an index built again under its own name was seen to fail other
            // attachments.
            EXPECT_FALSE(back.ok);
            EXPECT_NE(back.output.find("index CARD_OK is computed by the functions: Firebird 5."),
                      std::string::npos)
                << back.output;
            EXPECT_NE(back.output.find(" was seen to keep other attachments failing (index "
                                       "unexpectedly deleted) after such an index was built "
                                       "again, as the switch must: turn it into a key column "
                                       "first (PelmUdf-key-columns.sql)"),
                      std::string::npos)
                << back.output;
        }
        EXPECT_EQ(Isql(database, look).output, before.output);
        return;
    }
    ASSERT_TRUE(back.ok) << back.output;
    // Blob ids differ; what they hold must not.
    auto withoutBlobIds = [](std::string text) {
        std::istringstream in(text);
        std::string line, kept;
        while (std::getline(in, line)) {
            if (line.find("_SOURCE") == std::string::npos) {
                kept += line + "\n";
            }
        }
        return kept;
    };
    const IsqlRun after = Isql(database, look);
    EXPECT_EQ(withoutBlobIds(after.output), withoutBlobIds(before.output));
    EXPECT_NE(after.output.find("J200S410"), std::string::npos);
    const IsqlRun engine = Isql(database, "SELECT DISTINCT RDB$MODULE_NAME FROM RDB$FUNCTIONS;");
    EXPECT_NE(engine.output.find("PelmUdf"), std::string::npos) << engine.output;
}

// Firebird 6 resolves what a statement creates through the session's search path, and makes
// nothing in SYSTEM: under any search path the scripts stop cleanly, naming why, or switch with
// the declarations in PUBLIC, where the declaration scripts put them and a database restored
// from an older version has them, and the triggers compiled again from their own source.
TEST(Migration, OnFirebird6TheScriptsWorkOrStopCleanlyUnderAnySearchPath) {
    if (FirebirdMajor() < 6) {
        GTEST_SKIP() << "Firebird " << FirebirdMajor() << " has no search path";
    }
    const std::string database = MakeCustomers("search-path.fdb", "PelmUdf.sql", 100);
    ASSERT_TRUE(Isql(database, "CREATE SCHEMA APP;\nCOMMIT;\n").ok);
    int id = 5000;
    for (const std::string path : {"SYSTEM", "APP, PUBLIC", "SYSTEM, APP"}) {
        const std::string set = "SET SEARCH_PATH TO " + path + ";\n";
        ExpectRefusedAsFirebird6(
            Isql(database, set + "INPUT '" + Script("PelmUdf-migrate-to-legacy.sql") + "';\n"),
            path);
        // (isql attaches beside another attachment of this process on a server only.)
        if (!Server().empty()) {
            Firebird other(database, "UTF8");
            Firebird::Statement held(other, kStoredSearch);
            held.Run({});
            other.Commit();
            const IsqlRun refused =
                Isql(database, set + "INPUT '" + Script("PelmUdf-migrate-to-udr.sql") + "';\n");
            EXPECT_FALSE(refused.ok) << path;
            EXPECT_NE(refused.output.find("PELMUDF_STOPPED_NOTHING_CHANGED"), std::string::npos)
                << path << ": " << refused.output;
            EXPECT_NE(refused.output.find("holds 1 prepared statements"), std::string::npos)
                << path << ": " << refused.output;
        }
        const IsqlRun run =
            Isql(database, set + "INPUT '" + Script("PelmUdf-migrate-to-udr.sql") + "';\n");
        ASSERT_TRUE(run.ok) << path << ": " << run.output;
        Firebird db(database, "UTF8");
        EXPECT_EQ(EngineOf(db), "UDR") << path;
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$ENGINE_NAME = 'UDR' AND "
                           "RDB$SCHEMA_NAME = 'PUBLIC'"),
                  SqlValue(std::to_string(UdrFunctionsDeclaredByDefault())))
            << path;
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$SCHEMA_NAME = 'APP'"),
                  SqlValue("0"))
            << path;
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE "
                           "COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                  SqlValue("0"))
            << path;
        db.Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (?, 'Fábio Leão')",
                   {std::to_string(++id)});
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY IS DISTINCT FROM "
                           "PL_SOUNDEX(NAME)"),
                  SqlValue("0"))
            << path;
        db.Commit();
    }
}

// Both ways work in a database without dependents, and in one that declares none; the UDR
// declarations take the parameters' character set from the database's.
TEST(Migration, WorksWithoutDependentsAndWithoutDeclarations) {
    struct Case {
        const char* file;
        const char* charset;
        const char* declarations;
        const char* udrParameterCharset;  // Firebird's id: 4 UTF8, 53 WIN1252
    };
    for (const Case& c :
         {Case{"bare1.fdb", "DEFAULT CHARACTER SET UTF8", "PelmUdf-udr-utf8.sql", "4"},
          Case{"bare2.fdb", "DEFAULT CHARACTER SET UTF8", "", "4"},
          Case{"bare3.fdb", "", "PelmUdf.sql", "53"}}) {
        const std::string database = DatabaseName(c.file);
        const IsqlRun made = CreateDatabase(
            c.file, c.charset, *c.declarations ? "INPUT '" + Script(c.declarations) + "';\n" : "");
        ASSERT_TRUE(made.ok) << made.output;
        const std::string check =
            "SELECT PL_SOUNDEX('JOSE') || ' ' || TRIM(COALESCE(RDB$ENGINE_NAME, 'legacy')) || ' ' "
            "|| COALESCE((SELECT F.RDB$CHARACTER_SET_ID FROM RDB$FUNCTION_ARGUMENTS A "
            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = A.RDB$FIELD_SOURCE "
            "WHERE A.RDB$FUNCTION_NAME = 'PL_SOUNDEX' AND A.RDB$ARGUMENT_NAME = 'TEXT'), '-') "
            "FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'PL_SOUNDEX'";
        for (const char* script : {"PelmUdf-migrate-to-legacy.sql", "PelmUdf-migrate-to-udr.sql",
                                   "PelmUdf-migrate-to-udr.sql", "PelmUdf-migrate-to-legacy.sql",
                                   "PelmUdf-migrate-to-udr.sql"}) {
            const IsqlRun run = Isql(database, "INPUT '" + Script(script) + "';\n" + check + ";\n");
            const bool udr = std::string(script) == "PelmUdf-migrate-to-udr.sql";
            if (!udr && FirebirdMajor() >= 6) {
                ExpectRefusedAsFirebird6(run, std::string(c.file) + " " + script);
                continue;
            }
            EXPECT_TRUE(run.ok) << c.file << " " << script << ": " << run.output;
            if (udr) {
                EXPECT_NE(run.output.find(std::string("J200 UDR ") + c.udrParameterCharset),
                          std::string::npos)
                    << c.file << " " << script << ": " << run.output;
            } else {
                EXPECT_NE(run.output.find("J200 legacy -"), std::string::npos) << run.output;
            }
        }
    }
}

// APP, a user with no rights but those a test grants it: on a server a user of its security
// database, made once; the embedded engine takes the name alone.
const char* const kAppPassword = "pelmudf-app-7";
std::unique_ptr<Firebird> AsApp(const std::string& database) {
    static const bool made = [] {
        if (Server().empty()) {
            return true;
        }
        const IsqlRun user = Isql("", "CREATE DATABASE '" + DatabaseName("app_user.fdb") +
                                          "';\nCREATE OR ALTER USER APP PASSWORD '" + kAppPassword +
                                          "';\nCOMMIT;\n");
        EXPECT_TRUE(user.ok) << user.output;
        return user.ok;
    }();
    EXPECT_TRUE(made);
    return std::make_unique<Firebird>(database, "UTF8", "APP",
                                      Server().empty() ? "" : kAppPassword);
}

// APP's error calling a function it may not call, or "" when the call went through.
std::string RefusalToApp(const std::string& database, const std::string& query) {
    try {
        AsApp(database)->Value(query);
        return "";
    } catch (const FirebirdError& e) {
        return e.what();
    }
}
const char* const kNoExecute = "no permission for EXECUTE access to FUNCTION";

// Who may call the functions: each declaration script grants EXECUTE on them to PUBLIC, so that a
// user with only SELECT and INSERT on the keyed table inserts (the trigger calls PL_SOUNDEX) and
// searches; a DBA's narrowing (VALIDACPF revoked from PUBLIC, granted to a role, a user and a
// view; PL_SOUNDEX to the key's trigger) stays through every migration, each grant as it was; and a
// migration into a database that declared none grants as the declaration scripts do.
TEST(Migration, KeepTheGrantsOnTheFunctionsForATableRightsOnlyUser) {
    const char* const grants =
        "SELECT TRIM(RDB$USER) || ' ' || RDB$USER_TYPE || ' ' || TRIM(RDB$RELATION_NAME) || ' ' "
        "|| COALESCE(RDB$GRANT_OPTION, 0) FROM RDB$USER_PRIVILEGES "
        "WHERE RDB$OBJECT_TYPE = 15 AND RDB$PRIVILEGE = 'X' ORDER BY 1";
    const char* const narrowed = R"(
CREATE ROLE CHECKER;
GRANT SELECT, INSERT ON CUSTOMER TO APP;
REVOKE EXECUTE ON FUNCTION VALIDACPF FROM PUBLIC;
GRANT EXECUTE ON FUNCTION VALIDACPF TO ROLE CHECKER WITH GRANT OPTION;
GRANT EXECUTE ON FUNCTION VALIDACPF TO USER AUDITOR;
GRANT EXECUTE ON FUNCTION PL_SOUNDEX TO TRIGGER CUSTOMER_NAME_KEY;
GRANT EXECUTE ON FUNCTION VALIDACPF TO VIEW CUSTOMER_KEYS;
COMMIT;
)";
    // What APP, with its table rights only, gets: its row keyed by the trigger, found by the
    // search through the index, the other functions, and VALIDACPF refused.
    int id = 1000;
    const auto expectApp = [&](const std::string& database, const std::string& when) {
        try {
            const auto app = AsApp(database);
            app->Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (?, 'Jos\xC3\xA9 da Silva')",
                         {std::to_string(++id)});
            app->Commit();
            const std::vector<SqlValue> found = app->Column(kSearch);
            EXPECT_NE(std::find(found.begin(), found.end(), SqlValue(std::to_string(id))),
                      found.end())
                << when;
            EXPECT_TRUE(UsesIndex(app->Plan(kSearch))) << when;
            EXPECT_EQ(app->Value("SELECT VALIDACARTAO('1234567812345670') || "
                                 "PL_CODEDATE('2007-05-24') FROM RDB$DATABASE"),
                      SqlValue("124052007"))
                << when;
        } catch (const FirebirdError& e) {
            ADD_FAILURE() << when << ": " << e.what();
        }
        EXPECT_NE(RefusalToApp(database, "SELECT VALIDACPF('111.444.777-35') FROM RDB$DATABASE")
                      .find(kNoExecute),
                  std::string::npos)
            << when << ": APP called VALIDACPF, which PUBLIC may no longer call";
    };

    const bool six = FirebirdMajor() >= 6;
    for (const char* declarations : {"PelmUdf.sql", "PelmUdf-udr.sql", "PelmUdf-udr-utf8.sql"}) {
        const std::string database = MakeCustomers(std::string("grants_") + declarations + ".fdb",
                                                   declarations, 20, narrowed);
        if (!six || std::string(declarations) != "PelmUdf.sql") {
            expectApp(database, declarations);
        }
        Firebird sysdba(database, "UTF8");
        const std::vector<SqlValue> before = sysdba.Column(grants);
        for (const char* script : {"PelmUdf-migrate-to-udr.sql", "PelmUdf-migrate-to-legacy.sql",
                                   "PelmUdf-migrate-to-udr.sql"}) {
            if (six && std::string(script) == "PelmUdf-migrate-to-legacy.sql") {
                continue;
            }
            const std::string when = std::string(declarations) + ", then " + script;
            const IsqlRun run = RunScript(database, script, kSearch);
            ASSERT_TRUE(run.ok) << when << ": " << run.output;
            sysdba.Commit();
            EXPECT_EQ(sysdba.Column(grants), before) << when;
            expectApp(database, when);
        }
    }

    // Into a database that declared none: PUBLIC may call them, as the scripts grant.
    for (const char* script : {"PelmUdf-migrate-to-legacy.sql", "PelmUdf-migrate-to-udr.sql"}) {
        if (six && std::string(script) == "PelmUdf-migrate-to-legacy.sql") {
            continue;
        }
        const std::string database = DatabaseName(std::string("grants_none_") + script + ".fdb");
        ASSERT_TRUE(
            Isql("", "CREATE DATABASE '" + database + "' DEFAULT CHARACTER SET UTF8;\n").ok);
        const IsqlRun run = RunScript(database, script, "SELECT 1 FROM RDB$DATABASE");
        ASSERT_TRUE(run.ok) << script << ": " << run.output;
        EXPECT_EQ(AsApp(database)->Value("SELECT PL_SOUNDEX('JOSE DA SILVA') || "
                                         "VALIDACPF('111.444.777-35') FROM RDB$DATABASE"),
                  SqlValue("J200S4101"))
            << script;
    }
}

// The key-column conversion keeps who may write the table: writing a row of a table with an
// index computed by PL_SOUNDEX takes no EXECUTE on it, but the trigger that replaces the index
// calls it, so it is given EXECUTE itself. A writer without EXECUTE (revoked from PUBLIC) goes
// on inserting, its rows keyed, and still may not call the function itself.
TEST(KeyColumns, WhoeverCouldWriteTheTableStillCan) {
    for (const char* declarations : {"PelmUdf.sql", "PelmUdf-udr-utf8.sql"}) {
        if (FirebirdMajor() >= 6 && std::string(declarations) == "PelmUdf.sql") {
            continue;  // the conversion refuses the legacy form there
        }
        const std::string file = std::string("writer_") + declarations + ".fdb";
        const IsqlRun made = Isql("", "CREATE DATABASE '" + DatabaseName(file) +
                                          "' DEFAULT CHARACTER SET UTF8;\nINPUT '" +
                                          Script(declarations) + "';\n" + R"(
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(100));
CREATE INDEX CUSTOMER_KEY ON CUSTOMER COMPUTED BY (PL_SOUNDEX(NAME));
GRANT SELECT, INSERT, UPDATE ON CUSTOMER TO APP;
REVOKE EXECUTE ON FUNCTION PL_SOUNDEX FROM PUBLIC;
COMMIT;
)");
        ASSERT_TRUE(made.ok) << made.output;
        const std::string database = DatabaseName(file);
        {
            const auto app = AsApp(database);
            app->Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (1, 'Ana Souza')");
            app->Commit();
        }
        const IsqlRun converted = IsqlKeyColumns(database);
        ASSERT_TRUE(converted.ok) << declarations << ": " << converted.output;
        try {
            const auto app = AsApp(database);
            app->Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (2, 'Jos\xC3\xA9 da Silva')");
            app->Execute("UPDATE CUSTOMER SET NAME = 'Maria Souza' WHERE ID = 1");
            app->Commit();
        } catch (const FirebirdError& e) {
            ADD_FAILURE() << declarations << ": the writer, after the conversion: " << e.what();
        }
        Firebird sysdba(database, "UTF8");
        EXPECT_EQ(sysdba.Column("SELECT NAME_KEY FROM CUSTOMER ORDER BY ID"),
                  (std::vector<SqlValue>{"M600S200", "J200S410"}))
            << declarations;
        EXPECT_NE(
            RefusalToApp(database, "SELECT PL_SOUNDEX('x') FROM RDB$DATABASE").find(kNoExecute),
            std::string::npos)
            << declarations;
    }
}

// Firebird's truncation message through the UTF8 declarations, as the Firebird guide reads it:
// the declared characters, and the text's characters, which Firebird 3 counts only within the
// first four bytes for each declared character.
TEST(Declarations, TruncationMessageGivesDeclaredAndActualCharacters) {
    const std::string database = DatabaseName("truncation.fdb");
    ASSERT_TRUE(Isql("", "CREATE DATABASE '" + database + "' DEFAULT CHARACTER SET UTF8;\nINPUT '" +
                             Script("PelmUdf-udr-utf8.sql") + "';\n")
                    .ok);
    const bool three = Env("PELMUDF_FIREBIRD_VERSION").rfind("3.", 0) == 0;
    struct Case {
        const char* text;
        const char* actualOn3;
        const char* actualLater;
    };
    for (const Case& c : {Case{"LPAD('', 2000, '1')", "actual 1020", "actual 2000"},
                          Case{"LPAD('', 2000, '\u00e9')", "actual 510", "actual 2000"},
                          Case{"LPAD('', 300, '1')", "actual 300", "actual 300"}}) {
        const IsqlRun run =
            Isql(database, std::string("SELECT VALIDACARTAO(") + c.text + ") FROM RDB$DATABASE;\n");
        EXPECT_FALSE(run.ok);
        const std::string expected =
            std::string("expected length 255, ") + (three ? c.actualOn3 : c.actualLater);
        EXPECT_NE(run.output.find(expected), std::string::npos) << c.text << ": " << run.output;
    }
}

// The drop script names what stops it, by name and kind in words.
TEST(Migration, DropScriptNamesDependentsByNameAndKind) {
    const std::string database = MakeCustomers("drop.fdb", "PelmUdf-udr-utf8.sql", 10);
    const IsqlRun drop = Isql(database, "INPUT '" + Script("PelmUdf-drop.sql") + "';");
    EXPECT_FALSE(drop.ok);
    // (Firebird 6 names each with its schema.)
    const std::string in = FirebirdMajor() >= 6 ? "PUBLIC." : "";
    for (const std::string& listed :
         {in + "CUSTOMER_NAME_KEY ", "trigger or check constraint on " + in + "CUSTOMER",
          in + "CUSTOMER_KEYS.K ", "view column (DROP VIEW " + in + "CUSTOMER_KEYS)",
          std::string("-there are 2 dependencies")}) {
        EXPECT_NE(drop.output.find(listed), std::string::npos) << listed << " in " << drop.output;
    }
    EXPECT_EQ(drop.output.find("RDB$"), std::string::npos) << drop.output;
}

}  // namespace
}  // namespace pelmudf::test_support
