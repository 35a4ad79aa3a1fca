// The do-nothing function the SQLite benchmark holds pl_soundex against (echo.so): echo(text)
// declared exactly as the extension declares pl_soundex (one argument, UTF-8, deterministic,
// innocuous), reading its text as pl_soundex does and handing it back through the same copy.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

namespace {

void Echo(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    sqlite3_result_text(context, text, sqlite3_value_bytes(argv[0]), SQLITE_TRANSIENT);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_echo_init(
    sqlite3* db, char**, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    return sqlite3_create_function_v2(db, "echo", 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, Echo, nullptr, nullptr, nullptr);
}
