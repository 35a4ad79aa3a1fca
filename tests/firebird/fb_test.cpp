// The functions as a Firebird database calls them: declared by the shipped scripts in an
// embedded engine, called from SQL per value and per row, through the legacy module and the
// UDR module, each in a database without a character set and in a UTF8 one. The databases are
// made by run-firebird-tests before this runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "fb_client.h"
#include "functions/functions.h"
#include "model/literal_key.h"
#include "support/cases.h"
#include "support/frozen_keys.h"
#include "support/key_threads.h"
#include "support/listed_folders.h"
#include "support/names.h"

namespace pelmudf::test_support {
namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
    const char* dir = std::getenv("PELMUDF_FB_DIR");
    return dir != nullptr ? dir : "";
}

// The Firebird under test's major version (3, 4, 5, 6), from its root's settings.
int FirebirdMajor() {
    const char* version = std::getenv("PELMUDF_FIREBIRD_VERSION");
    return version != nullptr ? std::atoi(version) : 0;
}

// Firebird 6 runs the UDR form only: the legacy scripts refuse there (the Firebird guide), so the
// tests of the legacy form run on 3, 4 and 5.
bool LegacyRuns() {
    return FirebirdMajor() < 6;
}

// The name Firebird declares an export by, from the table of functions.
std::string FirebirdName(const std::string& exportName) {
    for (const FunctionInfo& f : kFunctions) {
        if (f.exportName == exportName) {
            return std::string(f.sqlName);
        }
    }
    throw std::runtime_error("no function exports " + exportName);
}

class InDatabase : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_FALSE(WorkDir().empty()) << "run through run-firebird-tests";
        db_ = std::make_unique<Firebird>((WorkDir() / GetParam()).string());
    }
    Firebird& Db() { return *db_; }

  private:
    std::unique_ptr<Firebird> db_;
};

TEST_P(InDatabase, AnswersEveryCaseOfTheSharedTable) {
    const auto cases = LoadCases(PELMUDF_CASES_PATH);
    for (const ExportCase& c : cases) {
        // A Firebird string may hold a NUL: it is sent whole, and each module cuts the text
        // there itself (the legacy one gets a C string, the UDR one the whole value).
        std::vector<SqlValue> arguments;
        if (!c.noArgument) {
            arguments.push_back(c.nullArgument ? SqlValue() : SqlValue(c.argument));
        }
        const std::string sql = "SELECT " + FirebirdName(c.function) +
                                (c.noArgument ? "()" : "(?)") + " FROM RDB$DATABASE";
        EXPECT_EQ(Db().Value(sql, arguments), SqlValue(c.expected)) << Describe(c);
    }
}

// Keys users have stored, through each declaration: every one byte for byte.
TEST_P(InDatabase, GivesEveryFrozenKey) {
    Firebird::Statement statement(Db(), "SELECT PL_SOUNDEX(?) FROM RDB$DATABASE");
    for (const FrozenKey& k : LoadFrozenKeys(PELMUDF_FROZEN_KEYS_PATH)) {
        ASSERT_EQ(statement.Run({k.text}), std::vector<SqlValue>{k.key}) << Describe(k);
    }
}

// What the shipped scripts declared, asked of Firebird: every Firebird function of the table
// with its entry point, and no other.
TEST_P(InDatabase, DeclaresTheFunctionsOfTheTable) {
    const bool udr = std::string(GetParam()).rfind("udr_", 0) == 0;
    std::vector<SqlValue> expected;
    for (const FunctionInfo& f : kFunctions) {
        if ((f.hosts & (udr ? kFirebirdUdr : kFirebirdLegacy)) != 0) {
            const std::string sql(f.sqlName);
            expected.emplace_back(
                sql + " " + (udr ? "pelmudf_udr!" + LowerSqlName(f) : std::string(f.exportName)));
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Db().Column("SELECT TRIM(RDB$FUNCTION_NAME) || ' ' || TRIM(RDB$ENTRYPOINT) FROM "
                          "RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"),
              expected);
}

TEST_P(InDatabase, KeysAccentedNamesStoredInTheDatabase) {
    Db().Execute("RECREATE TABLE PEOPLE (ID INTEGER, NAME VARCHAR(100))");
    Db().Commit();
    const std::string names[] = {"Jos\xE9 da Silva", "JO\xC3O CONCEI\xC7\xC3O", "Ant\xF4nio"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Db().Execute("INSERT INTO PEOPLE VALUES (?, ?)", {std::to_string(i), names[i]});
    }
    EXPECT_EQ(Db().Column("SELECT PL_SOUNDEX(NAME) FROM PEOPLE ORDER BY ID"),
              (std::vector<SqlValue>{"J200S410", "J000C520", "A535"}));
    // A literal in the statement takes the same road.
    EXPECT_EQ(Db().Value("SELECT PL_SOUNDEX('Jos\xE9 da Silva') FROM RDB$DATABASE"),
              SqlValue("J200S410"));
    // A NULL column value is a null pointer to the module: '' for texts, 0 for checks.
    EXPECT_EQ(Db().Value("SELECT PL_SOUNDEX(CAST(NULL AS VARCHAR(10))) || '|' || "
                         "VALIDACARTAO(CAST(NULL AS VARCHAR(10))) FROM RDB$DATABASE"),
              SqlValue("|0"));
}

TEST_P(InDatabase, PhoneticSearchFindsTheSpellingVariantsOnly) {
    Db().Execute("RECREATE TABLE CUSTOMER (ID INTEGER, NAME VARCHAR(100))");
    Db().Commit();
    const std::vector<std::pair<std::string, bool>> rows = {
        {"Jos\xE9 da Silva", true}, {"JOSE DA SYLVA", true},        {"Jose  da  Silva", true},
        {"JOS\xC9 DA SILVA", true}, {"jos\xE9 silva", true},        {"Jos\xE9 Santos", false},
        {"Maria da Silva", false},  {"Jo\xE3o da Silva", false},    {"Silva Jos\xE9", false},
        {"Joana da Silva", false},  {"Jos\xE9 da Silveira", false},
    };
    std::vector<SqlValue> expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Db().Execute("INSERT INTO CUSTOMER VALUES (?, ?)", {std::to_string(i), rows[i].first});
        if (rows[i].second) {
            expected.emplace_back(rows[i].first);
        }
    }
    EXPECT_EQ(Db().Column("SELECT NAME FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = PL_SOUNDEX(?) "
                          "ORDER BY ID",
                          {"JOSE DA SYLVA"}),
              expected);
}

// Text of exactly n characters with the most keys n allows: distinct three-letter words, each
// with its space.
std::string TextWithMostKeys(std::size_t n) {
    const std::string firsts = "ABCDEFGIJKLMNOPQRSTUVWXYZ";
    const std::string coded = "BCDLMR";
    std::string text;
    for (char first : firsts) {
        for (char a : coded) {
            for (char b : coded) {
                if (a != b && text.size() + 4 <= n) {
                    text += {first, a, b, ' '};
                }
            }
        }
    }
    return text;
}

TEST_P(InDatabase, TheLargestKeyFitsTheDeclaredResult) {
    const std::string limit = TextWithMostKeys(1024);
    ASSERT_EQ(limit.size(), 1024U);
    const SqlValue key = Db().Value("SELECT PL_SOUNDEX(?) FROM RDB$DATABASE", {limit});
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 1024U);
    EXPECT_EQ(*key, model::LiteralTextKey(limit));
    // One character more than declared is Firebird's to refuse, and the attachment goes on.
    EXPECT_THROW(Db().Value("SELECT PL_SOUNDEX(?) FROM RDB$DATABASE", {limit + "X"}),
                 FirebirdError);
    EXPECT_EQ(Db().Value("SELECT PL_SOUNDEX('MARIA') FROM RDB$DATABASE"), SqlValue("M600"));
}

bool IsUdr(const char* database) {
    return std::string(database).rfind("udr_", 0) == 0;
}

void MakeFile(const fs::path& file) {
    std::ofstream(file) << "x";
}

// The shipped declaration deletes only where the administrator's list allows it: without a
// list nothing, with one only under its folders, the folder part of a name resolved.
TEST_P(InDatabase, DeletesAFileThroughSql) {
    const std::string sql = "SELECT PL_DELFILE(?) FROM RDB$DATABASE";
    const fs::path listed = WorkDir() / (std::string("listed-") + GetParam());
    const fs::path outside = WorkDir() / (std::string("outside-") + GetParam());
    fs::create_directories(listed / "sub");
    fs::create_directories(outside);
    const fs::path file = listed / "old.txt";
    const fs::path victim = outside / "victim.txt";
    MakeFile(file);
    MakeFile(victim);
    {
        const ListedFolders none({});  // a list that names nothing, as good as none
        EXPECT_EQ(Db().Value(sql, {file.string()}), SqlValue("0"));
        EXPECT_TRUE(fs::exists(file));
    }
    const ListedFolders list({listed});
    EXPECT_EQ(Db().Value(sql, {"  " + file.string() + " "}), SqlValue("1"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Db().Value(sql, {file.string()}), SqlValue("0"));
    EXPECT_EQ(Db().Value(sql, {(listed / "sub").string()}), SqlValue("0"));
    EXPECT_TRUE(fs::is_directory(listed / "sub"));
    fs::create_directory_symlink(outside, listed / "out");
    for (const fs::path& name : {victim, listed / ".." / outside.filename() / "victim.txt",
                                 listed / "out" / "victim.txt", WorkDir() / GetParam()}) {
        EXPECT_EQ(Db().Value(sql, {name.string()}), SqlValue("0")) << name;
    }
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(WorkDir() / GetParam()));
    MakeFile(file);
    EXPECT_EQ(Db().Value(sql, {(listed / "sub" / ".." / "old.txt").string()}), SqlValue("1"));
    EXPECT_FALSE(fs::exists(file));
    // A NUL inside the value: the UDR module sees the whole name and refuses it; the legacy one
    // is handed a C string, which the engine has ended at the NUL already.
    MakeFile(file);
    EXPECT_EQ(Db().Value(sql, {file.string() + std::string(1, '\0') + ".bak"}),
              SqlValue(IsUdr(GetParam()) ? "0" : "1"));
    EXPECT_EQ(fs::exists(file), IsUdr(GetParam()));
    // A name Windows-1252 lacks, from a UTF8 attachment, reaches no file: the shipped
    // declarations take WIN1252, so the engine refuses it or the module gets no folded name.
    const fs::path folded = listed / "Lukasz.txt";
    MakeFile(folded);
    Firebird utf8((WorkDir() / GetParam()).string(), "UTF8");
    try {
        EXPECT_EQ(utf8.Value(sql, {(listed / "\u0141ukasz.txt").string()}), SqlValue("0"));
    } catch (const FirebirdError&) {
        // the engine's own transliteration error
    }
    EXPECT_TRUE(fs::exists(folded));
}

TEST_P(InDatabase, DatesFromDateValues) {
    EXPECT_EQ(Db().Value("SELECT PL_CODEDATE(DATE '2007-05-24') || ' ' || "
                         "PL_CODEDATE2(TIMESTAMP '2007-05-24 13:45:00') FROM RDB$DATABASE"),
              SqlValue("24052007 240507"));
}

std::string DatabaseName(const ::testing::TestParamInfo<const char*>& info) {
    const std::string name = info.param;
    return name.substr(0, name.find('.'));
}

// The databases run-firebird-tests declared: legacy ones where the legacy form runs.
std::vector<const char*> Databases(std::vector<const char*> legacy, std::vector<const char*> udr) {
    if (!LegacyRuns()) {
        return udr;
    }
    legacy.insert(legacy.end(), udr.begin(), udr.end());
    return legacy;
}

INSTANTIATE_TEST_SUITE_P(Declarations, InDatabase,
                         ::testing::ValuesIn(Databases({"none.fdb", "utf8.fdb"},
                                                       {"udr_none.fdb", "udr_utf8.fdb"})),
                         DatabaseName);

// Several attachments on their own threads, each keying its own names many times: every row
// must carry the key of its own text.
class InHost : public ::testing::TestWithParam<const char*> {};

TEST_P(InHost, ThreadsWithTheirOwnAttachmentsGetTheirOwnKeys) {
    ASSERT_FALSE(WorkDir().empty());
    ExpectOwnKeysOnThreads(8, 400, 100, [](int) {
        return [db = std::make_shared<Firebird>((WorkDir() / GetParam()).string())](
                   const std::string& name) {
            return db->Value("SELECT PL_SOUNDEX(?) FROM RDB$DATABASE", {name});
        };
    });
}

INSTANTIATE_TEST_SUITE_P(Declarations, InHost,
                         ::testing::ValuesIn(Databases({"utf8.fdb"}, {"udr_utf8.fdb"})),
                         DatabaseName);

// Texts of every kind a column may hold: generated names, any bytes, and a NUL inside.
std::vector<std::string> MixedTexts() {
    std::vector<std::string> texts;
    NameGenerator names(7);
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        texts.push_back(names.Next());
        std::string bytes;
        seed = seed * 1103515245u + 12345u;
        const std::size_t length = (seed >> 16) % 40;
        for (std::size_t k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            bytes += static_cast<char>(1 + (seed >> 16) % 255);
        }
        texts.push_back(bytes);
    }
    for (const char* fixed : {"1234567812345670", " 123456785 ", "2007-05-24 13:45:00", ""}) {
        texts.emplace_back(fixed);
    }
    // A NUL inside: both modules must end the text there, the UDR one by itself.
    for (const std::string& before : {"JOSE", "1234567812345670", "123456785", "2007-05-24"}) {
        texts.push_back(before + std::string(1, '\0') + " SILVA 9 -05-24");
        texts.push_back(std::string(1, '\0') + before);
    }
    return texts;
}

// Firebird's WIN1252 has no character for the five bytes Windows-1252 leaves undefined.
bool HasUndefinedByte(const std::string& text) {
    return text.find_first_of("\x81\x8D\x8F\x90\x9D") != std::string::npos;
}

// A database moved from the legacy declarations to the UDR ones must not see one answer
// change: the same texts through both, each function, in databases of both kinds.
TEST(LegacyAndUdr, GiveTheSameAnswerForEveryText) {
    if (!LegacyRuns()) {
        GTEST_SKIP() << "Firebird " << FirebirdMajor() << " runs the UDR form only";
    }
    for (const auto& [legacyName, udrName] :
         {std::pair{"none.fdb", "udr_none.fdb"}, std::pair{"utf8.fdb", "udr_utf8.fdb"}}) {
        Firebird legacy((WorkDir() / legacyName).string());
        Firebird udr((WorkDir() / udrName).string());
        const std::string sql =
            "SELECT PL_SOUNDEX(CAST(? AS VARCHAR(200) CHARACTER SET WIN1252)) || '|' || "
            "VALIDACARTAO(CAST(? AS VARCHAR(200) CHARACTER SET WIN1252)) || "
            "VALIDACELESC(CAST(? AS VARCHAR(200) CHARACTER SET WIN1252)) || '|' || "
            "PL_CODEDATE(CAST(? AS VARCHAR(60) CHARACTER SET WIN1252)) || '|' || "
            "PL_CODEDATE2(CAST(? AS VARCHAR(60) CHARACTER SET WIN1252)) FROM RDB$DATABASE";
        Firebird::Statement legacyStatement(legacy, sql);
        Firebird::Statement udrStatement(udr, sql);
        int compared = 0;
        for (const std::string& text : MixedTexts()) {
            if (HasUndefinedByte(text)) {
                continue;
            }
            const std::vector<SqlValue> args(5, SqlValue(text.substr(0, 60)));
            EXPECT_EQ(udrStatement.Run(args), legacyStatement.Run(args))
                << udrName << " " << ::testing::PrintToString(text);
            ++compared;
        }
        EXPECT_GT(compared, 400);
    }
}

// A UTF8 declaration of the deletion hands the module the name's UTF-8 bytes, which name the
// file itself: Łukasz.txt goes and Lukasz.txt, its Windows-1252 folding, stays.
TEST(Udr, DeletesTheUtf8NameItIsGiven) {
    Firebird db((WorkDir() / "udr_utf8.fdb").string(), "UTF8");
    db.Execute(
        "CREATE OR ALTER FUNCTION PL_DELFILE_UTF8 (PATH VARCHAR(1024) CHARACTER SET UTF8) "
        "RETURNS VARCHAR(1) CHARACTER SET UTF8 EXTERNAL NAME 'pelmudf_udr!pl_delfile' ENGINE UDR");
    db.Commit();
    const fs::path listed = WorkDir() / "listed-utf8-names";
    fs::create_directories(listed);
    const ListedFolders list({listed});
    for (const char* name : {"\u0141ukasz.txt", "Lukasz.txt", "?.txt"}) {
        MakeFile(listed / name);
    }
    const std::string sql = "SELECT PL_DELFILE_UTF8(?) FROM RDB$DATABASE";
    EXPECT_EQ(db.Value(sql, {(listed / "\u0141ukasz.txt").string()}), SqlValue("1"));
    EXPECT_FALSE(fs::exists(listed / "\u0141ukasz.txt"));
    EXPECT_EQ(db.Value(sql, {(listed / "\u65e5.txt").string()}), SqlValue("0"));
    EXPECT_EQ(db.Value(sql, {(listed / "Lukasz.txt").string() + std::string(1, '\0')}),
              SqlValue("0"));
    EXPECT_TRUE(fs::exists(listed / "Lukasz.txt"));
    EXPECT_TRUE(fs::exists(listed / "?.txt"));
    db.Execute("DROP FUNCTION PL_DELFILE_UTF8");  // the database declares the table's only
    db.Commit();
}

// In a UTF8 database, a name with letters Windows-1252 lacks gets the key of its base letters
// through the UDR declarations, also in the Firebird guide's key column kept by a trigger, and
// its index serves the search.
TEST(Udr, KeysNamesWindows1252LacksUnderAnIndex) {
    Firebird db((WorkDir() / "udr_utf8.fdb").string(), "UTF8");
    db.Execute(
        "RECREATE TABLE FOREIGNERS (ID INTEGER, NAME VARCHAR(100), "
        "NAME_KEY VARCHAR(101) CHARACTER SET ASCII)");
    db.Commit();
    db.Execute(
        "CREATE TRIGGER FOREIGNERS_NAME_KEY FOR FOREIGNERS ACTIVE BEFORE INSERT OR UPDATE "
        "POSITION 32767 AS BEGIN NEW.NAME_KEY = PL_SOUNDEX(NEW.NAME); END");
    db.Execute("CREATE INDEX FOREIGNERS_KEY ON FOREIGNERS (NAME_KEY)");
    db.Commit();
    const std::vector<std::string> names = {"\u0141ukasz Wa\u0142\u0119sa", "Ma\u0142gorzata",
                                            "\u6771\u4eac Silva",           "Jos\u00e9 da Silva",
                                            "\u0218tefan \u0150rs",         "Nguy\u1ec5n"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        db.Execute("INSERT INTO FOREIGNERS (ID, NAME) VALUES (?, ?)",
                   {std::to_string(i), names[i]});
    }
    db.Commit();
    EXPECT_EQ(db.Column("SELECT NAME_KEY FROM FOREIGNERS ORDER BY ID"),
              (std::vector<SqlValue>{"L220W420", "M426", "S410", "J200S410", "S315O620", "N250"}));
    const std::string search = "SELECT NAME FROM FOREIGNERS WHERE NAME_KEY = PL_SOUNDEX(?)";
    EXPECT_EQ(db.Column(search, {"Lukasz Walesa"}), (std::vector<SqlValue>{names[0]}));
    EXPECT_NE(db.Plan(search).find("INDEX (FOREIGNERS_KEY)"), std::string::npos) << db.Plan(search);
    // The same letters, in a date code, come back as UTF-8 base letters.
    EXPECT_EQ(db.Value("SELECT PL_CODEDATE('\u0141\u0141\u0141\u0141-\u0119\u0119-\u0151\u0151') "
                       "FROM RDB$DATABASE"),
              SqlValue("ooeeLLLL"));
}

std::string ReadScript(const std::string& name) {
    std::ifstream in(std::string(std::getenv("PELMUDF_SQL_DIR")) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path CreateDatabase(const std::string& name) {
    const fs::path path = WorkDir() / name;
    const fs::path script = WorkDir() / (name + ".sql");
    std::ofstream(script) << "CREATE DATABASE '" << path.string() << "';\n";
    const std::string command = "isql-fb -q -b -i '" + script.string() + "' > /dev/null";
    return std::system(command.c_str()) == 0 ? path : fs::path();
}

// On Firebird 6 the legacy scripts stop before they declare anything, with the reason, even
// when isql is not told to stop at an error (on 3, 4 and 5 run-firebird-tests declares with
// them).
TEST(LegacyScripts, RefuseOnFirebird6WithTheReason) {
    if (LegacyRuns()) {
        GTEST_SKIP() << "Firebird " << FirebirdMajor() << " runs the legacy form";
    }
    for (const char* script : {"PelmUdf.sql", "PelmUdf-delfile.sql"}) {
        const fs::path path = CreateDatabase(std::string("refused-") + script + ".fdb");
        ASSERT_FALSE(path.empty());
        const fs::path log = WorkDir() / (std::string(script) + ".log");
        const std::string command = "isql-fb -q -i '" +
                                    std::string(std::getenv("PELMUDF_SQL_DIR")) + "/" + script +
                                    "' '" + path.string() + "' > '" + log.string() + "' 2>&1";
        EXPECT_NE(std::system(command.c_str()), 0) << script;
        std::ifstream in(log);
        const std::string output(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(output.find("runs no legacy UDF soundly"), std::string::npos) << output;
        EXPECT_NE(output.find("Declare the UDR form instead"), std::string::npos) << output;
        Firebird db(path.string());
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) "
                           "= 0"),
                  SqlValue("0"))
            << script;
        EXPECT_EQ(db.Value("SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) "
                           "= 0"),
                  SqlValue("0"))
            << script;
        // The test client runs the script as the migration tests do: it stops at the refusal.
        EXPECT_THROW(db.RunScript(ReadScript(script)), FirebirdError);
    }
}

// In a database without a character set (NONE) the declaration scripts warn of an attachment
// whose connection character set is neither WIN1252 nor NONE, the declaring one included: its
// names would be stored as other bytes than the functions read. In a WIN1252 database, or over
// a WIN1252 connection, they say nothing of it.
TEST(DeclarationScripts, WarnOfOtherConnectionSetsInANoneDatabase) {
    struct Case {
        const char* script;
        const char* options;  // of CREATE DATABASE
        const char* connection;
        bool warns;
    };
    const Case cases[] = {
        {"PelmUdf-udr.sql", "", "UTF8", true},
        {"PelmUdf-udr.sql", "", "WIN1252", false},
        {"PelmUdf-udr.sql", "DEFAULT CHARACTER SET WIN1252", "UTF8", false},
        {"PelmUdf.sql", "", "UTF8", true},
        {"PelmUdf.sql", "", "WIN1252", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (!LegacyRuns() && std::string(c.script) == "PelmUdf.sql") {
            continue;
        }
        const fs::path path = WorkDir() / ("connection-set-" + std::to_string(++n) + ".fdb");
        const fs::path in = WorkDir() / ("connection-set-" + std::to_string(n) + ".sql");
        const fs::path log = WorkDir() / ("connection-set-" + std::to_string(n) + ".log");
        std::ofstream(in) << "CREATE DATABASE '" << path.string() << "' " << c.options
                          << ";\nINPUT '" << std::getenv("PELMUDF_SQL_DIR") << "/" << c.script
                          << "';\n";
        const std::string command = "isql-fb -q -bail -ch " + std::string(c.connection) + " -i '" +
                                    in.string() + "' > '" + log.string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << c.script;
        std::ifstream read(log);
        const std::string output(std::istreambuf_iterator<char>(read), {});
        EXPECT_EQ(output.find(") connects with UTF8 to this database without a character set") !=
                      std::string::npos,
                  c.warns)
            << c.script << " " << c.options << " over " << c.connection << ":\n"
            << output;
        EXPECT_EQ(output.find("this one") != std::string::npos, c.warns) << output;
    }
}

// The UDR module reads its declaration from the engine's messages, so a DBA's own declaration
// (CHAR instead of VARCHAR, other sizes) works, and a wrong one is refused with a message that
// says what to declare. These declarations go into a database of their own.
class UdrDeclaredByHand : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const fs::path path = CreateDatabase("udr_by_hand.fdb");
        ASSERT_FALSE(path.empty());
        Firebird db(path.string());
        const std::string udr = " ENGINE UDR";
        for (const char* declaration : {
                 "FUNCTION KEY_CHAR (T CHAR(20) CHARACTER SET WIN1252) RETURNS VARCHAR(1024) "
                 "CHARACTER SET WIN1252 EXTERNAL NAME 'pelmudf_udr!pl_soundex'",
                 "FUNCTION KEY_CHAR_UTF8 (T CHAR(20) CHARACTER SET UTF8) RETURNS VARCHAR(1024) "
                 "CHARACTER SET WIN1252 EXTERNAL NAME 'pelmudf_udr!pl_soundex'",
                 "FUNCTION CARD_CHAR (N CHAR(20) CHARACTER SET NONE) RETURNS INTEGER "
                 "EXTERNAL NAME 'pelmudf_udr!validacartao'",
                 "FUNCTION CODE_TO_CHAR (D VARCHAR(64) CHARACTER SET WIN1252) RETURNS CHAR(8) "
                 "CHARACTER SET WIN1252 EXTERNAL NAME 'pelmudf_udr!pl_codedate2'",
                 "FUNCTION SHORT_KEY (T VARCHAR(100) CHARACTER SET WIN1252) RETURNS VARCHAR(4) "
                 "CHARACTER SET WIN1252 EXTERNAL NAME 'pelmudf_udr!pl_soundex'",
                 "FUNCTION SHORT_KEY_UTF8 (T VARCHAR(100) CHARACTER SET UTF8) RETURNS VARCHAR(4) "
                 "CHARACTER SET UTF8 EXTERNAL NAME 'pelmudf_udr!pl_soundex'",
                 "FUNCTION SHORT_KEY_CHAR (T VARCHAR(100) CHARACTER SET WIN1252) RETURNS CHAR(4) "
                 "CHARACTER SET WIN1252 EXTERNAL NAME 'pelmudf_udr!pl_soundex'",
                 "FUNCTION TWO_TEXTS (A VARCHAR(10), B VARCHAR(10)) RETURNS VARCHAR(10) "
                 "EXTERNAL NAME 'pelmudf_udr!pl_soundex'",
                 "FUNCTION KEY_OF_NUMBER (N INTEGER) RETURNS VARCHAR(10) "
                 "EXTERNAL NAME 'pelmudf_udr!pl_soundex'",
                 "FUNCTION KEY_LATIN1 (T VARCHAR(10) CHARACTER SET ISO8859_1) RETURNS VARCHAR(10) "
                 "EXTERNAL NAME 'pelmudf_udr!pl_soundex'",
                 "FUNCTION KEY_AS_NUMBER (T VARCHAR(10)) RETURNS INTEGER "
                 "EXTERNAL NAME 'pelmudf_udr!pl_soundex'",
                 "FUNCTION CARD_AS_TEXT (N VARCHAR(20)) RETURNS VARCHAR(1) "
                 "EXTERNAL NAME 'pelmudf_udr!validacartao'",
                 "FUNCTION CODE_UTF8 (D VARCHAR(64) CHARACTER SET UTF8) RETURNS VARCHAR(8) "
                 "CHARACTER SET UTF8 EXTERNAL NAME 'pelmudf_udr!pl_codedate'",
                 "FUNCTION CODE_UTF8_7 (D VARCHAR(64) CHARACTER SET UTF8) RETURNS VARCHAR(7) "
                 "CHARACTER SET UTF8 EXTERNAL NAME 'pelmudf_udr!pl_codedate'",
             }) {
            db.Execute(std::string("CREATE ") + declaration + udr);
        }
        db.Commit();
    }

    // The error the statement fails with, or "" when it ran.
    std::string Error(const std::string& sql) {
        try {
            db_.Value(sql);
        } catch (const FirebirdError& e) {
            return e.what();
        }
        return "";
    }

    Firebird db_{(WorkDir() / "udr_by_hand.fdb").string()};
};

// A CHAR parameter arrives padded with blanks to its length (in UTF8, to four bytes a
// character), a CHAR result leaves padded, and a NUL inside still ends the text.
TEST_F(UdrDeclaredByHand, ReadsAndWritesCharValues) {
    const std::string from = " FROM RDB$DATABASE";
    EXPECT_EQ(db_.Value("SELECT KEY_CHAR('Jos\xE9 da Silva')" + from), SqlValue("J200S410"));
    EXPECT_EQ(db_.Value("SELECT KEY_CHAR_UTF8('Jos\xE9 da Silva')" + from), SqlValue("J200S410"));
    EXPECT_EQ(db_.Value("SELECT KEY_CHAR_UTF8('\xC7\xC3O \xC9 ANT\xD4NIO')" + from),
              db_.Value("SELECT KEY_CHAR('\xC7\xC3O \xC9 ANT\xD4NIO')" + from));
    EXPECT_EQ(db_.Value("SELECT KEY_CHAR(?)" + from, {std::string("JOSE\0 SILVA", 11)}),
              SqlValue("J200"));
    EXPECT_EQ(db_.Value("SELECT KEY_CHAR(CAST(NULL AS CHAR(20)))" + from), SqlValue(""));
    EXPECT_EQ(db_.Value("SELECT CARD_CHAR('1234567812345670')" + from), SqlValue("1"));
    EXPECT_EQ(db_.Value("SELECT CARD_CHAR('1234567812345678')" + from), SqlValue("0"));
    EXPECT_EQ(db_.Value("SELECT CODE_TO_CHAR('2007-05-24') || '|'" + from), SqlValue("240507  |"));
    EXPECT_EQ(db_.Value("SELECT SHORT_KEY_CHAR('ANA')" + from), SqlValue("A500"));
}

// A key longer than the declared result is the module's own truncation error, for VARCHAR and
// CHAR results alike, and the attachment goes on.
TEST_F(UdrDeclaredByHand, AKeyPastTheDeclaredResultIsATruncationError) {
    EXPECT_EQ(db_.Value("SELECT SHORT_KEY('JOSE') FROM RDB$DATABASE"), SqlValue("J200"));
    for (const char* sql : {"SELECT SHORT_KEY('JOSE DA SILVA') FROM RDB$DATABASE",
                            "SELECT SHORT_KEY_CHAR('JOSE DA SILVA') FROM RDB$DATABASE",
                            "SELECT SHORT_KEY_UTF8('JOSE DA SILVA') FROM RDB$DATABASE"}) {
        const std::string error = Error(sql);
        EXPECT_NE(error.find("string right truncation"), std::string::npos) << sql << ": " << error;
    }
    EXPECT_EQ(db_.Value("SELECT SHORT_KEY('MARIA') FROM RDB$DATABASE"), SqlValue("M600"));
}

// A UTF8 result's declared length counts characters, whatever their bytes: eight accented
// letters (sixteen bytes) fit VARCHAR(8), and do not fit VARCHAR(7), whose field has room for
// their bytes. Firebird 6 leaves that refusal to the module.
TEST_F(UdrDeclaredByHand, AUtf8ResultCountsCharactersNotBytes) {
    const std::string date = "\xC0\xC0\xC0\xC0-\xE9\xE9-\xF4\xF4";  // ÀÀÀÀ-éé-ôô, as WIN1252
    EXPECT_EQ(db_.Value("SELECT CODE_UTF8(?) FROM RDB$DATABASE", {date}),
              SqlValue("\xF4\xF4\xE9\xE9\xC0\xC0\xC0\xC0"));
    const std::string error = Error("SELECT CODE_UTF8_7('" + date + "') FROM RDB$DATABASE");
    EXPECT_NE(error.find("string right truncation"), std::string::npos) << error;
    EXPECT_EQ(db_.Value("SELECT CODE_UTF8_7('2007-05') FROM RDB$DATABASE"), SqlValue("052007"));
}

// A declaration the module cannot serve fails its statement with the module's own message,
// which names what to declare; the attachment goes on.
TEST_F(UdrDeclaredByHand, AWrongDeclarationSaysWhatToDeclare) {
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        {"SELECT TWO_TEXTS('A', 'B')", "declare the function with one parameter VARCHAR(n)"},
        {"SELECT KEY_OF_NUMBER(1)", "declare the function with one parameter VARCHAR(n)"},
        {"SELECT KEY_LATIN1('A')", "declare the function with one parameter VARCHAR(n)"},
        {"SELECT KEY_AS_NUMBER('ANA')", "declare the result VARCHAR(n)"},
        {"SELECT CARD_AS_TEXT('1234567812345670')", "declare the result INTEGER"},
    };
    for (const auto& c : cases) {
        const std::string error = Error(std::string(c.sql) + " FROM RDB$DATABASE");
        EXPECT_NE(error.find(std::string("PelmUdf: ") + c.message), std::string::npos)
            << c.sql << ": " << error;
    }
    EXPECT_EQ(db_.Value("SELECT KEY_CHAR('MARIA') FROM RDB$DATABASE"), SqlValue("M600"));
}

// A database in use switches from the legacy declarations to the UDR ones and back: the keys,
// the view over them and the rows stay, and the index computed by the function serves the
// search again, in the attachment that made the switch as well as in new ones.
TEST(Migration, ToUdrAndBackKeepsKeysRowsAndIndexes) {
    if (!LegacyRuns()) {
        GTEST_SKIP() << "Firebird " << FirebirdMajor() << " runs the UDR form only";
    }
    const fs::path path = CreateDatabase("migrate.fdb");
    ASSERT_FALSE(path.empty());
    const std::string search = "SELECT ID FROM CUSTOMER WHERE PL_SOUNDEX(NAME) = ?";
    std::vector<SqlValue> keys;
    {
        Firebird db(path.string());
        db.RunScript(ReadScript("PelmUdf.sql"));
        db.Execute("CREATE TABLE CUSTOMER (ID INTEGER, NAME VARCHAR(100) CHARACTER SET WIN1252)");
        // The runner's databases.conf gives this database the one setting under which an index
        // computed by a UDR function cannot take the engine down; where the engine says what
        // it runs with, hold it to that.
        if (FirebirdMajor() >= 4) {
            ASSERT_EQ(db.Value("SELECT TRIM(RDB$CONFIG_VALUE) FROM RDB$CONFIG "
                               "WHERE RDB$CONFIG_NAME = 'GCPolicy'"),
                      SqlValue("cooperative"));
        }
        db.Execute("CREATE INDEX CUSTOMER_KEY ON CUSTOMER COMPUTED BY (PL_SOUNDEX(NAME))");
        db.Execute("CREATE VIEW CUSTOMER_KEYS AS SELECT ID, PL_SOUNDEX(NAME) AS K FROM CUSTOMER");
        db.Commit();
        NameGenerator names(99);
        for (int i = 0; i < 500; ++i) {
            db.Execute("INSERT INTO CUSTOMER VALUES (?, ?)", {std::to_string(i), names.Next()});
        }
        db.Execute("INSERT INTO CUSTOMER VALUES (1000, 'JOSE DA SILVA')");
        db.Commit();
        keys = db.Column("SELECT K FROM CUSTOMER_KEYS ORDER BY ID");
        ASSERT_EQ(keys.size(), 501U);
        ASSERT_NE(db.Plan(search).find("INDEX (CUSTOMER_KEY)"), std::string::npos);
    }

    // The switch, as the Firebird guide gives it: the UDR declarations, then the index rebuild,
    // both from one attachment that then searches, while another attachment was open all along (an
    // embedded engine shares one metadata cache between its attachments).
    auto bystander = std::make_unique<Firebird>(path.string());
    bystander->Column("SELECT K FROM CUSTOMER_KEYS");
    Firebird migrating(path.string());
    migrating.RunScript(ReadScript("PelmUdf-udr.sql"));
    migrating.RunScript(ReadScript("PelmUdf-rebuild-indexes.sql"));
    for (Firebird* db : {&migrating, bystander.get(), new Firebird(path.string())}) {
        db->Commit();
        EXPECT_EQ(db->Value("SELECT TRIM(RDB$ENGINE_NAME) FROM RDB$FUNCTIONS "
                            "WHERE RDB$FUNCTION_NAME = 'PL_SOUNDEX'"),
                  SqlValue("UDR"));
        EXPECT_EQ(db->Column("SELECT K FROM CUSTOMER_KEYS ORDER BY ID"), keys);
        EXPECT_NE(db->Plan(search).find("INDEX (CUSTOMER_KEY)"), std::string::npos)
            << db->Plan(search);
        EXPECT_EQ(db->Column(search, {"J200S410"}), (std::vector<SqlValue>{"1000"}));
        if (db != bystander.get() && db != &migrating) {
            delete db;
        }
    }

    // The way back: what uses the functions goes first, then the legacy declarations return.
    // Dropping an index or view waits for every other attachment that has it in use.
    bystander.reset();
    Firebird& db = migrating;
    db.Execute("DROP VIEW CUSTOMER_KEYS");
    db.Execute("DROP INDEX CUSTOMER_KEY");
    db.Commit();
    db.RunScript(ReadScript("PelmUdf-drop.sql"));
    db.RunScript(ReadScript("PelmUdf.sql"));
    db.Execute("CREATE INDEX CUSTOMER_KEY ON CUSTOMER COMPUTED BY (PL_SOUNDEX(NAME))");
    db.Execute("CREATE VIEW CUSTOMER_KEYS AS SELECT ID, PL_SOUNDEX(NAME) AS K FROM CUSTOMER");
    db.Commit();
    EXPECT_EQ(db.Value("SELECT TRIM(COALESCE(RDB$ENGINE_NAME, 'legacy')) FROM RDB$FUNCTIONS "
                       "WHERE RDB$FUNCTION_NAME = 'PL_SOUNDEX'"),
              SqlValue("legacy"));
    EXPECT_EQ(db.Column("SELECT K FROM CUSTOMER_KEYS ORDER BY ID"), keys);
    EXPECT_NE(db.Plan(search).find("INDEX (CUSTOMER_KEY)"), std::string::npos);
}

// Under run-firebird-threads the databases are bare: the scripts named in PELMUDF_FB_DECLARE
// ("db.fdb=script.sql ...") are run here, in this process, before any test.
class DeclaredHere : public ::testing::Environment {
  public:
    void SetUp() override {
        const char* declare = std::getenv("PELMUDF_FB_DECLARE");
        if (declare == nullptr) {
            return;
        }
        std::istringstream pairs(declare);
        std::string pair;
        while (pairs >> pair) {
            const std::size_t at = pair.find('=');
            Firebird db((WorkDir() / pair.substr(0, at)).string());
            db.RunScript(ReadScript(pair.substr(at + 1)));
            db.Commit();
        }
    }
};
const auto* const kDeclaredHere = ::testing::AddGlobalTestEnvironment(new DeclaredHere);

}  // namespace
}  // namespace pelmudf::test_support
