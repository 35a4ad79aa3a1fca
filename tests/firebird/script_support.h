// What the tests of the shipped maintenance scripts share: where the databases and scripts are,
// and isql run as a DBA runs it. run-migration-tests sets the environment: PELMUDF_FB_DIR (the
// databases' folder), PELMUDF_SQL_DIR (the scripts), PELMUDF_FB_SERVER ("127.0.0.1/port", or
// empty for the embedded engine) and PELMUDF_FIREBIRD_VERSION; on Firebird 6, PELMUDF_LEGACY_DIR
// and PELMUDF_LEGACY_MAKER.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fb_client.h"

namespace pelmudf::test_support {

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The server's address ("127.0.0.1/port"), empty for the embedded engine.
inline std::string Server() {
    return Env("PELMUDF_FB_SERVER");
}

inline std::string DatabaseName(const std::string& name) {
    const std::string path = (std::filesystem::path(Env("PELMUDF_FB_DIR")) / name).string();
    return Server().empty() ? path : Server() + ":" + path;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string Script(const std::string& name) {
    return Env("PELMUDF_SQL_DIR") + "/" + name;
}

// The engine's major version: 3, 4, 5...
inline int FirebirdMajor() {
    const std::string version = Env("PELMUDF_FIREBIRD_VERSION");
    return version.empty() ? 0 : std::stoi(version);
}

struct IsqlRun {
    bool ok;
    std::string output;
};

// isql with the Firebird guide's options, fed the given input; each call its own files, so
// that threads may run it side by side.
inline IsqlRun Isql(const std::string& database, const std::string& input) {
    static std::atomic<int> calls{0};
    const std::filesystem::path dir = Env("PELMUDF_FB_DIR");
    const std::string stem = "isql" + std::to_string(++calls);
    const std::filesystem::path in = dir / (stem + ".in");
    const std::filesystem::path out = dir / (stem + ".out");
    std::ofstream(in) << input;
    const std::string command = "isql-fb -q -bail -ch UTF8 " + database + " < '" + in.string() +
                                "' > '" + out.string() + "' 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    return {ok, ReadFile(out)};
}

// Creates the database `file` (CREATE DATABASE ... `options`) and runs `input` in it. Where the
// input declares the legacy form (PelmUdf.sql), Firebird 6, which runs no legacy UDF, gets it as a
// user does: made by an older Firebird and restored from its backup (make-legacy-database).
inline IsqlRun CreateDatabase(const std::string& file, const std::string& options,
                              const std::string& input) {
    const bool legacy = input.find("INPUT '" + Script("PelmUdf.sql") + "'") != std::string::npos;
    if (!legacy || FirebirdMajor() < 6) {
        return Isql("", "CREATE DATABASE '" + DatabaseName(file) + "' " + options + ";\n" + input);
    }
    const std::filesystem::path dir = Env("PELMUDF_LEGACY_DIR");
    const std::string older = (dir / file).string();
    const std::filesystem::path in = dir / (file + ".in");
    const std::filesystem::path out = dir / (file + ".out");
    std::ofstream(in) << "CREATE DATABASE '" << older << "' " << options << ";\n" << input;
    const std::string command = "'" + Env("PELMUDF_LEGACY_MAKER") + "' '" + in.string() + "' '" +
                                older + "' '" + DatabaseName(file) + "' > '" + out.string() +
                                "' 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    return {ok, ReadFile(out)};
}

// A shipped script run as a DBA runs it, through isql.
inline IsqlRun IsqlScript(const std::string& database, const std::string& name,
                          const std::string& after = "") {
    return Isql(database, "INPUT '" + Script(name) + "';\n" + after);
}

// What a DBA who has set GCPolicy = cooperative for the database says before the conversion or
// a switch, where Firebird 3 cannot tell (run-migration-tests sets it for every database).
constexpr const char* kSaysGcIsCooperative =
    "SELECT RDB$SET_CONTEXT('USER_SESSION', 'PELMUDF_GC_COOPERATIVE', 'yes') FROM RDB$DATABASE;\n";

// The key-column conversion, run as the Firebird guide says for these databases.
inline IsqlRun IsqlKeyColumns(const std::string& database, const std::string& before = "") {
    return Isql(database, kSaysGcIsCooperative + before + "INPUT '" +
                              Script("PelmUdf-key-columns.sql") + "';\n");
}

// A shipped script up to its first COMMIT, where a run whose connection was lost after it
// stopped.
inline std::string ScriptToItsFirstCommit(const std::string& name) {
    const std::string script = ReadFile(Script(name));
    const std::size_t end = script.find("\nCOMMIT;");
    return end == std::string::npos ? "" : script.substr(0, end + 8);
}

// The key-column conversion run again over a database it has converted: it says so, keys no
// row, and leaves what the metadata query lists as it was.
inline testing::AssertionResult KeyColumnsRunAgainChangesNothing(const std::string& database,
                                                                 const std::string& metadata) {
    const IsqlRun before = Isql(database, metadata);
    const IsqlRun again = IsqlKeyColumns(database);
    if (!again.ok ||
        again.output.find("no index computed by the functions is left to convert") ==
            std::string::npos ||
        again.output.find("KEYED") != std::string::npos) {
        return testing::AssertionFailure() << "the second run: " << again.output;
    }
    const IsqlRun after = Isql(database, metadata);
    if (after.output != before.output) {
        return testing::AssertionFailure() << "before:\n"
                                           << before.output << "\nafter:\n"
                                           << after.output;
    }
    return testing::AssertionSuccess();
}

}  // namespace pelmudf::test_support
