// The functions as a PostgreSQL extension (pelmudf.so, CREATE EXTENSION pelmudf):
//
//   CREATE EXTENSION pelmudf;
//   CREATE INDEX customer_sounds_like ON customer (pl_soundex(name));
//   SELECT name FROM customer WHERE pl_soundex(name) = pl_soundex('JOSE DA SYLVA');
//
// Each function of the library's table but the file deletion takes one text (pl_version()
// none) and gives what the other hosts give, so keys stored by Firebird move unchanged. pl_codedate
// and pl_codedate2 also take a date, timestamp or timestamptz, read as the text PostgreSQL writes
// for it under DateStyle ISO ('2007-05-24'), whatever the session's DateStyle: the cast to text
// would follow it, and '24/05/2007' cuts into '07/224/0'. A text arrives in the database's
// encoding: UTF8 takes the library's own conversion to Windows-1252 (no text is refused);
// WIN1252 and SQL_ASCII are the library's bytes already (so in SQL_ASCII a UTF-8 name keys as
// its bytes, which CREATE EXTENSION warns of); any other encoding goes to UTF-8 by PostgreSQL's
// conversion first. Results go back the same way. Every function is STRICT PARALLEL SAFE and
// IMMUTABLE, but for the timestamptz date codes, which follow the session's time zone and are
// STABLE: NULL gives NULL, and they keep no state between calls. pl_version() is STABLE too: its
// answer changes when the server loads another module, so no index or stored column may keep it.
//
// PostgreSQL reports errors with a longjmp, which must never cross a C++ frame that owns
// something: the C++ work runs in its own noexcept functions that report failure by value,
// and only the plain C entry points below call into PostgreSQL.
extern "C" {
#include <postgres.h>
// postgres.h must come first.
#include <fmgr.h>
#include <mb/pg_wchar.h>
#include <miscadmin.h>
#include <utils/builtins.h>
#include <utils/date.h>
#include <utils/datetime.h>
#include <utils/timestamp.h>
#if PG_VERSION_NUM >= 160000
#include <varatt.h>  // VARDATA_ANY, which postgres.h held until 16
#endif

PG_MODULE_MAGIC;
}

#include <string_view>

#include "encoding/encoding.h"
#include "functions/functions.h"
#include "hosts/hosts.h"
#include "text/text.h"

// The entry points of the functions the extension declares, from the table: NAME for a
// text, and NAME_date, NAME_timestamp and NAME_timestamptz where the date codes take dates.
// clang-format off
#define PELMUDF_PG_INFO_DATES(lower)                                                        \
    PG_FUNCTION_INFO_V1(lower##_date);                                                      \
    PG_FUNCTION_INFO_V1(lower##_timestamp);                                                 \
    PG_FUNCTION_INFO_V1(lower##_timestamptz);
#define PELMUDF_PG_INFO(sql, name, lower, ordinal, result, argumentSize, resultSize, hosts, \
                        optIn, command, takesDates, ...)                                   \
    PELMUDF_IN_POSTGRES_##hosts(PG_FUNCTION_INFO_V1(lower);                                 \
                                PELMUDF_IF_##takesDates(PELMUDF_PG_INFO_DATES(lower)))
// clang-format on
extern "C" {
PELMUDF_FUNCTIONS(PELMUDF_PG_INFO)
}
#undef PELMUDF_PG_INFO
#undef PELMUDF_PG_INFO_DATES

namespace pelmudf {
namespace {

// How the database's text relates to the library's Windows-1252.
enum class Encoding { kWindows1252, kUtf8, kOther };

Encoding DatabaseEncoding() {
    switch (GetDatabaseEncoding()) {
        case PG_WIN1252:
        case PG_SQL_ASCII:
            return Encoding::kWindows1252;
        case PG_UTF8:
            return Encoding::kUtf8;
        default:
            return Encoding::kOther;
    }
}

// The C++ side of a call, over the text already in UTF-8 or Windows-1252: no PostgreSQL call
// in here, and no exception out. The result (Windows-1252, or UTF-8 when `utf8`) is in the
// thread's buffers; false when the routine failed. `release` says whether the buffers are to be
// given back once PostgreSQL has its copy: the key, read from the text as it is without a
// converted copy, asks that only after a long text.
bool Compute(RowFunction f, std::string_view text, bool utf8, std::string_view& result, int& truth,
             bool& release) noexcept {
    try {
        RowBuffers& buffers = ThreadRowBuffers();
        release = true;
        if (f == kKeyRow) {
            result =
                utf8 ? HostUtf8Key(text, buffers) : HostKey(text, KeyInput::kWindows1252, buffers);
            release = result.size() > kKeptCapacity;
            return true;
        }
        const std::string_view argument = utf8 ? FromUtf8(text, buffers.argument) : text;
        if (GivesTruth(f)) {
            truth = RowTruth(f, argument) ? 1 : 0;
            return true;
        }
        RowText(f, argument, buffers.result);
        result = utf8 ? ToUtf8(buffers.result, buffers.converted) : buffers.result;
        return true;
    } catch (...) {
        return false;
    }
}

// The key of a text already in UTF-8 or Windows-1252, the result as the database takes it, in
// `buffers`; false when the routine failed.
bool KeyOf(std::string_view text, bool utf8, RowBuffers& buffers,
           std::string_view& result) noexcept {
    try {
        result = utf8 ? HostUtf8Key(text, buffers) : HostKey(text, KeyInput::kWindows1252, buffers);
        return true;
    } catch (...) {
        return false;
    }
}

// What a call site of the key keeps between rows in its FmgrInfo (fn_extra, allocated in
// fn_mcxt): the backend's buffers and the database's encoding, neither of which changes while
// the backend lives. A backend is one thread, and reaching a thread's storage from a module that
// was loaded at run time costs a call into the loader on every row.
struct KeySite {
    RowBuffers* buffers;
    Encoding encoding;
};

}  // namespace
}  // namespace pelmudf

namespace {

// Everything that may raise a PostgreSQL error lives in plain functions with nothing to
// destroy: the argument, PostgreSQL's own conversion, the error, the result.

// The answer for a text in the database's encoding.
Datum Answer(pelmudf::RowFunction f, const char* bytes, int length) {
    const pelmudf::Encoding encoding = pelmudf::DatabaseEncoding();
    if (encoding == pelmudf::Encoding::kOther) {
        // A converted text is a new NUL-terminated string; an unconverted one is the input.
        const char* converted = pg_server_to_any(bytes, length, PG_UTF8);
        if (converted != bytes) {
            bytes = converted;
            length = static_cast<int>(strlen(converted));
        }
    }
    std::string_view result;
    int truth = 0;
    bool release = true;
    const bool utf8 = encoding != pelmudf::Encoding::kWindows1252;
    if (!pelmudf::Compute(f, std::string_view(bytes, static_cast<std::size_t>(length)), utf8,
                          result, truth, release)) {
        ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("pelmudf: the function failed")));
    }
    if (pelmudf::GivesTruth(f)) {
        pelmudf::ReleaseLargeRowBuffers();
        PG_RETURN_INT32(truth);
    }
    const char* out = result.data();
    int outLength = static_cast<int>(result.size());
    if (encoding == pelmudf::Encoding::kOther) {
        const char* converted = pg_any_to_server(out, outLength, PG_UTF8);
        if (converted != out) {
            out = converted;
            outLength = static_cast<int>(strlen(converted));
        }
    }
    text* const copy = cstring_to_text_with_len(out, outLength);
    if (release) {
        pelmudf::ReleaseLargeRowBuffers();  // PostgreSQL has its copy
    }
    PG_RETURN_TEXT_P(copy);
}

Datum Call(FunctionCallInfo fcinfo, pelmudf::RowFunction f) {
    const text* argument = PG_GETARG_TEXT_PP(0);
    return Answer(f, VARDATA_ANY(argument), static_cast<int>(VARSIZE_ANY_EXHDR(argument)));
}

[[gnu::noinline]] const pelmudf::KeySite* NewKeySite(FmgrInfo* flinfo) {
    auto* site = static_cast<pelmudf::KeySite*>(
        MemoryContextAlloc(flinfo->fn_mcxt, sizeof(pelmudf::KeySite)));
    site->buffers = &pelmudf::ThreadRowBuffers();
    site->encoding = pelmudf::DatabaseEncoding();
    flinfo->fn_extra = site;
    return site;
}

// pl_soundex: Answer's road for the key, with what a row needs found once per call site. A call
// with no FmgrInfo (DirectFunctionCall) has no site to keep anything in.
Datum KeyCall(FunctionCallInfo fcinfo) {
    if (fcinfo->flinfo == nullptr) {
        return Call(fcinfo, pelmudf::kKeyRow);
    }
    const auto* site = static_cast<const pelmudf::KeySite*>(fcinfo->flinfo->fn_extra);
    if (site == nullptr) {
        site = NewKeySite(fcinfo->flinfo);
    }
    if (site->encoding == pelmudf::Encoding::kOther) {
        return Call(fcinfo, pelmudf::kKeyRow);  // through PostgreSQL's conversions
    }
    const text* argument = PG_GETARG_TEXT_PP(0);
    std::string_view key;
    if (!pelmudf::KeyOf(std::string_view(VARDATA_ANY(argument), VARSIZE_ANY_EXHDR(argument)),
                        site->encoding == pelmudf::Encoding::kUtf8, *site->buffers, key)) {
        ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("pelmudf: the function failed")));
    }
    text* const copy = cstring_to_text_with_len(key.data(), static_cast<int>(key.size()));
    if (key.size() > pelmudf::kKeptCapacity) {
        pelmudf::ReleaseLargeRowBuffers(*site->buffers);  // PostgreSQL has its copy
    }
    PG_RETURN_TEXT_P(copy);
}

// The entry's call: the key's own road, or Call.
template <pelmudf::RowFunction kRow>
Datum Entry(FunctionCallInfo fcinfo) {
    if constexpr (kRow == pelmudf::kKeyRow) {
        return KeyCall(fcinfo);
    } else if constexpr (!pelmudf::TakesArgument(kRow)) {
        (void)fcinfo;  // pl_version(): no argument to read
        return Answer(kRow, "", 0);
    } else {
        return Call(fcinfo, kRow);
    }
}

// A date's code from the text date_out writes under DateStyle ISO: '2007-05-24',
// '0044-03-15 BC', '10000-01-01', 'infinity'. The text is ASCII, the same bytes in every
// server encoding.
Datum DateCode(pelmudf::RowFunction f, DateADT date) {
    char iso[MAXDATELEN + 1];
    if (DATE_NOT_FINITE(date)) {
        EncodeSpecialDate(date, iso);
    } else {
        struct pg_tm tm = {};
        j2date(date + POSTGRES_EPOCH_JDATE, &tm.tm_year, &tm.tm_mon, &tm.tm_mday);
        EncodeDateOnly(&tm, USE_ISO_DATES, iso);
    }
    return Answer(f, iso, static_cast<int>(strlen(iso)));
}

// A timestamp's code from its date's ISO text, which is where the ISO text of the whole
// timestamp ('2007-05-24 13:45:00', '0044-03-15 00:00:00 BC') has the ten characters a date
// code reads: the code is the same. A timestamptz counts by its date in the session's time
// zone (inTimeZone), so the same instant may give another code elsewhere.
Datum TimestampCode(pelmudf::RowFunction f, Timestamp timestamp, bool inTimeZone) {
    char iso[MAXDATELEN + 1];
    if (TIMESTAMP_NOT_FINITE(timestamp)) {
        EncodeSpecialTimestamp(timestamp, iso);
    } else {
        struct pg_tm tm = {};
        fsec_t fraction = 0;
        int zone = 0;
        if (timestamp2tm(timestamp, inTimeZone ? &zone : nullptr, &tm, &fraction, nullptr,
                         nullptr) != 0) {
            ereport(ERROR, (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                            errmsg("timestamp out of range")));
        }
        EncodeDateOnly(&tm, USE_ISO_DATES, iso);
    }
    return Answer(f, iso, static_cast<int>(strlen(iso)));
}

}  // namespace

extern "C" {

// clang-format off
#define PELMUDF_PG_TEXT_ENTRY(lower, row)                                                   \
    Datum lower(PG_FUNCTION_ARGS) { return Entry<row>(fcinfo); }
#define PELMUDF_PG_DATE_ENTRIES(lower, row)                                                 \
    Datum lower##_date(PG_FUNCTION_ARGS) {                                                  \
        return DateCode(row, PG_GETARG_DATEADT(0));                                         \
    }                                                                                       \
    Datum lower##_timestamp(PG_FUNCTION_ARGS) {                                             \
        return TimestampCode(row, PG_GETARG_TIMESTAMP(0), false);                           \
    }                                                                                       \
    Datum lower##_timestamptz(PG_FUNCTION_ARGS) {                                           \
        return TimestampCode(row, PG_GETARG_TIMESTAMPTZ(0), true);                          \
    }
#define PELMUDF_PG_ENTRY(sql, name, lower, ordinal, result, argumentSize, resultSize, hosts, \
                         optIn, command, takesDates, ...)                                   \
    PELMUDF_IN_POSTGRES_##hosts(                                                             \
        PELMUDF_PG_TEXT_ENTRY(lower, pelmudf::FunctionIndex(ordinal))                        \
        PELMUDF_IF_##takesDates(PELMUDF_PG_DATE_ENTRIES(lower, pelmudf::FunctionIndex(ordinal))))
// clang-format on
PELMUDF_FUNCTIONS(PELMUDF_PG_ENTRY)
#undef PELMUDF_PG_ENTRY
#undef PELMUDF_PG_TEXT_ENTRY
#undef PELMUDF_PG_DATE_ENTRIES

}  // extern "C"
