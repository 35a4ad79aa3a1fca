// The functions as a MariaDB loadable-function module (pelmudf_mariadb.so in the server's
// plugin_dir, declared by pelmudf_mariadb.sql):
//
//   CREATE FUNCTION pl_soundex RETURNS STRING SONAME 'pelmudf_mariadb.so';
//   SELECT name FROM customer WHERE name_key = pl_soundex('JOSE DA SYLVA');
//
// Each function of the library's table but the file deletion, from one argument (pl_version()
// from none), with what the other hosts give: a text function gives a string, a validator the
// integer 1 or 0; NULL gives NULL.
//
// A loadable function receives a value's bytes and length but not its character set. The rule
// here: a value that is well-formed UTF-8 is UTF-8 and reaches the routines through the
// library's own conversion (a letter Windows-1252 lacks counts as its base letter, anything
// else as '?'); any other value is Windows-1252, MariaDB's latin1, as it stands. ASCII is the
// same either way. A result goes back in the encoding its argument was read in. The one
// misreading is latin1 text whose accented bytes happen to form UTF-8, such as "Ã©" (C3 A9);
// CONVERT(x USING utf8mb4) around the argument takes the ambiguity away. A text ends at its
// first NUL, as in the C hosts.
//
// The server calls from many threads, one statement's call site (its UDF_INIT) on one thread
// at a time, so each call site keeps the buffers its rows use from _init to _deinit. A result
// that fits goes into the server's own buffer for the row; a longer one into storage the call
// site owns, so each stays valid while the server reads it, also when one row holds several
// calls. No exception leaves a function: a failure sets *error, which the server reports as
// NULL.
#include <mysql.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "encoding/encoding.h"
#include "functions/functions.h"
#include "hosts/hosts.h"
#include "text/text.h"

// The client library ships a mysql_com.h of its own with an older UDF_INIT (max_length an
// unsigned int): a module built against it would write into the wrong fields. These hold only
// for the server's headers.
static_assert(std::is_same_v<decltype(UDF_INIT::max_length), unsigned long>,
              "build against the server's headers (libmariadbd-dev), not the client's");
static_assert(std::is_same_v<decltype(UDF_ARGS::attribute_lengths), unsigned long*>,
              "build against the server's headers (libmariadbd-dev), not the client's");

namespace pelmudf {
namespace {

// The server's result buffer is documented as 255 bytes; it passes its size in *length.
constexpr unsigned long kServerBuffer = 255;

// At most 4 + 4 characters of a date code, each at most three bytes once back in UTF-8.
constexpr unsigned long kDateCodeBytes = 8 * 3;

// How many bytes the text starts with that are ASCII and no NUL: the bytes that neither end the
// text nor ask whether it is UTF-8. Eight at a time, as a name is mostly ASCII.
std::size_t PlainPrefix(std::string_view value) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= value.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, value.data() + i, 8);
        // A byte from 0x80 up, or (exactly when there is one) a zero byte.
        if (((((word - kOnes) & ~word) | word) & kHighs) != 0) {
            break;
        }
    }
    while (i < value.size() && value[i] != 0 && static_cast<unsigned char>(value[i]) < 0x80) {
        ++i;
    }
    return i;
}

// False for ASCII, and when the first byte past the text's ASCII (at `plain`) cannot begin a
// UTF-8 sequence: a lead byte C2 to F4 followed by a continuation byte 80 to BF. Windows-1252
// text fails here almost always (é followed by a letter), which spares it a whole conversion
// that would fail; true says only that the conversion must decide.
bool MayBeUtf8(std::string_view value, std::size_t plain) {
    if (plain + 1 >= value.size()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(value[plain]);
    const auto next = static_cast<unsigned char>(value[plain + 1]);
    return lead >= 0xC2 && lead <= 0xF4 && next >= 0x80 && next <= 0xBF;
}

// The argument's bytes, cut at a NUL byte, and whether they are UTF-8 by the rule above: a
// text that is not well-formed UTF-8 throughout is the server's latin1 bytes, the library's own.
// The ASCII before the first other byte is well-formed and holds no NUL, so the rest decides.
// The key tells it by its own reading (ArgumentKey).
std::string_view ArgumentBytes(const UDF_ARGS* args, bool& utf8) {
    std::string_view value(args->args[0], args->lengths[0]);
    const std::size_t plain = PlainPrefix(value);
    if (plain == value.size()) {
        utf8 = false;
        return value;
    }
    value = value.substr(0, value.find('\0', plain));
    utf8 = MayBeUtf8(value, plain) && IsWellFormedUtf8(value.substr(plain));
    return value;
}

// The key of the argument, read by the rule above, in the encoding it was read in: the key's
// reading of UTF-8 tells whether the text is well-formed, so only a text whose first byte past
// ASCII may start UTF-8 is read as UTF-8 first. A name's window reading tells both at once.
std::string_view ArgumentKey(const UDF_ARGS* args, RowBuffers& buffers) {
    const std::string_view value(args->args[0], args->lengths[0]);
    std::string_view key;
    if (HostUtf8OrWindows1252KeyAtOnce(value, buffers, key)) {
        return key;
    }
    const std::size_t plain = PlainPrefix(value);
    if (plain != value.size() && MayBeUtf8(value, plain) &&
        HostUtf8KeyIfWellFormed(value, buffers, key)) {
        return key;
    }
    return HostKey(value.substr(0, value.find('\0', plain)), KeyInput::kWindows1252, buffers);
}

// The argument as the library's Windows-1252 text; `utf8` says how it was read, and so how its
// result goes back.
std::string_view ReadArgument(const UDF_ARGS* args, RowBuffers& buffers, bool& utf8) {
    const std::string_view value = ArgumentBytes(args, utf8);
    return utf8 ? FromUtf8(value, buffers.argument) : value;
}

// The server shows at most 80 characters of an _init message.
//
// The checks every _init makes: one argument, of a string type. A number is refused rather
// than converted: a card or CELESC number kept as an integer has lost its leading zeros.
bool RefuseArguments(const char* name, const UDF_ARGS* args, char* message) {
    const char* problem = nullptr;
    if (args->arg_count != 1) {
        problem = "takes exactly one argument";
    } else if (args->arg_type[0] != STRING_RESULT) {
        problem = "takes a text argument: CAST(x AS CHAR) for a number";
    }
    if (problem == nullptr) {
        return false;
    }
    std::snprintf(message, MYSQL_ERRMSG_SIZE, "%s() %s", name, problem);
    return true;
}

// The same for a function of no argument (pl_version()).
bool RefuseAnyArgument(const char* name, const UDF_ARGS* args, char* message) {
    if (args->arg_count == 0) {
        return false;
    }
    std::snprintf(message, MYSQL_ERRMSG_SIZE, "%s() takes no argument", name);
    return true;
}

// The server calls a function with the arguments of the type CREATE FUNCTION declared, and
// one declared with the wrong type would write through pointers it was never given. _init is
// not told the type, but the server presets what it shows: an INTEGER function has max_length
// 21 and no decimals, a REAL or DECIMAL one its own width and usually 39 decimals, a STRING
// one the length of its argument (the longest it may be, or the constant's own length).
// These tests never refuse a right declaration; a wrong one slips through only where its
// numbers happen to match, such as an INTEGER declaration over a VARCHAR(21) latin1 column.
constexpr unsigned long kIntegerWidth = 21;

bool DeclaredAsInteger(const UDF_INIT* initid) {
    return initid->max_length == kIntegerWidth && initid->decimals == 0;
}

bool DeclaredAsString(const UDF_INIT* initid, const UDF_ARGS* args) {
    if (initid->decimals != 0) {
        return false;
    }
    if (args->arg_count == 0) {
        return initid->max_length == 0;  // the width of no argument
    }
    const bool constant = args->args[0] != nullptr;
    return constant ? initid->max_length >= args->lengths[0]
                    : initid->max_length == args->lengths[0];
}

bool RefuseDeclaration(const char* name, bool right, const char* type, char* message) {
    if (right) {
        return false;
    }
    std::snprintf(message, MYSQL_ERRMSG_SIZE, "%s() is declared wrong: RETURNS %s", name, type);
    return true;
}

template <RowFunction>
constexpr bool kUnknownWidth = false;

// The most bytes a text function gives for an argument of `longest` bytes, which the server
// shows as the result's width. Each text function says its own: one the rules below do not
// know does not compile, rather than inherit another's width.
template <RowFunction kRow>
unsigned long LongestResult(unsigned long longest) {
    if constexpr (kRowRoutineIs<kRow, &WriteTextKey>) {
        // A key is at most one byte longer than its text (every keyed word of three letters
        // or more gives four characters, "Ana" gives A500).
        return std::max(longest, 3UL) + 1;
    } else if constexpr (kRowRoutineIs<kRow, &WriteFourDigitYearCode> ||
                         kRowRoutineIs<kRow, &WriteTwoDigitYearCode>) {
        return std::min(longest, kDateCodeBytes);  // a date code: at most its text
    } else if constexpr (kRowRoutineIs<kRow, &WriteLibraryVersion>) {
        return LibraryVersion().size();
    } else if constexpr (kChecks<kRow>) {
        return 1;  // "1" or "0"
    } else {
        static_assert(kUnknownWidth<kRow>, "say how long this text function's result can be");
        return 0;
    }
}

// What a call site keeps from _init to _deinit: the buffers of its rows (reaching a thread's own
// from a module the server loaded costs a call into the loader on every row), and the storage
// of a result too long for the server's buffer.
struct CallSite {
    RowBuffers buffers;
    Text storage;
};

CallSite& SiteOf(const UDF_INIT* initid) {
    return *reinterpret_cast<CallSite*>(initid->ptr);
}

// Gives initid its call site; false, with the message for the server, when there is no memory.
bool NewCallSite(const char* name, UDF_INIT* initid, char* message) {
    auto* site = new (std::nothrow) CallSite;
    if (site == nullptr) {
        std::snprintf(message, MYSQL_ERRMSG_SIZE, "%s(): out of memory", name);
        return false;
    }
    initid->ptr = reinterpret_cast<char*>(site);
    return true;
}

void SiteDeinit(UDF_INIT* initid) {
    delete reinterpret_cast<CallSite*>(initid->ptr);
    initid->ptr = nullptr;
}

template <RowFunction kFunction>
my_bool TextInit(UDF_INIT* initid, UDF_ARGS* args, char* message) {
    const char* name = RowFunctionName(kFunction);
    const bool refused = TakesArgument(kFunction) ? RefuseArguments(name, args, message)
                                                  : RefuseAnyArgument(name, args, message);
    if (refused || RefuseDeclaration(name, DeclaredAsString(initid, args), "STRING", message) ||
        !NewCallSite(name, initid, message)) {
        return 1;
    }
    if constexpr (!TakesArgument(kFunction)) {
        // pl_version(): never NULL, and the same on every row of a statement.
        initid->maybe_null = 0;
        initid->const_item = 1;
        initid->max_length = LongestResult<kFunction>(0);
        return 0;
    }
    initid->maybe_null = 1;
    initid->max_length = LongestResult<kFunction>(args->lengths[0]);
    // initid->const_item stays as the server set it, true for a constant argument: the
    // functions are deterministic, so `key = pl_soundex('...')` is a constant the optimizer
    // can look up in an index.
    return 0;
}

template <RowFunction kFunction>
char* TextCall(UDF_INIT* initid, UDF_ARGS* args, char* result, unsigned long* length, char* isNull,
               char* error) noexcept {
    if (TakesArgument(kFunction) && args->args[0] == nullptr) {
        *isNull = 1;
        return nullptr;
    }
    try {
        CallSite& site = SiteOf(initid);
        RowBuffers& buffers = site.buffers;
        std::string_view out;
        if constexpr (kFunction == kKeyRow) {
            // The key reads the argument's bytes as they are, UTF-8 included.
            out = ArgumentKey(args, buffers);
        } else if constexpr (!TakesArgument(kFunction)) {
            RowText(kFunction, {}, buffers.result);
            out = buffers.result;
        } else {
            bool utf8 = false;
            const std::string_view text = ReadArgument(args, buffers, utf8);
            RowText(kFunction, text, buffers.result);
            out =
                utf8 ? ToUtf8(buffers.result, buffers.converted) : std::string_view(buffers.result);
        }
        char* kept = result;
        // A name's key, from a key buffer that holds at least that much, into a server buffer
        // that takes it: a copy of fixed size, two moves, where the library's memcpy is a call
        // and a branch on the size.
        constexpr std::size_t kNameKey = 32;
        if (kFunction == kKeyRow && out.size() <= kNameKey && out.data() == buffers.result.data() &&
            buffers.result.size() >= kNameKey && std::min(*length, kServerBuffer) >= kNameKey) {
            std::memcpy(result, out.data(), kNameKey);
        } else if (out.size() > std::min(*length, kServerBuffer)) {
            site.storage.assign(out);
            kept = site.storage.data();
        } else if (!out.empty()) {
            std::memcpy(result, out.data(), out.size());
        }
        *length = out.size();
        if constexpr (kFunction == kKeyRow) {
            ReleaseAfterKey(buffers, out.size());
        } else {
            ReleaseLargeRowBuffers(buffers);
        }
        return kept;
    } catch (...) {
        *error = 1;
        *isNull = 1;
        return nullptr;
    }
}

template <RowFunction kFunction>
my_bool TruthInit(UDF_INIT* initid, UDF_ARGS* args, char* message) {
    const char* name = RowFunctionName(kFunction);
    if (RefuseArguments(name, args, message) ||
        RefuseDeclaration(name, DeclaredAsInteger(initid), "INTEGER", message) ||
        !NewCallSite(name, initid, message)) {
        return 1;
    }
    initid->maybe_null = 1;
    initid->max_length = 1;
    return 0;
}

template <RowFunction kFunction>
long long TruthCall(const UDF_INIT* initid, UDF_ARGS* args, char* isNull, char* error) noexcept {
    if (args->args[0] == nullptr) {
        *isNull = 1;
        return 0;
    }
    try {
        RowBuffers& buffers = SiteOf(initid).buffers;
        bool utf8 = false;
        const bool truth = RowTruth(kFunction, ReadArgument(args, buffers, utf8));
        ReleaseLargeRowBuffers(buffers);
        return truth ? 1 : 0;
    } catch (...) {
        *error = 1;
        *isNull = 1;
        return 0;
    }
}

}  // namespace
}  // namespace pelmudf

// The names the server looks up, NAME with NAME_init and NAME_deinit, for each function of
// the table the declaration script names; the version script exports these and nothing else.
#define PELMUDF_MARIADB_kText(lower, row)                                              \
    my_bool lower##_init(UDF_INIT* initid, UDF_ARGS* args, char* message) {            \
        return pelmudf::TextInit<row>(initid, args, message);                          \
    }                                                                                  \
    char* lower(UDF_INIT* initid, UDF_ARGS* args, char* result, unsigned long* length, \
                char* isNull, char* error) {                                           \
        return pelmudf::TextCall<row>(initid, args, result, length, isNull, error);    \
    }                                                                                  \
    void lower##_deinit(UDF_INIT* initid) {                                            \
        pelmudf::SiteDeinit(initid);                                                   \
    }
#define PELMUDF_MARIADB_kTruth(lower, row)                                         \
    my_bool lower##_init(UDF_INIT* initid, UDF_ARGS* args, char* message) {        \
        return pelmudf::TruthInit<row>(initid, args, message);                     \
    }                                                                              \
    long long lower(UDF_INIT* initid, UDF_ARGS* args, char* isNull, char* error) { \
        return pelmudf::TruthCall<row>(initid, args, isNull, error);               \
    }                                                                              \
    void lower##_deinit(UDF_INIT* initid) {                                        \
        pelmudf::SiteDeinit(initid);                                               \
    }
#define PELMUDF_MARIADB_ENTRY(sql, name, lower, ordinal, result, argumentSize, resultSize, hosts, \
                              ...)                                                                \
    PELMUDF_IN_MARIADB_##hosts(PELMUDF_MARIADB_##result(lower, pelmudf::FunctionIndex(ordinal)))

#pragma GCC visibility push(default)
extern "C" {
PELMUDF_FUNCTIONS(PELMUDF_MARIADB_ENTRY)
}  // extern "C"
#pragma GCC visibility pop
