// The Firebird guide's recipe for an indexed phonetic key, on a server as Firebird ships it
// (SuperServer, the default GCPolicy) with an application's idle attachment held open all
// along, as every connection pool holds one: a key column kept by a trigger, with an ordinary
// index. It must live through what kills such a server when the index is computed by a UDR
// function (the garbage collector meeting updated and deleted rows, a sweep, a backup and its
// restore), keep every key equal to the function's, and serve the search through its index.
// Then, with the module gone from the server (run-recipe-tests moves it away and starts the
// server again), an INSERT must fail at once with an error naming the module while other
// attachments go on reading.
//
// A server that dies fails the step that meets it; one that hangs fails the step that waits
// for it, after a bounded time, and the program exits rather than wait on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "every_key.h"
#include "fb_client.h"
#include "phonetic/phonetic.h"
#include "support/cases.h"
#include "support/names.h"
#include "support/sql_hosts.h"

namespace pelmudf::test_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string DatabasePath(const std::string& file) {
    return (fs::path(Env("PELMUDF_FB_DIR")) / file).string();
}

// Over TCP, as an application reaches it.
std::string DatabaseName(const std::string& file) {
    return Env("PELMUDF_FB_SERVER") + ":" + DatabasePath(file);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Rows() {
    const std::string rows = Env("PELMUDF_RECIPE_ROWS");
    return rows.empty() ? 21000 : std::stoi(rows);
}

// Runs `step` and gives its result, or, when it has not finished within `seconds`, fails the
// whole run there and then: the step's thread stays blocked in the client, so the process
// exits instead of waiting for a server that hangs.
template <class Step>
auto Within(int seconds, const std::string& what, Step step) -> decltype(step()) {
    std::packaged_task<decltype(step())()> task(std::move(step));
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s: no answer within %d s, the server hangs\n", what.c_str(),
                     seconds);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return result.get();
}

// Fails the whole run when a test has not ended within `seconds`, the destructors of its
// attachments included: a detach from a server that hangs never returns.
class Deadline {
  public:
    Deadline(int seconds, std::string what)
        : thread_([this, seconds, what = std::move(what)] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "FAILED: %s did not end within %d s, the server hangs\n",
                               what.c_str(), seconds);
                  std::fflush(nullptr);
                  std::_Exit(1);
              }
          }) {}
    ~Deadline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

std::string TestName() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "." + test->name();
}

// A program of the Firebird installation (gfix, gbak) with a time limit; its output.
struct ToolRun {
    bool ok;
    std::string output;
};
ToolRun Tool(const std::string& arguments, int seconds) {
    const std::string out = DatabasePath("tool.out");
    const std::string command =
        "timeout -k 5 " + std::to_string(seconds) + " " + arguments + " > '" + out + "' 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    return {ok, ReadFile(out)};
}

// An application's attachment at rest: attached, no transaction, no statement.
class IdleAttachment {
  public:
    explicit IdleAttachment(const std::string& database) {
        std::string dpb(1, static_cast<char>(isc_dpb_version1));
        dpb += static_cast<char>(isc_dpb_user_name);
        dpb += static_cast<char>(6);
        dpb += "SYSDBA";
        isc_attach_database(status_, 0, database.c_str(), &db_, static_cast<short>(dpb.size()),
                            dpb.data());
        if (status_[0] == 1 && status_[1] != 0) {
            throw FirebirdError("idle attachment: attach " + database);
        }
    }
    ~IdleAttachment() {
        if (db_ != 0) {
            isc_detach_database(status_, &db_);
        }
    }
    IdleAttachment(const IdleAttachment&) = delete;
    IdleAttachment& operator=(const IdleAttachment&) = delete;

    // One round trip that starts nothing: the attachment is still served.
    bool Answers() {
        const char items[] = {isc_info_attachment_id, isc_info_end};
        char answer[32];
        isc_database_info(status_, &db_, sizeof items, items, sizeof answer, answer);
        return !(status_[0] == 1 && status_[1] != 0) && answer[0] == isc_info_attachment_id;
    }

  private:
    ISC_STATUS_ARRAY status_{};
    isc_db_handle db_ = 0;
};

// The declarations of each form, and what the server's error says when its module is gone:
// the UDR engine names the module's file; the legacy form names the function and says that
// its module could not be found (its file name is in the declaration, RDB$MODULE_NAME).
struct Form {
    const char* name;
    const char* characterSet;  // of the database
    const char* declarations;
    const char* missing;  // in the server's error without the module
};
const Form kForms[] = {
    {"udr_utf8", "DEFAULT CHARACTER SET UTF8", "PelmUdf-udr-utf8.sql", "UDR module not loaded"},
    {"udr_none", "", "PelmUdf-udr.sql", "UDR module not loaded"},
    {"legacy", "DEFAULT CHARACTER SET UTF8", "PelmUdf.sql",
     "function PL_SOUNDEX is not defined module name or entrypoint could not be found"},
};

// The forms the Firebird under test runs: 6 runs the UDR form only, and its legacy scripts
// refuse (fb_test checks that).
bool LegacyRuns() {
    return std::atoi(Env("PELMUDF_FIREBIRD_VERSION").c_str()) < 6;
}
std::vector<Form> FormsRun() {
    std::vector<Form> forms;
    for (const Form& form : kForms) {
        if (LegacyRuns() || std::string(form.name) != "legacy") {
            forms.push_back(form);
        }
    }
    return forms;
}

void PrintTo(const Form& form, std::ostream* out) {
    *out << form.name;
}

std::string FileOf(const Form& form) {
    return std::string("recipe_") + form.name + ".fdb";
}

// The recipe as the Firebird guide gives it, for NAME VARCHAR(100): a key column of 101
// characters (n characters give a key of at most n + 1) in the function's own character set,
// kept by a trigger, ordinary index.
const char* const kRecipe = R"(
CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(100));
ALTER TABLE CUSTOMER ADD NAME_KEY VARCHAR(101) CHARACTER SET WIN1252;
SET TERM ^ ;
CREATE TRIGGER CUSTOMER_NAME_KEY FOR CUSTOMER ACTIVE BEFORE INSERT OR UPDATE POSITION 32767
AS
BEGIN
    NEW.NAME_KEY = PL_SOUNDEX(NEW.NAME);
END^
SET TERM ; ^
CREATE INDEX CUSTOMER_NAME_KEY ON CUSTOMER (NAME_KEY);
COMMIT;
)";

const char* const kSearch = "SELECT ID FROM CUSTOMER WHERE NAME_KEY = PL_SOUNDEX(?)";

// isql over TCP with the Firebird guide's options, fed `input`.
ToolRun Isql(const std::string& database, const std::string& input, int seconds = 120) {
    const std::string in = DatabasePath("isql.in");
    std::ofstream(in) << input;
    return Tool("isql-fb -q -bail -ch UTF8 " + database + " < '" + in + "'", seconds);
}

// A new attachment answers a query: the server lives.
void ExpectServerAnswers(const std::string& database, const std::string& after) {
    const bool answered = Within(30, "a new attachment after " + after, [&] {
        try {
            Firebird db(database);
            return db.Value("SELECT 1 FROM RDB$DATABASE") == SqlValue("1");
        } catch (const FirebirdError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    });
    ASSERT_TRUE(answered) << "the server died after " << after;
}

// Every key equals the function's for its name, and the library's own key of that name.
void ExpectKeysKept(Firebird& db, int expectedRows, const std::string& when) {
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER"), SqlValue(std::to_string(expectedRows)))
        << when;
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY IS DISTINCT FROM "
                       "PL_SOUNDEX(NAME) OR NAME_KEY IS NULL"),
              SqlValue("0"))
        << when;
    // The name and its stored key in one text; a key never holds a '|'.
    const std::vector<SqlValue> rows = db.Column("SELECT NAME_KEY || '|' || NAME FROM CUSTOMER");
    int wrong = 0;
    Text key;
    for (const SqlValue& row : rows) {
        const std::size_t bar = row->find('|');
        WriteTextKey(std::string_view(*row).substr(bar + 1), key);
        if (row->compare(0, bar, key) != 0 && ++wrong <= 3) {
            ADD_FAILURE() << when << ": stored " << row->substr(0, bar) << ", the library gives "
                          << key << " for " << row->substr(bar + 1);
        }
    }
    EXPECT_EQ(wrong, 0) << when;
}

// The search goes through the ordinary index and finds what a scan finds.
void ExpectIndexedSearch(Firebird& db, const std::string& when) {
    const std::string plan = db.Plan(kSearch);
    EXPECT_NE(plan.find("INDEX (CUSTOMER_NAME_KEY)"), std::string::npos) << when << ": " << plan;
    for (const char* name : {"JOSE DA SYLVA", "Maria Conceicao", "Joao Souza"}) {
        EXPECT_EQ(db.Column(kSearch, {std::string(name)}).size(),
                  db.Column("SELECT ID FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = PL_SOUNDEX(?)",
                            {std::string(name)})
                      .size())
            << when << ": " << name;
    }
}

class KeyColumn : public ::testing::TestWithParam<Form> {};

// 21,000 rows through the recipe, every name changed, a third deleted, new transactions for the
// garbage collector, a sweep, a backup and its restore: the server stays, and so do the keys.
TEST_P(KeyColumn, LivesThroughGarbageCollectionSweepBackupAndRestore) {
    const Deadline deadline(180, TestName());
    const Form& form = GetParam();
    const std::string database = DatabaseName(FileOf(form));
    const ToolRun made =
        Isql("", "CREATE DATABASE '" + database + "' " + form.characterSet + ";\nINPUT '" +
                     Env("PELMUDF_SQL_DIR") + "/" + form.declarations + "';\n" + kRecipe);
    ASSERT_TRUE(made.ok) << made.output;

    IdleAttachment idle(database);
    const int rows = Rows();
    Within(300, "inserting the rows", [&] {
        Firebird db(database);
        Firebird::Statement insert(db, "INSERT INTO CUSTOMER (ID, NAME) VALUES (?, ?)");
        NameGenerator names(26);
        insert.Run({"0", std::string("Jos\xE9 da Silva")});
        for (int id = 1; id < rows; ++id) {
            insert.Run({std::to_string(id), names.Next()});
        }
        db.Commit();
        EXPECT_EQ(db.Value("SELECT NAME_KEY FROM CUSTOMER WHERE ID = 0"), SqlValue("J200S410"));
    });
    ExpectServerAnswers(database, "the inserts");

    // Old versions of every row, then new transactions and scans that meet them.
    Within(300, "changing every name", [&] {
        Firebird db(database);
        db.Execute(
            "UPDATE CUSTOMER SET NAME = IIF(MOD(ID, 2) = 0, 'Maria ' || NAME, "
            "SUBSTRING(NAME FROM 3))");
        db.Commit();
        for (int i = 0; i < 5; ++i) {
            db.Value("SELECT COUNT(*) FROM CUSTOMER");
            db.Commit();
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the garbage collector's turn
    ExpectServerAnswers(database, "every name changed");

    Within(300, "deleting a third", [&] {
        Firebird db(database);
        db.Execute("DELETE FROM CUSTOMER WHERE MOD(ID, 3) = 1");
        db.Commit();
        for (int i = 0; i < 5; ++i) {
            db.Value("SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY >= 'A'");
            db.Commit();
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ExpectServerAnswers(database, "a third deleted");
    const int left = rows - (rows + 1) / 3;

    const ToolRun sweep = Tool("gfix -sweep " + database, 300);
    EXPECT_TRUE(sweep.ok) << "gfix -sweep: " << sweep.output;
    ExpectServerAnswers(database, "the sweep");

    const std::string backup = DatabasePath(std::string(form.name) + ".fbk");
    const std::string restored = DatabaseName(std::string("restored_") + form.name + ".fdb");
    const ToolRun backedUp = Tool("gbak -b " + database + " '" + backup + "'", 300);
    ASSERT_TRUE(backedUp.ok) << "gbak -b: " << backedUp.output;
    const ToolRun restore = Tool("gbak -c '" + backup + "' " + restored, 300);
    ASSERT_TRUE(restore.ok) << "gbak -c: " << restore.output;
    ExpectServerAnswers(database, "the backup and restore");

    EXPECT_TRUE(idle.Answers()) << "the idle attachment was lost";
    for (const std::string& name : {database, restored}) {
        Within(300, "checking " + name, [&] {
            Firebird db(name);
            ExpectKeysKept(db, left, name);
            ExpectIndexedSearch(db, name);
            // The trigger is there after the restore too.
            db.Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (-1, 'Jo\xE3o Concei\xE7\xE3o')");
            EXPECT_EQ(db.Value("SELECT NAME_KEY FROM CUSTOMER WHERE ID = -1"),
                      SqlValue("J000C520"));
        });
    }
    // The check a DBA runs after a restore finds everything in place.
    const ToolRun checked =
        Isql(restored, "INPUT '" + Env("PELMUDF_SQL_DIR") + "/PelmUdf-check.sql';\n");
    EXPECT_TRUE(checked.ok) << checked.output;
    EXPECT_EQ(checked.output.find("PROBLEM"), std::string::npos) << checked.output;
    const std::string schema = LegacyRuns() ? "" : "PUBLIC.";  // on 6, names in their schemas
    for (const std::string& line :
         {std::string("keys JOSE as J200"),
          "ok: the trigger " + schema + "CUSTOMER_NAME_KEY is active",
          "ok: the index " + schema + "CUSTOMER_NAME_KEY on CUSTOMER is active",
          std::string("everything the database needs of the module works here")}) {
        EXPECT_NE(checked.output.find(line), std::string::npos) << line << "\n" << checked.output;
    }
    ExpectServerAnswers(database, "the checks");
}

// The recipe for an application's user, which holds only SELECT and INSERT on the table (the
// declaration scripts grant EXECUTE on the functions to PUBLIC; Firebird 3 and later refuse a
// function to every user but its owner otherwise, through the trigger too): it inserts, its
// rows are keyed, and it searches through the index.
TEST_P(KeyColumn, AUserWithTableRightsOnlyInsertsAndSearches) {
    const Deadline deadline(60, TestName());
    const Form& form = GetParam();
    const std::string database = DatabaseName(std::string("rights_") + form.name + ".fdb");
    const std::string password = "pelmudf-clerk-3";
    const ToolRun made =
        Isql("", "CREATE DATABASE '" + database + "' " + form.characterSet + ";\nINPUT '" +
                     Env("PELMUDF_SQL_DIR") + "/" + form.declarations + "';\n" + kRecipe +
                     "CREATE OR ALTER USER CLERK PASSWORD '" + password +
                     "';\nGRANT SELECT, INSERT ON CUSTOMER TO CLERK;\nCOMMIT;\n");
    ASSERT_TRUE(made.ok) << made.output;
    Within(30, "the clerk's insert and search", [&] {
        try {
            Firebird clerk(database, "WIN1252", "CLERK", password);
            clerk.Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (1, 'Jos\xE9 da Silva')");
            clerk.Commit();
            EXPECT_EQ(clerk.Value("SELECT NAME_KEY FROM CUSTOMER WHERE ID = 1"),
                      SqlValue("J200S410"));
            EXPECT_EQ(clerk.Column(kSearch, {std::string("JOSE DA SYLVA")}),
                      std::vector<SqlValue>{SqlValue("1")});
            EXPECT_NE(clerk.Plan(kSearch).find("INDEX (CUSTOMER_NAME_KEY)"), std::string::npos);
        } catch (const FirebirdError& e) {
            ADD_FAILURE() << form.name << ": " << e.what();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Forms, KeyColumn, ::testing::ValuesIn(FormsRun()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each database as the Firebird guide has it declared, and the connection character set its
// applications use: a NONE database's text is Windows-1252, so they connect WIN1252.
struct Database {
    const char* name;
    const char* characterSet;
    const char* declarations;
    const char* connection;
};
const Database kDatabases[] = {
    {"every_key_utf8", "DEFAULT CHARACTER SET UTF8", "PelmUdf-udr-utf8.sql", "UTF8"},
    {"every_key_utf8_legacy", "DEFAULT CHARACTER SET UTF8", "PelmUdf.sql", "UTF8"},
    {"every_key_win1252", "DEFAULT CHARACTER SET WIN1252", "PelmUdf-udr.sql", "UTF8"},
    {"every_key_none", "", "PelmUdf-udr.sql", "WIN1252"},
};

// Every name of the shared case table that fits the recipe's column, keys that start with a
// letter after a dropped H (Ana Höfelmann, A500ö145) among them: each INSERT succeeds through
// the recipe as written, a UTF8 connection reads back the command's key, and the search by the
// key finds its row through the index.
TEST(EveryKey, IsStoredReadBackAndFoundInEachDatabase) {
    const Deadline deadline(120, TestName());
    const std::vector<ExportCase> names = KeyColumnNames(PELMUDF_CASES_PATH, 100);
    for (const Database& d : kDatabases) {
        if (!LegacyRuns() && std::string(d.declarations) == "PelmUdf.sql") {
            continue;
        }
        SCOPED_TRACE(d.name);
        const std::string database = DatabaseName(std::string(d.name) + ".fdb");
        const ToolRun made =
            Isql("", "CREATE DATABASE '" + database + "' " + d.characterSet + ";\nINPUT '" +
                         Env("PELMUDF_SQL_DIR") + "/" + d.declarations + "';\n" + kRecipe);
        ASSERT_TRUE(made.ok) << made.output;
        const bool utf8 = std::string(d.connection) == "UTF8";
        {
            Firebird db(database, d.connection);
            Firebird::Statement insert(db, "INSERT INTO CUSTOMER (ID, NAME) VALUES (?, ?)");
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string& name = names[i].argument;
                try {
                    insert.Run({std::to_string(i), utf8 ? Utf8(name) : name});
                } catch (const FirebirdError& e) {
                    ADD_FAILURE() << Describe(names[i]) << ": " << e.what();
                }
            }
            db.Commit();
        }
        Firebird db(database, "UTF8");
        const std::string search = "SELECT ID FROM CUSTOMER WHERE NAME_KEY = PL_SOUNDEX(?)";
        EXPECT_NE(db.Plan(search).find("INDEX (CUSTOMER_NAME_KEY)"), std::string::npos)
            << db.Plan(search);
        for (std::size_t i = 0; i < names.size(); ++i) {
            ExpectKeyReadBackAndFound(db, std::to_string(i), names[i]);
        }
    }
}

class ModuleGone : public ::testing::TestWithParam<Form> {};

// The module is gone from the server (a package purged with the declarations left): an INSERT,
// which needs the key, fails at once naming the module; the attachment that tried it leaves,
// another attachment reads on, through the index, and a new one attaches and reads.
TEST_P(ModuleGone, InsertFailsAtOnceNamingItWhileReadsGoOn) {
    const Deadline deadline(60, TestName());
    const Form& form = GetParam();
    const std::string database = DatabaseName(FileOf(form));
    IdleAttachment idle(database);
    auto reader =
        Within(30, "a reader attaching", [&] { return std::make_unique<Firebird>(database); });
    const SqlValue count =
        Within(30, "the reader", [&] { return reader->Value("SELECT COUNT(*) FROM CUSTOMER"); });
    const SqlValue key = Within(
        30, "the reader", [&] { return reader->Value("SELECT MIN(NAME_KEY) FROM CUSTOMER"); });

    const auto began = Clock::now();
    const std::string error = Within(10, "an INSERT with the module gone", [&] {
        try {
            Firebird writer(database);
            writer.Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (-2, 'Ana Souza')");
            writer.Commit();
            return std::string();
        } catch (const FirebirdError& e) {
            return std::string(e.what());
        }
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_FALSE(error.empty()) << "the INSERT went in without the module";
    EXPECT_NE(error.find(form.missing), std::string::npos) << error;
    if (std::string(form.name).rfind("udr", 0) == 0) {
        EXPECT_NE(error.find("libpelmudf_udr.so"), std::string::npos) << error;
    }
    EXPECT_LT(seconds, 10.0);
    const std::string updated = Within(10, "an UPDATE with the module gone", [&] {
        try {
            Firebird writer(database);
            writer.Execute("UPDATE CUSTOMER SET NAME = 'Ana Souza' WHERE ID = 2");
            return std::string();
        } catch (const FirebirdError& e) {
            return std::string(e.what());
        }
    });
    EXPECT_NE(updated.find(form.missing), std::string::npos) << updated;
    std::printf("%s: the INSERT failed in %.2f s: %s\n", form.name, seconds, error.c_str());

    Within(30, "the reader after the failed INSERT", [&] {
        reader->Commit();
        EXPECT_EQ(reader->Value("SELECT COUNT(*) FROM CUSTOMER"), count);
        const std::string byKey = "SELECT COUNT(*) FROM CUSTOMER WHERE NAME_KEY = ?";
        EXPECT_NE(reader->Plan(byKey).find("INDEX (CUSTOMER_NAME_KEY)"), std::string::npos);
        EXPECT_NE(reader->Value(byKey, {key}), SqlValue("0"));
    });
    Within(30, "a new attachment reading", [&] {
        Firebird other(database);
        EXPECT_EQ(other.Value("SELECT COUNT(*) FROM CUSTOMER"), count);
    });
    Within(30, "the reader leaving", [&] { reader.reset(); });
    EXPECT_TRUE(idle.Answers()) << "the idle attachment was lost";

    // The way out, with the module still gone: the trigger and the declarations drop, and
    // rows go in again.
    const ToolRun dropped = Isql(database,
                                 "DROP TRIGGER CUSTOMER_NAME_KEY;\nCOMMIT;\nINPUT '" +
                                     Env("PELMUDF_SQL_DIR") + "/PelmUdf-drop.sql';\n",
                                 30);
    if (!LegacyRuns()) {
        // Firebird 6 loads a UDR function's module to drop it: without the module the
        // declarations stay, and the way out is the module back first (the Firebird guide).
        EXPECT_FALSE(dropped.ok) << dropped.output;
        EXPECT_NE(dropped.output.find("UDR module not loaded"), std::string::npos)
            << dropped.output;
        return;
    }
    EXPECT_TRUE(dropped.ok) << dropped.output;
    Within(30, "an INSERT after the drop", [&] {
        Firebird writer(database);
        writer.Execute("INSERT INTO CUSTOMER (ID, NAME) VALUES (-3, 'Ana Souza')");
        writer.Commit();
        EXPECT_EQ(writer.Value("SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$SYSTEM_FLAG = 0"),
                  SqlValue("0"));
    });
}

// A backup restored onto a server without the modules (run-recipe-tests brings the first
// server's backups here): in the UDR form, Firebird 3's gbak fails, naming the module, and
// leaves the database shut down with no functions and no trigger; Firebird 4 and later's exits
// 0 with a warning, the database online, and every INSERT failing (the legacy form restores on
// each, its functions failing). None is ready, and the check script says so, naming what to
// do, and exits non-zero.
TEST_P(ModuleGone, ARestoreWithoutThemIsWhatTheCheckScriptFinds) {
    const Deadline deadline(120, TestName());
    const Form& form = GetParam();
    const std::string backup = DatabasePath(std::string(form.name) + ".fbk");
    const std::string restored = DatabaseName(std::string("without_") + form.name + ".fdb");
    const ToolRun restore = Tool("gbak -c '" + backup + "' " + restored, 120);
    const bool udr = std::string(form.name).rfind("udr", 0) == 0;
    const bool failed = std::atoi(Env("PELMUDF_FIREBIRD_VERSION").c_str()) < 4 && udr;
    std::printf("%s: gbak -c without the module %s: %s\n", form.name,
                restore.ok ? "exited 0" : "failed", restore.output.c_str());
    EXPECT_EQ(restore.ok, !failed) << restore.output;
    if (failed) {
        EXPECT_NE(restore.output.find(form.missing), std::string::npos) << restore.output;
    } else if (udr) {
        EXPECT_NE(
            restore.output.find(LegacyRuns() ? "function PL_SOUNDEX is not defined"
                                             : "function \"PUBLIC\".\"PL_SOUNDEX\" is not defined"),
            std::string::npos)
            << restore.output;
    }

    const ToolRun checked =
        Isql(restored, "INPUT '" + Env("PELMUDF_SQL_DIR") + "/PelmUdf-check.sql';\n", 60);
    EXPECT_FALSE(checked.ok) << checked.output;
    EXPECT_NE(checked.output.find("PELMUDF_CHECK_FAILED"), std::string::npos) << checked.output;
    EXPECT_EQ(checked.output.find("everything the database needs"), std::string::npos)
        << checked.output;
    if (failed) {
        for (const char* problem :
             {"PROBLEM: the database is shut down", "PROBLEM: no function is declared"}) {
            EXPECT_NE(checked.output.find(problem), std::string::npos) << problem << "\n"
                                                                       << checked.output;
        }
    } else {
        EXPECT_NE(checked.output.find("PL_SOUNDEX('JOSE') fails: the "), std::string::npos)
            << checked.output;
        EXPECT_NE(checked.output.find("does not load here"), std::string::npos) << checked.output;
    }
    // Where the trigger came through, its table's index is listed.
    if (!failed) {
        EXPECT_NE(
            checked.output.find("ok: the index " + std::string(LegacyRuns() ? "" : "PUBLIC.") +
                                "CUSTOMER_NAME_KEY on CUSTOMER is active"),
            std::string::npos)
            << checked.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ModuleGone, ::testing::ValuesIn(FormsRun()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmudf::test_support
