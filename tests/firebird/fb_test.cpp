// The functions as a Firebird database calls them: declared by the shipped scripts in an
// embedded engine, called from SQL per value and per row, in a database without a character
// set and in a UTF8 one. The databases are made by run-firebird-tests before this runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "fb_client.h"
#include "model/literal_key.h"
#include "support/cases.h"
#include "support/names.h"

namespace pelmudf::testing {
namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
    const char* dir = std::getenv("PELMUDF_FB_DIR");
    return dir != nullptr ? dir : "";
}

const std::map<std::string, std::string> kSqlNames = {
    {"Pl_Soundex", "PL_SOUNDEX"},     {"ValidaCartao", "VALIDACARTAO"},
    {"VALIDACELESC", "VALIDACELESC"}, {"Pl_CodeDate", "PL_CODEDATE"},
    {"Pl_CodeDate2", "PL_CODEDATE2"}, {"Pl_DelFile", "PL_DELFILE"},
};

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
        // A Firebird string may hold a NUL, which a C host never passes; the module sees the
        // text up to it either way, and the table's expectation is for that.
        const SqlValue argument =
            c.nullArgument ? SqlValue() : SqlValue(c.argument.substr(0, c.argument.find('\0')));
        const std::string sql = "SELECT " + kSqlNames.at(c.function) + "(?) FROM RDB$DATABASE";
        EXPECT_EQ(Db().Value(sql, {argument}), SqlValue(c.expected)) << Describe(c);
    }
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
    // One character more than declared is Firebird's to refuse.
    EXPECT_THROW(Db().Value("SELECT PL_SOUNDEX(?) FROM RDB$DATABASE", {limit + "X"}),
                 FirebirdError);
}

TEST_P(InDatabase, DeletesAFileThroughSql) {
    const fs::path file = WorkDir() / (std::string(GetParam()) + ".old");
    std::ofstream(file) << "x";
    const std::string sql = "SELECT PL_DELFILE(?) FROM RDB$DATABASE";
    EXPECT_EQ(Db().Value(sql, {"  " + file.string() + " "}), SqlValue("1"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Db().Value(sql, {file.string()}), SqlValue("0"));
    EXPECT_EQ(Db().Value(sql, {WorkDir().string()}), SqlValue("0"));
    EXPECT_TRUE(fs::is_directory(WorkDir()));
}

TEST_P(InDatabase, DatesFromDateValues) {
    EXPECT_EQ(Db().Value("SELECT PL_CODEDATE(DATE '2007-05-24') || ' ' || "
                         "PL_CODEDATE2(TIMESTAMP '2007-05-24 13:45:00') FROM RDB$DATABASE"),
              SqlValue("24052007 240507"));
}

INSTANTIATE_TEST_SUITE_P(Charsets, InDatabase, ::testing::Values("none.fdb", "utf8.fdb"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

// Several attachments on their own threads, each keying its own names many times: every row
// must carry the key of its own text.
TEST(InHost, ThreadsWithTheirOwnAttachmentsGetTheirOwnKeys) {
    ASSERT_FALSE(WorkDir().empty());
    constexpr int kThreads = 8;
    constexpr std::size_t kCalls = 400;
    std::atomic<int> wrong{0};
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                Firebird db((WorkDir() / "utf8.fdb").string());
                NameGenerator names(static_cast<std::uint32_t>(100 + t));
                for (std::size_t i = 0; i < kCalls; ++i) {
                    const std::string name = names.Next();
                    const SqlValue key = db.Value("SELECT PL_SOUNDEX(?) FROM RDB$DATABASE", {name});
                    if (key != SqlValue(model::LiteralTextKey(name))) {
                        ++wrong;
                    }
                }
            } catch (const std::exception& e) {
                ++errors;
                ADD_FAILURE() << "thread " << t << ": " << e.what();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(errors.load(), 0);
}

}  // namespace
}  // namespace pelmudf::testing
