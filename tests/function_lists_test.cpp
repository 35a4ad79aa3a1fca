// The hand-written lists of the functions against the one table, src/functions/functions.h:
// the C header, each Firebird script (declarations, drop, index rebuild and any other that
// names the functions), the PostgreSQL extension's scripts and the MariaDB scripts; and the
// files CMake writes from the table (the .def file and the version scripts), read back. A
// function missing from one list, or one too many, a wrong ordinal, size or entry point fails
// here and names the file. The code needs no such check: the table itself makes the exports,
// the dispatch and every host's registrations.
//
// A new script in sql/ must be added to Scripts() below, so that no list goes unchecked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "functions/functions.h"
#include "hosts/hosts.h"

namespace pelmudf {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A file of the source tree, by its path there, or one CMake wrote (an absolute path).
std::string Read(const std::string& relative) {
    std::ifstream in(fs::path(PELMUDF_SOURCE_DIR) / relative, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << relative;
        return {};
    }
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A file CMake wrote from the table.
std::string Built(const std::string& name) {
    return (fs::path(PELMUDF_EXPORT_FILES) / name).string();
}

// Each match of pattern in the file, its groups joined by spaces, sorted.
Names Matches(const std::string& relative, const std::string& pattern) {
    const std::string text = Read(relative);
    const std::regex re(pattern);
    Names found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        std::string entry;
        for (std::size_t g = 1; g < it->size(); ++g) {
            if ((*it)[g].matched) {
                entry += (entry.empty() ? "" : " ") + (*it)[g].str();
            }
        }
        found.push_back(entry);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Each row of the table that passes `pick`, written by `form`, sorted.
template <typename Pick, typename Form>
Names Expected(Pick pick, Form form) {
    Names names;
    for (const FunctionInfo& f : kFunctions) {
        if (pick(f)) {
            names.push_back(form(f));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Any(const FunctionInfo&) {
    return true;
}

// The names a linker version script makes global, sorted.
Names GlobalSymbols(const std::string& relative) {
    const std::string map = Read(relative);
    const std::size_t from = map.find("global:");
    const std::string global = map.substr(from, map.find("local:") - from);
    Names names;
    const std::regex symbol(R"((\w+);)");
    for (auto it = std::sregex_iterator(global.begin(), global.end(), symbol);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Export(const FunctionInfo& f) {
    return std::string(f.exportName);
}
std::string LowerName(const FunctionInfo& f) {
    return LowerSqlName(f);
}
bool Truth(const FunctionInfo& f) {
    return f.result == ResultKind::kTruth;
}

TEST(FunctionTable, OrdinalsRunFromOneWithoutGapsAndNamesAreUnique) {
    std::set<std::string_view> sql;
    std::set<std::string_view> exports;
    std::set<std::string_view> commands;
    int ordinal = 0;
    for (const FunctionInfo& f : kFunctions) {
        EXPECT_EQ(f.ordinal, ++ordinal) << f.exportName;
        EXPECT_TRUE(sql.insert(f.sqlName).second) << f.sqlName;
        EXPECT_TRUE(exports.insert(f.exportName).second) << f.exportName;
        EXPECT_TRUE(commands.insert(f.command).second) << f.command;
        EXPECT_EQ(Truth(f), f.resultSize == 0) << f.sqlName;
        // A function that deletes files is declared by its own opt-in scripts only.
        EXPECT_FALSE(f.optIn && (f.hosts & (kPostgres | kSqlite | kMariaDb)) != 0) << f.sqlName;
    }
}

// The adapters name a function by its row, and each host registers the rows of its bit.
TEST(FunctionTable, EachHostRegistersTheRowsOfItsBit) {
    for (RowFunction f = 0; f < kFunctionCount; ++f) {
        EXPECT_EQ(std::string(RowFunctionName(f)), LowerSqlName(kFunctions[f]));
        EXPECT_EQ(GivesTruth(f), Truth(kFunctions[f])) << RowFunctionName(f);
    }
    const auto rows = [](const auto& registered) {
        return std::vector<std::size_t>(registered.begin(), registered.end());
    };
    const auto expected = [](unsigned host) {
        std::vector<std::size_t> picked;
        for (std::size_t i = 0; i < kFunctionCount; ++i) {
            if ((kFunctions[i].hosts & host) != 0) {
                picked.push_back(i);
            }
        }
        return picked;
    };
    EXPECT_EQ(rows(kRowsOf<kFirebirdUdr>), expected(kFirebirdUdr));
    EXPECT_EQ(rows(kRowsOf<kSqlite>), expected(kSqlite));
}

TEST(FunctionLists, TheModulesExportsAndHeader) {
    EXPECT_EQ(Matches(Built("PelmUdf.def"), R"(\n +(\w+) @(\d+))"),
              Expected(Any, [](const FunctionInfo& f) {
                  return Export(f) + " " + std::to_string(f.ordinal);
              }));
    EXPECT_EQ(GlobalSymbols(Built("PelmUdf.map")), Expected(Any, Export)) << "PelmUdf.map";
    const std::string declared =
        R"(PELMUDF_API (const char\*|int32_t) PELMUDF_CALL (\w+)\((const char\*|void))";
    const auto kind = [](const FunctionInfo& f) {
        return std::string(Truth(f) ? "int32_t " : "const char* ") + Export(f) +
               (TakesArgument(f) ? " const char*" : " void");
    };
    EXPECT_EQ(Matches("include/PelmUdf.h", declared), Expected(Any, kind)) << "include/PelmUdf.h";
}

// "PL_SOUNDEX 1024 1024 Pl_Soundex": name, argument and result sizes (INTEGER for a truth)
// and entry point, as a Firebird declaration gives them; no argument size for a function of
// none ("PL_VERSION 32 Pl_Version").
std::string FirebirdDeclaration(const FunctionInfo& f, const std::string& entry) {
    const std::string argument = TakesArgument(f) ? std::to_string(f.argumentSize) + " " : "";
    return std::string(f.sqlName) + " " + argument +
           (Truth(f) ? "INTEGER" : std::to_string(f.resultSize)) + " " + entry;
}

constexpr char kLegacyDeclaration[] =
    R"(DECLARE EXTERNAL FUNCTION (\w+)\s+(?:CSTRING\((\d+)\)[^;]*?)?RETURNS (?:CSTRING\((\d+)\)|(INTEGER))[^;]*?ENTRY_POINT '(\w+)' MODULE_NAME 'PelmUdf';)";
constexpr char kUdrDeclaration[] =
    R"(CREATE OR ALTER FUNCTION (\w+)(?: \(\w+ VARCHAR\((\d+)\))?[^;]*?RETURNS (?:VARCHAR\((\d+)\)|(INTEGER))[^;]*?EXTERNAL NAME 'pelmudf_udr!(\w+)' ENGINE UDR;)";
// The same, as the migrations run them (written in by scripts/generate-migrations): quotes
// doubled inside a statement's text, the parameters' character set chosen when it runs, and the
// UDR declarations' schema (PUBLIC. on Firebird 6).
constexpr char kLegacyInMigration[] =
    R"(DECLARE EXTERNAL FUNCTION (\w+)\s+(?:CSTRING\((\d+)\)[^;]*?)?RETURNS (?:CSTRING\((\d+)\)|(INTEGER))[^;]*?ENTRY_POINT ''(\w+)'' MODULE_NAME ''PelmUdf''';)";
constexpr char kUdrInMigration[] =
    R"(CREATE OR ALTER FUNCTION ' \|\| IN_SCHEMA \|\| '(\w+)(?: \(\w+ VARCHAR\((\d+)\) CHARACTER SET ' \|\| CHARSET \|\| '\))?[^;]*?RETURNS (?:VARCHAR\((\d+)\)|(INTEGER))[^;]*?EXTERNAL NAME ''pelmudf_udr!(\w+)'' ENGINE UDR';)";

Names Legacy(bool optIn) {
    return Expected(
        [optIn](const FunctionInfo& f) {
            return (f.hosts & kFirebirdLegacy) != 0 && f.optIn == optIn;
        },
        [](const FunctionInfo& f) { return FirebirdDeclaration(f, Export(f)); });
}
Names Udr(bool optIn) {
    return Expected(
        [optIn](const FunctionInfo& f) {
            return (f.hosts & kFirebirdUdr) != 0 && f.optIn == optIn;
        },
        [](const FunctionInfo& f) { return FirebirdDeclaration(f, LowerName(f)); });
}

// The scripts in sql/: the declarations each must make (a script that declares nothing has an
// empty list), and whether it is one of the maintenance scripts, which find the functions in
// the system tables by their module and must name none.
struct Script {
    const char* file;
    const char* pattern;
    Names declarations;
    bool maintenance;
};

std::vector<Script> Scripts() {
    return {
        {"sql/PelmUdf.sql", kLegacyDeclaration, Legacy(false), false},
        {"sql/PelmUdf-delfile.sql", kLegacyDeclaration, Legacy(true), false},
        {"sql/PelmUdf-udr.sql", kUdrDeclaration, Udr(false), false},
        {"sql/PelmUdf-udr-utf8.sql", kUdrDeclaration, Udr(false), false},
        {"sql/PelmUdf-udr-delfile.sql", kUdrDeclaration, Udr(true), false},
        {"sql/PelmUdf-drop.sql", kUdrDeclaration, {}, true},
        {"sql/PelmUdf-rebuild-indexes.sql", kUdrDeclaration, {}, true},
        {"sql/PelmUdf-key-columns.sql", kUdrDeclaration, {}, true},
        {"sql/PelmUdf-check.sql", kUdrDeclaration, {}, true},
        {"sql/PelmUdf-key-columns-charset.sql", kUdrDeclaration, {}, true},
        {"sql/PelmUdf-migrate-to-udr.sql", kUdrInMigration, Udr(false), true},
        {"sql/PelmUdf-migrate-to-legacy.sql", kLegacyInMigration, Legacy(false), true},
    };
}

const Script* ScriptFor(const std::string& file) {
    static const std::vector<Script> scripts = Scripts();
    for (const Script& s : scripts) {
        if (file == s.file) {
            return &s;
        }
    }
    return nullptr;
}

TEST(FunctionLists, EveryFirebirdScriptDeclaresItsFunctions) {
    for (const auto& entry : fs::directory_iterator(fs::path(PELMUDF_SOURCE_DIR) / "sql")) {
        const std::string file = "sql/" + entry.path().filename().string();
        const Script* s = ScriptFor(file);
        ASSERT_NE(s, nullptr) << file
                              << " is not in this test's list of scripts: add it to Scripts()";
        EXPECT_EQ(Matches(file, s->pattern), s->declarations) << file;
    }
}

// The maintenance scripts find the functions by the module they are declared from, so that a
// new function needs no edit there: outside their comments and the declarations the migrations
// run, no function's SQL name appears in them, and each looks for both modules.
TEST(FunctionLists, TheMaintenanceScriptsNameNoFunction) {
    for (const Script& s : Scripts()) {
        if (!s.maintenance) {
            continue;
        }
        std::string text = std::regex_replace(Read(s.file), std::regex(R"(/\*[\s\S]*?\*/)"), "");
        text =
            std::regex_replace(text, std::regex(R"(-- BEGIN the declarations[\s\S]*?-- END)"), "");
        text = std::regex_replace(text, std::regex(R"(--[^\n]*)"), "");
        for (const FunctionInfo& f : kFunctions) {
            EXPECT_EQ(text.find(f.sqlName), std::string::npos) << s.file << " names " << f.sqlName;
        }
        // As a literal, or inside the text of a statement run by EXECUTE STATEMENT.
        text = std::regex_replace(text, std::regex("''"), "'");
        EXPECT_NE(text.find("TRIM(F.RDB$MODULE_NAME) = 'PelmUdf'"), std::string::npos) << s.file;
        EXPECT_NE(text.find("F.RDB$ENTRYPOINT STARTING WITH 'pelmudf_udr!'"), std::string::npos)
            << s.file;
    }
}

// Each PostgreSQL declaration as "name argument-type result-type entry-point".
Names PostgresDeclarations() {
    Names names;
    for (const FunctionInfo& f : kFunctions) {
        if ((f.hosts & kPostgres) == 0) {
            continue;
        }
        const std::string name = LowerName(f);
        const std::string result = Truth(f) ? " integer " : " text ";
        names.push_back(name + (TakesArgument(f) ? " text" : "") + result + name);
        if (f.takesDates) {
            for (const char* type : {"date", "timestamp", "timestamptz"}) {
                names.push_back(name + " " + type + result + name + "_" + type);
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The extension's scripts in src/postgres: the install script of each shipped version,
// pelmudf--A.sql, and the update scripts, pelmudf--A--B.sql, each kept as it shipped. Together
// they declare every function once, whichever version a database was made at.
std::vector<std::string> PostgresScripts() {
    std::vector<std::string> scripts;
    const std::regex name(R"(pelmudf--[0-9.]+(--[0-9.]+)?\.sql)");
    for (const auto& entry :
         fs::directory_iterator(fs::path(PELMUDF_SOURCE_DIR) / "src/postgres")) {
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, name)) {
            scripts.push_back("src/postgres/" + file);
        }
    }
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

TEST(FunctionLists, ThePostgresExtension) {
    const Names declared = PostgresDeclarations();
    Names scripted;
    const std::vector<std::string> scripts = PostgresScripts();
    ASSERT_FALSE(scripts.empty());
    for (const std::string& script : scripts) {
        const Names found = Matches(
            script,
            R"re(CREATE FUNCTION (\w+)\((\w+)?\) RETURNS (\w+)\s+AS 'MODULE_PATHNAME', '(\w+)' LANGUAGE C (?:IMMUTABLE|STABLE) (?:STRICT )?PARALLEL SAFE;)re");

        scripted.insert(scripted.end(), found.begin(), found.end());
    }
    std::sort(scripted.begin(), scripted.end());
    EXPECT_EQ(scripted, declared)
        << "the CREATE FUNCTION statements of src/postgres/pelmudf--*.sql";
    Names entries;
    for (const std::string& d : declared) {
        entries.push_back(d.substr(d.rfind(' ') + 1));
    }
    std::sort(entries.begin(), entries.end());
    Names symbols = {"Pg_magic_func"};
    for (const std::string& e : entries) {
        symbols.insert(symbols.end(), {e, "pg_finfo_" + e});
    }
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(GlobalSymbols(Built("pelmudf_postgres.map")), symbols) << "pelmudf_postgres.map";
}

TEST(FunctionLists, TheMariaDbModule) {
    const auto maria = [](const FunctionInfo& f) { return (f.hosts & kMariaDb) != 0; };
    EXPECT_EQ(
        Matches(
            "src/mariadb/pelmudf_mariadb.sql",
            R"re(CREATE FUNCTION IF NOT EXISTS (\w+) RETURNS (\w+) SONAME 'pelmudf_mariadb.so';)re"),
        Expected(maria, [](const FunctionInfo& f) {
            return LowerName(f) + (Truth(f) ? " INTEGER" : " STRING");
        }));
    EXPECT_EQ(
        Matches("src/mariadb/pelmudf_mariadb-drop.sql", R"re(DROP FUNCTION IF EXISTS (\w+);)re"),
        Expected(maria, LowerName));
    Names symbols;
    for (const std::string& name : Expected(maria, LowerName)) {
        symbols.insert(symbols.end(), {name, name + "_deinit", name + "_init"});
    }
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(GlobalSymbols(Built("pelmudf_mariadb.map")), symbols) << "pelmudf_mariadb.map";
}

}  // namespace
}  // namespace pelmudf
