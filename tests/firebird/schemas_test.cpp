// The maintenance scripts in a Firebird 6 database with the same names in two schemas: each
// object is found, named and changed in its own schema, never mixed with its namesake. Run by
// run-migration-tests with the other script tests; the engines before 6 have no schemas.
#include <gtest/gtest.h>

#include <string>

#include "script_support.h"

namespace pelmudf::test_support {
namespace {

// The same table, key column, trigger, index and view in PUBLIC and in APP. The functions are
// declared in PUBLIC, as the declaration scripts declare them, and PL_SOUNDEX once more in APP,
// by hand, for APP's view: DDL in APP names PUBLIC's functions with their schema.
std::string MakeTwoSchemas(const std::string& file) {
    const std::string database = DatabaseName(file);
    std::string ddl =
        "CREATE SCHEMA APP;\nCOMMIT;\n"
        "CREATE FUNCTION APP.PL_SOUNDEX (TEXT VARCHAR(1024) CHARACTER SET UTF8)\n"
        "    RETURNS VARCHAR(1024) CHARACTER SET WIN1252 DETERMINISTIC\n"
        "    EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;\n";
    for (const std::string schema : {"PUBLIC", "APP"}) {
        const std::string function = schema == "APP" ? "APP.PL_SOUNDEX" : "PUBLIC.PL_SOUNDEX";
        ddl += "CREATE TABLE " + schema +
               ".CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(100),\n"
               "    NAME_KEY VARCHAR(1024) CHARACTER SET NONE);\n"
               "SET TERM ^ ;\nCREATE TRIGGER " +
               schema + ".CUSTOMER_NAME_KEY FOR " + schema +
               ".CUSTOMER ACTIVE BEFORE INSERT OR UPDATE POSITION 32767 AS\n"
               "BEGIN\n    NEW.NAME_KEY = PUBLIC.PL_SOUNDEX(NEW.NAME);\nEND^\nSET TERM ; ^\n"
               "CREATE INDEX " +
               schema + ".CUSTOMER_KEY ON " + schema + ".CUSTOMER (NAME_KEY);\nCREATE VIEW " +
               schema + ".CUSTOMER_KEYS (ID, K) AS SELECT ID, " + function + "(NAME) FROM " +
               schema + ".CUSTOMER;\nCOMMIT;\nINSERT INTO " + schema +
               ".CUSTOMER (ID, NAME) VALUES (1, 'José da Silva');\nINSERT INTO " + schema +
               ".CUSTOMER (ID, NAME) VALUES (2, 'JOSE DA SYLVA');\nCOMMIT;\n";
    }
    const IsqlRun made =
        Isql("", "CREATE DATABASE '" + database + "' DEFAULT CHARACTER SET UTF8;\nINPUT '" +
                     Script("PelmUdf-udr-utf8.sql") + "';\n" + ddl);
    EXPECT_TRUE(made.ok) << made.output;
    return database;
}

std::string Count(const std::string& database, const std::string& query) {
    const IsqlRun run = Isql(database, "SET HEADING OFF;\n" + query + ";\n");
    EXPECT_TRUE(run.ok) << run.output;
    const auto first = run.output.find_first_not_of(" \n");
    const auto last = run.output.find_last_not_of(" \n");
    return first == std::string::npos ? "" : run.output.substr(first, last - first + 1);
}

class Schemas : public testing::Test {
  protected:
    void SetUp() override {
        if (FirebirdMajor() < 6) {
            GTEST_SKIP() << "Firebird " << FirebirdMajor() << " has no schemas";
        }
    }
};

// The drop script lists each schema's dependents apart, names what Firebird 6 keeps of a
// computed index dropped while active, and, once they are gone, drops the functions of every
// schema.
TEST_F(Schemas, DropListsEachSchemasDependentsAndDropsEverySchemasFunctions) {
    const std::string database = MakeTwoSchemas("schemas-drop.fdb");
    // The engine's leftover: an index computed by a function, dropped while active.
    const IsqlRun leftover = Isql(database,
                                  "CREATE TABLE APP.OLD (NAME VARCHAR(100));\n"
                                  "CREATE INDEX APP.OLD_KEY ON APP.OLD COMPUTED BY "
                                  "(PUBLIC.PL_SOUNDEX(NAME));\nCOMMIT;\n"
                                  "DROP INDEX APP.OLD_KEY;\nCOMMIT;\n");
    ASSERT_TRUE(leftover.ok) << leftover.output;
    const char* const kUdrFunctions =
        "SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$ENGINE_NAME = 'UDR'";
    const std::string declared = Count(database, kUdrFunctions);

    const IsqlRun listed = IsqlScript(database, "PelmUdf-drop.sql");
    EXPECT_FALSE(listed.ok);
    for (const char* line :
         {"PUBLIC.CUSTOMER_NAME_KEY ", "trigger or check constraint on PUBLIC.CUSTOMER ",
          "APP.CUSTOMER_NAME_KEY ", "trigger or check constraint on APP.CUSTOMER ",
          "PUBLIC.CUSTOMER_KEYS.K ", "view column (DROP VIEW PUBLIC.CUSTOMER_KEYS)",
          "APP.CUSTOMER_KEYS.K ", "view column (DROP VIEW APP.CUSTOMER_KEYS)", "APP.PL_SOUNDEX",
          "APP.OLD ", "only a gbak backup and restore removes it"}) {
        EXPECT_NE(listed.output.find(line), std::string::npos) << line << " in " << listed.output;
    }
    EXPECT_EQ(listed.output.find("RDB$"), std::string::npos) << listed.output;
    // Nothing was dropped: the script stops at the first function that is still used.
    EXPECT_EQ(Count(database, kUdrFunctions), declared);

    // Without the leftover's table's database: a fresh one, its dependents removed.
    const std::string clean = MakeTwoSchemas("schemas-drop-clean.fdb");
    const IsqlRun removed = Isql(clean,
                                 "DROP VIEW PUBLIC.CUSTOMER_KEYS;\nDROP VIEW APP.CUSTOMER_KEYS;\n"
                                 "DROP TRIGGER PUBLIC.CUSTOMER_NAME_KEY;\n"
                                 "DROP TRIGGER APP.CUSTOMER_NAME_KEY;\nCOMMIT;\n");
    ASSERT_TRUE(removed.ok) << removed.output;
    for (int run = 1; run <= 2; ++run) {
        const IsqlRun dropped = IsqlScript(clean, "PelmUdf-drop.sql");
        EXPECT_TRUE(dropped.ok) << "run " << run << ": " << dropped.output;
    }
    EXPECT_EQ(Count(clean, kUdrFunctions), "0");
    // The tables and their keys stay, each in its schema.
    EXPECT_EQ(Count(clean, "SELECT COUNT(*) FROM APP.CUSTOMER WHERE NAME_KEY IS NOT NULL"), "2");
    EXPECT_EQ(Count(clean, "SELECT COUNT(*) FROM PUBLIC.CUSTOMER WHERE NAME_KEY IS NOT NULL"), "2");
}

// Indexes computed by the functions: one of the same name in both schemas, and one, descending,
// that only APP has.
const char* const kComputedInTwoSchemas =
    "CREATE INDEX PUBLIC.CUSTOMER_SOUNDEX ON PUBLIC.CUSTOMER COMPUTED BY "
    "(PUBLIC.PL_SOUNDEX(NAME));\n"
    "CREATE INDEX APP.CUSTOMER_SOUNDEX ON APP.CUSTOMER COMPUTED BY (PUBLIC.PL_SOUNDEX(NAME));\n"
    "CREATE DESCENDING INDEX APP.APP_ONLY_KEY ON APP.CUSTOMER COMPUTED BY "
    "(APP.PL_SOUNDEX(NAME));\n"
    "COMMIT;\n";

// The rebuild reaches each schema's indexes by their schema (kComputedInTwoSchemas).
TEST_F(Schemas, RebuildReachesEachSchemasIndexes) {
    const std::string database = MakeTwoSchemas("schemas-rebuild.fdb");
    const IsqlRun indexed = Isql(database, kComputedInTwoSchemas);
    ASSERT_TRUE(indexed.ok) << indexed.output;
    const IsqlRun rebuilt = IsqlScript(database, "PelmUdf-rebuild-indexes.sql");
    EXPECT_TRUE(rebuilt.ok) << rebuilt.output;
    EXPECT_EQ(Count(database,
                    "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 0 AND "
                    "RDB$INDEX_NAME IN ('CUSTOMER_SOUNDEX', 'APP_ONLY_KEY')"),
              "3");
    const IsqlRun searched = Isql(database,
                                  "SET PLAN ON;\nSELECT ID FROM APP.CUSTOMER WHERE "
                                  "APP.PL_SOUNDEX(NAME) = APP.PL_SOUNDEX('JOSE DA SYLVA');\n");
    // (Firebird 6 takes either of APP's two indexes for it: their keys are the same.)
    EXPECT_NE(searched.output.find("PLAN (\"APP\".\"CUSTOMER\" INDEX (\"APP\"."), std::string::npos)
        << searched.output;
}

// The migration to the UDR form compiles each schema's trigger again from its own source: two
// triggers of the same name, one in each schema, keep keying as each did.
TEST_F(Schemas, MigrationToUdrRecompilesEachSchemasTriggerFromItsOwnSource) {
    const std::string database = MakeTwoSchemas("schemas-migrate.fdb");
    const IsqlRun altered = Isql(database,
                                 "SET TERM ^ ;\nALTER TRIGGER APP.CUSTOMER_NAME_KEY AS\nBEGIN\n"
                                 "    NEW.NAME_KEY = 'APP ' || PUBLIC.PL_SOUNDEX(NEW.NAME);\n"
                                 "END^\nSET TERM ; ^\nCOMMIT;\n");
    ASSERT_TRUE(altered.ok) << altered.output;
    for (int run = 1; run <= 2; ++run) {
        const IsqlRun migrated = IsqlScript(database, "PelmUdf-migrate-to-udr.sql");
        ASSERT_TRUE(migrated.ok) << "run " << run << ": " << migrated.output;
    }
    const IsqlRun inserted = Isql(database,
                                  "INSERT INTO PUBLIC.CUSTOMER (ID, NAME) VALUES (3, 'Souza');\n"
                                  "INSERT INTO APP.CUSTOMER (ID, NAME) VALUES (3, 'Souza');\n"
                                  "COMMIT;\n");
    ASSERT_TRUE(inserted.ok) << inserted.output;
    EXPECT_EQ(Count(database, "SELECT NAME_KEY FROM PUBLIC.CUSTOMER WHERE ID = 3"), "S200");
    EXPECT_EQ(Count(database, "SELECT NAME_KEY FROM APP.CUSTOMER WHERE ID = 3"), "APP S200");
    // The rows keyed before stay as they were, each schema's through its index.
    EXPECT_EQ(Count(database,
                    "SELECT COUNT(*) FROM APP.CUSTOMER WHERE NAME_KEY = PUBLIC.PL_SOUNDEX("
                    "'JOSE DA SYLVA')"),
              "2");
}

// Where the garbage is collected cooperatively (run-migration-tests sets it), the migration to
// the UDR form builds each index computed by the functions again in its own schema
// (kComputedInTwoSchemas), keeping its kind. Nothing of them is left behind depending on the
// functions (RDB$TEMP_DEPEND...), and each still depends on its own function after, so that the
// drop script finds it.
TEST_F(Schemas, MigrationToUdrBuildsEachSchemasComputedIndexesAgainInTheirOwnSchema) {
    const std::string database = MakeTwoSchemas("schemas-computed.fdb");
    const IsqlRun indexed = Isql(database, kComputedInTwoSchemas);
    ASSERT_TRUE(indexed.ok) << indexed.output;
    for (int run = 1; run <= 2; ++run) {
        const IsqlRun migrated = IsqlScript(database, "PelmUdf-migrate-to-udr.sql");
        ASSERT_TRUE(migrated.ok) << "run " << run << ": " << migrated.output;
        EXPECT_EQ(migrated.output.find("INDEX_WITHOUT_DEPENDENCIES"), std::string::npos)
            << migrated.output;
    }
    EXPECT_EQ(Count(database,
                    "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING WITH "
                    "'RDB$TEMP_DEPEND'"),
              "0");
    EXPECT_EQ(Count(database,
                    "SELECT CAST(LIST(TRIM(RDB$SCHEMA_NAME) || '.' || TRIM(RDB$INDEX_NAME) || ' ' "
                    "|| RDB$INDEX_TYPE || ' ' || RDB$INDEX_INACTIVE, ', ') AS VARCHAR(500)) FROM ("
                    "SELECT * FROM "
                    "RDB$INDICES WHERE RDB$EXPRESSION_SOURCE IS NOT NULL ORDER BY "
                    "RDB$SCHEMA_NAME, RDB$INDEX_NAME)"),
              "APP.APP_ONLY_KEY 1 0, APP.CUSTOMER_SOUNDEX 0 0, PUBLIC.CUSTOMER_SOUNDEX 0 0");
    EXPECT_EQ(Count(database,
                    "SELECT CAST(LIST(TRIM(RDB$DEPENDENT_SCHEMA_NAME) || '.' || "
                    "TRIM(RDB$DEPENDENT_NAME) || ' ' || TRIM(RDB$DEPENDED_ON_SCHEMA_NAME) || '.' "
                    "|| TRIM(RDB$DEPENDED_ON_NAME), ', ') AS VARCHAR(500)) FROM (SELECT * FROM "
                    "RDB$DEPENDENCIES "
                    "WHERE RDB$DEPENDENT_TYPE = 6 AND RDB$DEPENDED_ON_TYPE = 15 ORDER BY "
                    "RDB$DEPENDENT_SCHEMA_NAME, RDB$DEPENDENT_NAME)"),
              "APP.APP_ONLY_KEY APP.PL_SOUNDEX, APP.CUSTOMER_SOUNDEX PUBLIC.PL_SOUNDEX, "
              "PUBLIC.CUSTOMER_SOUNDEX PUBLIC.PL_SOUNDEX");
    const IsqlRun searched = Isql(database,
                                  "SET PLAN ON;\nSELECT ID FROM PUBLIC.CUSTOMER WHERE "
                                  "PUBLIC.PL_SOUNDEX(NAME) = 'J200S410';\n"
                                  "SELECT ID FROM APP.CUSTOMER WHERE "
                                  "PUBLIC.PL_SOUNDEX(NAME) = 'J200S410';\n");
    EXPECT_NE(searched.output.find(
                  "PLAN (\"PUBLIC\".\"CUSTOMER\" INDEX (\"PUBLIC\".\"CUSTOMER_SOUNDEX\"))"),
              std::string::npos)
        << searched.output;
    // (Firebird 6 takes either of APP's two indexes for it: their keys are the same.)
    EXPECT_NE(searched.output.find("PLAN (\"APP\".\"CUSTOMER\" INDEX (\"APP\"."), std::string::npos)
        << searched.output;
}

}  // namespace
}  // namespace pelmudf::test_support
