// The functions as an SQLite loadable extension (pelmudf.so):
//
//   sqlite> .load /usr/local/lib/sqlite3/pelmudf
//   sqlite> SELECT pl_soundex('José da Silva');                 -- J200S410
//   sqlite> CREATE INDEX customer_key ON customer (pl_soundex(name));
//   sqlite> SELECT name FROM customer WHERE pl_soundex(name) = pl_soundex('JOSE DA SYLVA');
//
// Every function of the library's table but the file deletion takes one argument (pl_version()
// none) and gives what the other hosts give. SQLite text is UTF-8, and unchecked: it reaches the
// routines through the library's own conversion to Windows-1252, in which no text fails (a letter
// that Windows-1252 lacks counts as its base letter, anything else and any malformed byte as '?'),
// so an index on a key never blocks a write. A text ends at its first NUL, as in the C hosts.
// A REAL with no fraction is read as its integer text (a CPF bound from JavaScript as the
// number 11144477735 is "11144477735"), any other value as SQLite's text of it.
// NULL gives NULL. The functions are deterministic and innocuous: they serve expression
// indexes, generated columns, and views and triggers under PRAGMA trusted_schema = OFF.
// pl_version() too: its answer is fixed for as long as the extension is loaded.
//
// This runs inside the application's process: no failure leaves a function other than as the
// statement's error.
#include <sqlite3ext.h>

#include <array>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

#include "encoding/encoding.h"
#include "hosts/hosts.h"
#include "text/text.h"

SQLITE_EXTENSION_INIT1

namespace pelmudf {
namespace {

// A REAL with no fraction as its integer text: JavaScript and Python bind an integer such as a
// CPF so (SQLite's own text of it, 11144477735.0, is no number any function takes). `digits`
// holds it; null for any other value, which is read as SQLite gives its text.
const char* IntegralRealText(sqlite3_value* value, char (&digits)[kIntegralDecimalSize],
                             std::size_t& length) {
    if (sqlite3_value_type(value) != SQLITE_FLOAT) {
        return nullptr;
    }
    length = IntegralDecimal(sqlite3_value_double(value), digits);
    return length != 0 ? digits : nullptr;
}

// The argument as the library's Windows-1252 text, cut at a NUL byte; ASCII is used in place.
std::string_view ReadArgument(sqlite3_value* value, RowBuffers& buffers) {
    char digits[kIntegralDecimalSize];
    std::size_t length = 0;
    if (IntegralRealText(value, digits, length) != nullptr) {
        buffers.argument.assign(digits, length);
        return buffers.argument;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int size = sqlite3_value_bytes(value);
    if (bytes == nullptr) {
        return {};
    }
    std::string_view text(bytes, static_cast<std::size_t>(size));
    return FromUtf8(text.substr(0, text.find('\0')), buffers.argument);
}

void ResultText(sqlite3_context* context, std::string_view result, RowBuffers& buffers) {
    const std::string_view text = ToUtf8(result, buffers.converted);
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The key, as any function below but for two things. Its buffers are the registration's own
// (a connection runs one statement at a time), which spares every row a call into the loader
// for the thread's. And it reads the UTF-8 as SQLite holds it, which ends at its first NUL as
// ReadArgument cuts it; only a text that is not there is asked whether it is NULL.
void Key(sqlite3_context* context, sqlite3_value* value) {
    char digits[kIntegralDecimalSize];
    std::size_t length = 0;
    const char* integral = IntegralRealText(value, digits, length);
    const auto* bytes =
        integral != nullptr ? integral : reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (bytes == nullptr && sqlite3_value_type(value) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    try {
        RowBuffers& buffers = *static_cast<RowBuffers*>(sqlite3_user_data(context));
        const std::string_view key = HostUtf8KeyOfCString(bytes != nullptr ? bytes : "", buffers);
        sqlite3_result_text(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        ReleaseAfterKey(buffers, key.size());
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "pelmudf: the function failed", -1);
    }
}

// One SQL function: NULL gives NULL, and every failure becomes the statement's error.
template <RowFunction kFunction>
void SqlFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if constexpr (kFunction == kKeyRow) {
        Key(context, argv[0]);
        return;
    }
    if (TakesArgument(kFunction) && sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    try {
        RowBuffers& buffers = ThreadRowBuffers();
        std::string_view text;
        if constexpr (TakesArgument(kFunction)) {
            text = ReadArgument(argv[0], buffers);
        }
        if constexpr (GivesTruth(kFunction)) {
            sqlite3_result_int(context, RowTruth(kFunction, text) ? 1 : 0);
        } else {
            RowText(kFunction, text, buffers.result);
            ResultText(context, buffers.result, buffers);
        }
        ReleaseLargeRowBuffers();  // SQLite has its copy of any result
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "pelmudf: the function failed", -1);
    }
}

struct Function {
    const char* name;
    int arguments;  // 1, or 0 for PL_VERSION()
    void (*call)(sqlite3_context*, int, sqlite3_value**);
    bool ownBuffers;  // the key: buffers of the registration's own, its user data
};

// One entry for each function of the table that SQLite declares (no file deletion from SQL).
template <std::size_t... kAt>
constexpr std::array<Function, sizeof...(kAt)> Entries(std::index_sequence<kAt...>) {
    return {Function{RowFunctionName(kRowsOf<kSqlite>[kAt]),
                     TakesArgument(kRowsOf<kSqlite>[kAt]) ? 1 : 0,
                     SqlFunction<kRowsOf<kSqlite>[kAt]>, kRowsOf<kSqlite>[kAt] == kKeyRow}...};
}

void DeleteBuffers(void* buffers) {
    delete static_cast<RowBuffers*>(buffers);
}
constexpr auto kRegistrations = Entries(std::make_index_sequence<kRowsOf<kSqlite>.size()>());

}  // namespace
}  // namespace pelmudf

// SQLite finds this entry point from the file name pelmudf.so: sqlite3_<name>_init.
extern "C" __attribute__((visibility("default"))) int sqlite3_pelmudf_init(
    sqlite3* db, char** errorMessage, const sqlite3_api_routines* api) {
    // Every connection that loads the extension passes the same routines, while other
    // threads' connections call the functions through them: storing the pointer again on each
    // load would race with those reads, so it is stored only when it differs (the first load).
    if (sqlite3_api != api) {
        SQLITE_EXTENSION_INIT2(api);
    }
    (void)errorMessage;
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const pelmudf::Function& f : pelmudf::kRegistrations) {
        pelmudf::RowBuffers* buffers = nullptr;
        if (f.ownBuffers) {
            buffers = new (std::nothrow) pelmudf::RowBuffers;
            if (buffers == nullptr) {
                return SQLITE_NOMEM;
            }
        }
        // SQLite calls the destructor when the function goes, or at once when this fails.
        const int status = sqlite3_create_function_v2(
            db, f.name, f.arguments, kFlags, buffers, f.call, nullptr, nullptr,
            buffers != nullptr ? pelmudf::DeleteBuffers : nullptr);
        if (status != SQLITE_OK) {
            return status;
        }
    }
    return SQLITE_OK;
}
