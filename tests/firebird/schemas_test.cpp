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

// The key-column conversion, the same table with indexes computed by the functions in both
// schemas: each index becomes a key column, a trigger and an ordinary index in its own schema,
// the trigger's name free there (the same in both), keyed by the function the index named
// there (APP_SOUNDEX, unqualified, is APP's alone). A run stopped after its first commit goes
// on, a second run changes nothing, and nothing is left behind that keeps the functions from
// being dropped (Firebird 6 keeps a row of an index dropped while active).
TEST_F(Schemas, KeyColumnsConvertEachSchemasIndexesInTheirOwnSchema) {
    const std::string database = MakeTwoSchemas("schemas-keys.fdb");
    const IsqlRun indexed =
        Isql(database,
             "CREATE FUNCTION APP.APP_SOUNDEX (TEXT VARCHAR(1024) CHARACTER SET UTF8)\n"
             "    RETURNS VARCHAR(1024) CHARACTER SET WIN1252 DETERMINISTIC\n"
             "    EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;\nCOMMIT;\n"
             "CREATE INDEX PUBLIC.CUSTOMER_SOUNDEX ON PUBLIC.CUSTOMER COMPUTED BY "
             "(PL_SOUNDEX(NAME));\n"
             "CREATE INDEX APP.CUSTOMER_SOUNDEX ON APP.CUSTOMER COMPUTED BY "
             "(PUBLIC.PL_SOUNDEX(NAME));\n"
             "CREATE UNIQUE INDEX APP.APP_ONLY_KEY ON APP.CUSTOMER COMPUTED BY "
             "(APP_SOUNDEX(NAME) || ID);\nCOMMIT;\n");
    ASSERT_TRUE(indexed.ok) << indexed.output;

    // Stopped after the first commit: the columns and triggers are there, the rows not yet
    // keyed, the computed indexes not yet gone.
    const std::string firstPart = ScriptToItsFirstCommit("PelmUdf-key-columns.sql");
    ASSERT_FALSE(firstPart.empty());
    const IsqlRun half = Isql(database, firstPart);
    ASSERT_TRUE(half.ok) << half.output;
    for (const char* changed :
         {"PUBLIC.CUSTOMER: index CUSTOMER_SOUNDEX computed by (PL_SOUNDEX(NAME)) made inactive; "
          "its keys go to the new column NAME_KEY2 VARCHAR(1024) CHARACTER SET WIN1252, kept by the "
          "trigger CUSTOMER_NAME_KEY2",
          "APP.CUSTOMER: index CUSTOMER_SOUNDEX computed by (PUBLIC.PL_SOUNDEX(NAME)) made "
          "inactive; its keys go to the new column NAME_KEY2 VARCHAR(1024) CHARACTER SET WIN1252, "
          "kept by the "
          "trigger CUSTOMER_NAME_KEY2",
          "APP.CUSTOMER: index APP_ONLY_KEY computed by (APP_SOUNDEX(NAME) || ID) made "
          "inactive; its keys go to the new column APP_ONLY_KEY_KEY VARCHAR(1035) CHARACTER SET "
          "WIN1252, kept by "
          "the trigger CUSTOMER_APP_ONLY_KEY_KEY"}) {
        EXPECT_NE(half.output.find(changed), std::string::npos) << changed << "\n" << half.output;
    }
    const IsqlRun meanwhile = Isql(database,
                                   "INSERT INTO APP.CUSTOMER (ID, NAME) VALUES (3, 'Souza');\n"
                                   "COMMIT;\n");
    ASSERT_TRUE(meanwhile.ok) << meanwhile.output;
    EXPECT_EQ(Count(database,
                    "SELECT APP_ONLY_KEY_KEY || ' ' || NAME_KEY2 FROM APP.CUSTOMER "
                    "WHERE ID = 3"),
              "S2003 S200");

    const IsqlRun rest = Isql(database,
                              "SELECT RDB$SET_CONTEXT('USER_SESSION', 'PELMUDF_BATCH_ROWS', 1) "
                              "FROM RDB$DATABASE;\nINPUT '" +
                                  Script("PelmUdf-key-columns.sql") +
                                  "';\n"
                                  // the engine that dropped the indexes still changes the rows
                                  "UPDATE APP.CUSTOMER SET NAME = NAME;\n"
                                  "UPDATE PUBLIC.CUSTOMER SET NAME = NAME;\nCOMMIT;\n");
    ASSERT_TRUE(rest.ok) << rest.output;
    for (const char* keyed : {"no index computed by the functions is left to convert",
                              "APP.CUSTOMER.APP_ONLY_KEY_KEY: 1 of 2 rows keyed",
                              "APP.CUSTOMER.APP_ONLY_KEY_KEY: 2 of 2 rows keyed",
                              "APP.CUSTOMER.APP_ONLY_KEY_KEY: unique index APP_ONLY_KEY on it",
                              "APP.CUSTOMER.NAME_KEY2: index CUSTOMER_SOUNDEX on it",
                              "PUBLIC.CUSTOMER.NAME_KEY2: 2 of 2 rows keyed",
                              "PUBLIC.CUSTOMER.NAME_KEY2: index CUSTOMER_SOUNDEX on it"}) {
        EXPECT_NE(rest.output.find(keyed), std::string::npos) << keyed << "\n" << rest.output;
    }

    // Nothing computed is left, not even the engine's leftover; each ordinary index is on its
    // own schema's key column, each trigger in its table's schema.
    EXPECT_EQ(Count(database,
                    "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$EXPRESSION_SOURCE IS NOT NULL "
                    "OR RDB$INDEX_NAME STARTING WITH 'RDB$TEMP_DEPEND'"),
              "0");
    const char* const kIndexed =
        "SELECT CAST(LIST(TRIM(RDB$SCHEMA_NAME) || '.' || TRIM(RDB$INDEX_NAME) || ':' || "
        "TRIM(RDB$FIELD_NAME), ' ') AS VARCHAR(1000)) FROM (SELECT * FROM RDB$INDEX_SEGMENTS WHERE "
        "RDB$INDEX_NAME "
        "IN ('CUSTOMER_SOUNDEX', 'APP_ONLY_KEY') ORDER BY RDB$SCHEMA_NAME, RDB$INDEX_NAME)";
    EXPECT_EQ(Count(database, kIndexed),
              "APP.APP_ONLY_KEY:APP_ONLY_KEY_KEY APP.CUSTOMER_SOUNDEX:NAME_KEY2 "
              "PUBLIC.CUSTOMER_SOUNDEX:NAME_KEY2");
    EXPECT_EQ(
        Count(database,
              "SELECT CAST(LIST(TRIM(RDB$SCHEMA_NAME) || '.' || TRIM(RDB$RELATION_NAME), ' ') "
              "AS VARCHAR(1000)) FROM (SELECT * FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME IN "
              "('CUSTOMER_NAME_KEY2', 'CUSTOMER_APP_ONLY_KEY_KEY') ORDER BY "
              "RDB$SCHEMA_NAME, RDB$TRIGGER_NAME)"),
        "APP.CUSTOMER APP.CUSTOMER PUBLIC.CUSTOMER");
    // Every key is the function's, the rows keyed by the batches and by the triggers alike.
    const IsqlRun inserted = Isql(database,
                                  "INSERT INTO PUBLIC.CUSTOMER (ID, NAME) VALUES (3, 'Leão');\n"
                                  "INSERT INTO APP.CUSTOMER (ID, NAME) VALUES (4, 'Leão');\n"
                                  "COMMIT;\n");
    ASSERT_TRUE(inserted.ok) << inserted.output;
    const char* const kDiffering =
        "SELECT (SELECT COUNT(*) FROM PUBLIC.CUSTOMER WHERE NAME_KEY2 IS DISTINCT FROM "
        "PUBLIC.PL_SOUNDEX(NAME)) || ' ' || (SELECT COUNT(*) FROM APP.CUSTOMER WHERE NAME_KEY2 "
        "IS DISTINCT FROM PUBLIC.PL_SOUNDEX(NAME) OR APP_ONLY_KEY_KEY IS DISTINCT FROM "
        "APP.APP_SOUNDEX(NAME) || ID OR APP_ONLY_KEY_KEY IS NULL) FROM RDB$DATABASE";
    EXPECT_EQ(Count(database, kDiffering), "0 0");
    const IsqlRun searched =
        Isql(database,
             "SET PLAN ON;\nSELECT ID FROM APP.CUSTOMER WHERE APP_ONLY_KEY_KEY = "
             "APP.APP_SOUNDEX('JOSE DA SYLVA') || 2;\n");
    EXPECT_NE(searched.output.find("INDEX (\"APP\".\"APP_ONLY_KEY\")"), std::string::npos)
        << searched.output;

    // A second run changes nothing.
    const char* const kMetadata =
        "SET LIST ON;\n"
        "SELECT RDB$SCHEMA_NAME, RDB$INDEX_NAME, RDB$UNIQUE_FLAG, RDB$INDEX_INACTIVE, "
        "RDB$EXPRESSION_SOURCE FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2;\n"
        "SELECT RDB$SCHEMA_NAME, RDB$RELATION_NAME, RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
        "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2, 3;\n"
        "SELECT RDB$SCHEMA_NAME, RDB$TRIGGER_NAME, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
        "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2;\n"
        "SELECT * FROM PUBLIC.CUSTOMER ORDER BY ID;\nSELECT * FROM APP.CUSTOMER ORDER BY ID;\n";
    EXPECT_TRUE(KeyColumnsRunAgainChangesNothing(database, kMetadata));

    // What uses the functions now is what the conversion made and what was there before it:
    // once that is removed, the functions of both schemas go.
    const IsqlRun listed = IsqlScript(database, "PelmUdf-drop.sql");
    EXPECT_FALSE(listed.ok);
    EXPECT_NE(listed.output.find("APP.CUSTOMER_APP_ONLY_KEY_KEY "), std::string::npos)
        << listed.output;
    EXPECT_EQ(listed.output.find("gbak"), std::string::npos) << listed.output;
    const IsqlRun removed = Isql(database,
                                 "DROP VIEW PUBLIC.CUSTOMER_KEYS;\nDROP VIEW APP.CUSTOMER_KEYS;\n"
                                 "DROP TRIGGER PUBLIC.CUSTOMER_NAME_KEY;\n"
                                 "DROP TRIGGER PUBLIC.CUSTOMER_NAME_KEY2;\n"
                                 "DROP TRIGGER APP.CUSTOMER_NAME_KEY;\n"
                                 "DROP TRIGGER APP.CUSTOMER_NAME_KEY2;\n"
                                 "DROP TRIGGER APP.CUSTOMER_APP_ONLY_KEY_KEY;\nCOMMIT;\n");
    ASSERT_TRUE(removed.ok) << removed.output;
    const IsqlRun dropped = IsqlScript(database, "PelmUdf-drop.sql");
    EXPECT_TRUE(dropped.ok) << dropped.output;
    EXPECT_EQ(Count(database, "SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$ENGINE_NAME = 'UDR'"),
              "0");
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

// The in-place change of key columns made NONE reaches each schema's column, trigger and index
// in their own schema: both become WIN1252 with their keys, and both triggers key a name whose
// key NONE would hand a UTF8 connection as a raw byte.
TEST_F(Schemas, KeyColumnsCharsetChangesEachSchemasColumnInItsOwnSchema) {
    const std::string database = MakeTwoSchemas("schemas_charset.fdb");
    const IsqlRun run = IsqlScript(database, "PelmUdf-key-columns-charset.sql");
    ASSERT_TRUE(run.ok) << run.output;
    for (const char* changed : {"APP.CUSTOMER.NAME_KEY: now CHARACTER SET WIN1252, its keys copied",
                                "PUBLIC.CUSTOMER.NAME_KEY: now CHARACTER SET WIN1252, its keys "
                                "copied"}) {
        EXPECT_NE(run.output.find(changed), std::string::npos) << changed << "\n" << run.output;
    }
    EXPECT_EQ(Count(database,
                    "SELECT COUNT(*) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                    "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                    "AND F.RDB$SCHEMA_NAME = RF.RDB$FIELD_SOURCE_SCHEMA_NAME "
                    "WHERE RF.RDB$RELATION_NAME = 'CUSTOMER' AND RF.RDB$FIELD_NAME = 'NAME_KEY' "
                    "AND F.RDB$CHARACTER_SET_ID = 53"),
              "2");
    for (const std::string schema : {"PUBLIC", "APP"}) {
        const IsqlRun inserted = Isql(database, "INSERT INTO " + schema +
                                                    ".CUSTOMER (ID, NAME) VALUES (3, 'Ana "
                                                    "H\u00f6felmann');\nCOMMIT;\n");
        EXPECT_TRUE(inserted.ok) << inserted.output;
        EXPECT_EQ(
            Count(database,
                  "SELECT CAST(LIST(NAME_KEY, ' ') AS VARCHAR(100)) FROM (SELECT NAME_KEY FROM " +
                      schema + ".CUSTOMER ORDER BY ID)"),
            "J200S410 J200S410 A500\u00f6145")
            << schema;
        const IsqlRun plan = Isql(database, "SET PLAN ON;\nSELECT ID FROM " + schema +
                                                ".CUSTOMER WHERE NAME_KEY = 'J200S410';\n");
        EXPECT_NE(plan.output.find("INDEX (\"" + schema + "\".\"CUSTOMER_KEY\")"),
                  std::string::npos)
            << plan.output;
    }
}

}  // namespace
}  // namespace pelmudf::test_support
