// What the SQL host adapters (the Firebird UDR module, the PostgreSQL and SQLite extensions)
// share: the functions they declare, each computed from one row's Windows-1252 text, and the
// buffers a thread keeps between rows. The C exports have their own frame and do not use this.
#pragma once

#include <string_view>

#include "text/text.h"

namespace pelmudf {

// The functions a SQL host declares, one text argument each. kDelFile only where a host lets
// a statement delete files: Firebird, through its own opt-in script.
enum class RowFunction { kSoundex, kCard, kCelesc, kCodeDate, kCodeDate2, kDelFile };

// The validators answer a truth, the integer 1 or 0; the others answer a text.
constexpr bool GivesTruth(RowFunction f) {
    return f == RowFunction::kCard || f == RowFunction::kCelesc;
}

// The lower-case SQL name, which SQLite registers and the UDR entry points carry; PostgreSQL
// and Firebird fold the Firebird names (PL_SOUNDEX) to or from it.
constexpr const char* RowFunctionName(RowFunction f) {
    switch (f) {
        case RowFunction::kSoundex:
            return "pl_soundex";
        case RowFunction::kCard:
            return "validacartao";
        case RowFunction::kCelesc:
            return "validacelesc";
        case RowFunction::kCodeDate:
            return "pl_codedate";
        case RowFunction::kCodeDate2:
            return "pl_codedate2";
        case RowFunction::kDelFile:
            return "pl_delfile";
    }
    return "";
}

// A validator of a row's text; false for any function that gives a text.
bool RowTruth(RowFunction f, std::string_view text);

// A text function of a row's text, written into result (its storage reused): the key, a date
// code, or "1" / "0" for a deletion. Empty for a validator.
void RowText(RowFunction f, std::string_view text, Text& result);

// What a host adapter needs per row, kept by each thread between calls so that a scan
// allocates nothing once warm: the argument converted from the host, the result, and the
// result converted back.
struct RowBuffers {
    Text argument;
    Text result;
    Text converted;
};
RowBuffers& ThreadRowBuffers();

// ReleaseIfLarge for each of the thread's row buffers, so that a server process does not hold
// the largest text it ever saw for the rest of its life. Call it once the host has its own
// copy of the result.
void ReleaseLargeRowBuffers() noexcept;

}  // namespace pelmudf
