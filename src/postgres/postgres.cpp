// The functions as a PostgreSQL extension (pelmudf.so, CREATE EXTENSION pelmudf):
//
//   CREATE EXTENSION pelmudf;
//   CREATE INDEX customer_sounds_like ON customer (pl_soundex(name));
//   SELECT name FROM customer WHERE pl_soundex(name) = pl_soundex('JOSE DA SYLVA');
//
// pl_soundex, validacartao, validacelesc, pl_codedate and pl_codedate2 take one text and give
// what the other hosts give, so keys stored by Firebird move unchanged. A text arrives in the
// database's encoding: UTF8 takes the library's own conversion to Windows-1252 (no text is
// refused, so an expression index never blocks an INSERT); WIN1252 and SQL_ASCII are the
// library's bytes already; any other encoding goes to UTF-8 by PostgreSQL's conversion first.
// Results go back the same way. The functions are declared IMMUTABLE STRICT PARALLEL SAFE:
// NULL gives NULL, and they keep no state between calls.
//
// PostgreSQL reports errors with a longjmp, which must never cross a C++ frame that owns
// something: the C++ work runs in its own noexcept functions that report failure by value,
// and only the plain C entry points below call into PostgreSQL.
extern "C" {
#include <postgres.h>
// postgres.h must come first.
#include <fmgr.h>
#include <mb/pg_wchar.h>
#include <utils/builtins.h>

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(pl_soundex);
PG_FUNCTION_INFO_V1(validacartao);
PG_FUNCTION_INFO_V1(validacelesc);
PG_FUNCTION_INFO_V1(pl_codedate);
PG_FUNCTION_INFO_V1(pl_codedate2);
}

#include <string_view>

#include "encoding/encoding.h"
#include "hosts/hosts.h"
#include "text/text.h"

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
// thread's buffers; false when the routine failed.
bool Compute(RowFunction f, std::string_view text, bool utf8, std::string_view& result,
             int& truth) noexcept {
    try {
        RowBuffers& buffers = ThreadRowBuffers();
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

}  // namespace
}  // namespace pelmudf

namespace {

// Everything that may raise a PostgreSQL error lives in plain functions with nothing to
// destroy: the argument, PostgreSQL's own conversion, the error, the result.
Datum Call(FunctionCallInfo fcinfo, pelmudf::RowFunction f) {
    const text* argument = PG_GETARG_TEXT_PP(0);
    const char* bytes = VARDATA_ANY(argument);
    int length = static_cast<int>(VARSIZE_ANY_EXHDR(argument));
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
    const bool utf8 = encoding != pelmudf::Encoding::kWindows1252;
    if (!pelmudf::Compute(f, std::string_view(bytes, static_cast<std::size_t>(length)), utf8,
                          result, truth)) {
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
    pelmudf::ReleaseLargeRowBuffers();  // PostgreSQL has its copy
    PG_RETURN_TEXT_P(copy);
}

}  // namespace

extern "C" {

Datum pl_soundex(PG_FUNCTION_ARGS) {
    return Call(fcinfo, pelmudf::RowFunction::kSoundex);
}
Datum validacartao(PG_FUNCTION_ARGS) {
    return Call(fcinfo, pelmudf::RowFunction::kCard);
}
Datum validacelesc(PG_FUNCTION_ARGS) {
    return Call(fcinfo, pelmudf::RowFunction::kCelesc);
}
Datum pl_codedate(PG_FUNCTION_ARGS) {
    return Call(fcinfo, pelmudf::RowFunction::kCodeDate);
}
Datum pl_codedate2(PG_FUNCTION_ARGS) {
    return Call(fcinfo, pelmudf::RowFunction::kCodeDate2);
}

}  // extern "C"
