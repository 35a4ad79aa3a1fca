// What the hosts share: the buffers a thread keeps between calls, which the C exports and every
// SQL adapter use, and for the SQL adapters (the Firebird UDR module and the database
// extensions) the functions they declare, each computed from one row's Windows-1252 text. The
// routines below know no host; this is the first layer that does.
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

// What a host needs per call, kept by each thread between calls so that a scan allocates
// nothing once warm: the argument as the host's text converted (or, for the C exports, copied
// when it is the thread's own earlier result), the result, and the result converted back.
struct RowBuffers {
    Text argument;
    Text result;
    Text converted;
};

// The thread's buffers live in a thread_local that is constructed on the thread's first call
// and destroyed when it ends; reaching such an object goes through a guard on every access. The
// plain pointer to it needs none (constinit: no initialiser runs), so each call reads the
// pointer and only a thread's first call takes the guarded road. In a shared module every
// access to a thread_local costs a call into the loader, which is why one object holds them all.
extern constinit thread_local RowBuffers* tRowBuffers;
[[gnu::noinline]] RowBuffers& FirstThreadRowBuffers();

inline RowBuffers& ThreadRowBuffers() {
    RowBuffers* buffers = tRowBuffers;
    return buffers != nullptr ? *buffers : FirstThreadRowBuffers();
}

// ReleaseIfLarge for each of the thread's row buffers, so that a server process does not hold
// the largest text it ever saw for the rest of its life. Call it once the host has its own
// copy of the result.
void ReleaseLargeRowBuffers() noexcept;

}  // namespace pelmudf
