// What the hosts share: the buffers a thread keeps between calls, which the C exports and every
// SQL adapter use, and for the SQL adapters (the Firebird UDR module and the database
// extensions) the functions they declare, each computed from one row's Windows-1252 text. The
// routines below know no host; this is the first layer that does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "checks/checks.h"
#include "dates/dates.h"
#include "encoding/encoding.h"
#include "files/files.h"
#include "functions/functions.h"
#include "phonetic/phonetic.h"
#include "text/text.h"
#include "version/version.h"

namespace pelmudf {

// A function as the adapters name it: its row's index in kFunctions. The adapters take it as
// a template argument, so that each host's entry for a function calls its routine directly.
using RowFunction = std::size_t;

// Each row's routine, in the table's order. A routine takes the row's text and is either a
// check, bool(std::string_view), or a text routine, void(std::string_view, Text& result). A
// check of a text function (the deletion) gives the text "1" or "0". A function that takes no
// argument has a text routine of none, void(Text& result).
#define PELMUDF_ROUTINE(sql, name, lower, ordinal, result, argumentSize, resultSize, hosts, optIn, \
                        command, takesDates, routine, example)                                     \
    &routine,
inline constexpr auto kRoutines = std::tuple{PELMUDF_FUNCTIONS(PELMUDF_ROUTINE)};
#undef PELMUDF_ROUTINE
static_assert(std::tuple_size_v<decltype(kRoutines)> == kFunctionCount);

// The row of an export name, for code that names one function: a name no row has does not
// compile.
consteval RowFunction RowOf(std::string_view exportName) {
    for (std::size_t i = 0; i < kFunctionCount; ++i) {
        if (kFunctions[i].exportName == exportName) {
            return i;
        }
    }
    throw "no row of the table has this export name";
}

// The validators answer a truth, the integer 1 or 0; the others answer a text.
constexpr bool GivesTruth(RowFunction f) {
    return kFunctions[f].result == ResultKind::kTruth;
}

// The lower-case SQL name, which SQLite registers and the UDR entry points carry; PostgreSQL
// and Firebird fold the Firebird names (PL_SOUNDEX) to or from it.
constexpr const char* RowFunctionName(RowFunction f) {
    return kFunctions[f].lowerName.data();  // a literal's: NUL-terminated
}

template <RowFunction kRow>
constexpr bool kChecks =
    std::is_invocable_r_v<bool, decltype(std::get<kRow>(kRoutines)), std::string_view>;

template <RowFunction kRow>
constexpr bool kWritesText =
    std::is_invocable_v<decltype(std::get<kRow>(kRoutines)), std::string_view, Text&>;

template <RowFunction kRow>
constexpr bool kWritesConstant =
    std::is_same_v<std::remove_cvref_t<decltype(std::get<kRow>(kRoutines))>, void (*)(Text&)>;

// Whether the row's function takes its one text; the hosts give one that takes none no
// parameter at all.
constexpr bool TakesArgument(RowFunction f) {
    return TakesArgument(kFunctions[f]);
}

template <RowFunction kRow>
consteval bool RowIsWellFormed() {
    static_assert(int{kChecks<kRow>} + int{kWritesText<kRow>} + int{kWritesConstant<kRow>} == 1,
                  "a routine is bool(std::string_view), void(std::string_view, Text&) or "
                  "void(Text&)");
    static_assert(!GivesTruth(kRow) || kChecks<kRow>, "a truth function's routine is a check");
    static_assert(TakesArgument(kRow) != kWritesConstant<kRow>,
                  "a function of no argument (argumentSize 0) has a routine void(Text&)");
    return true;
}

// The row's check: the validator's answer. A text function gives false.
template <RowFunction kRow>
bool RowTruthOf(std::string_view text) {
    static_assert(RowIsWellFormed<kRow>());
    if constexpr (GivesTruth(kRow)) {
        return std::get<kRow>(kRoutines)(text);
    } else {
        return false;
    }
}

// The row's text, written into result (its storage reused): the key, a date code, or "1" /
// "0" for a deletion. Empty for a validator.
template <RowFunction kRow>
void RowTextOf(std::string_view text, Text& result) {
    static_assert(RowIsWellFormed<kRow>());
    if constexpr (GivesTruth(kRow)) {
        result.clear();
    } else if constexpr (kWritesText<kRow>) {
        std::get<kRow>(kRoutines)(text, result);
    } else if constexpr (kWritesConstant<kRow>) {
        std::get<kRow>(kRoutines)(result);  // it takes no argument: text is empty
    } else {
        result.assign(1, std::get<kRow>(kRoutines)(text) ? '1' : '0');
    }
}

template <std::size_t... kRows>
constexpr auto TruthRoutines(std::index_sequence<kRows...>) {
    using Check = bool (*)(std::string_view);
    return std::array<Check, sizeof...(kRows)>{&RowTruthOf<kRows>...};
}
template <std::size_t... kRows>
constexpr auto TextRoutines(std::index_sequence<kRows...>) {
    using Write = void (*)(std::string_view, Text&);
    return std::array<Write, sizeof...(kRows)>{&RowTextOf<kRows>...};
}
inline constexpr auto kTruthRoutines = TruthRoutines(std::make_index_sequence<kFunctionCount>());
inline constexpr auto kTextRoutines = TextRoutines(std::make_index_sequence<kFunctionCount>());

// A validator of a row's text; false for any function that gives a text. With f a constant
// the compiler calls the routine directly.
inline bool RowTruth(RowFunction f, std::string_view text) {
    return kTruthRoutines[f](text);
}

// A text function of a row's text, written into result (its storage reused): the key, a date
// code, or "1" / "0" for a deletion. Empty for a validator.
inline void RowText(RowFunction f, std::string_view text, Text& result) {
    kTextRoutines[f](text, result);
}

// The rows a host declares, in the table's order, as a std::index_sequence.
template <unsigned kHost, std::size_t... kRows>
constexpr auto RowsOf(std::index_sequence<kRows...>) {
    constexpr std::size_t count = ((Declares(kFunctions[kRows], kHost) ? 1 : 0) + ... + 0);
    std::array<std::size_t, count> rows{};
    std::size_t at = 0;
    ((Declares(kFunctions[kRows], kHost) ? (rows[at++] = kRows, 0) : 0), ...);
    return rows;
}
template <unsigned kHost>
inline constexpr auto kRowsOf = RowsOf<kHost>(std::make_index_sequence<kFunctionCount>());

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
// copy of the result; the second form for a caller that holds the buffers already.
void ReleaseLargeRowBuffers() noexcept;
void ReleaseLargeRowBuffers(RowBuffers& buffers) noexcept;

// The row whose routine is the key: the one function that every host hands its text as it
// holds it, UTF-8 or Windows-1252, with no converted copy first (HostKey).
// Whether row kRow is computed by kRoutine. Routines are told apart as template arguments,
// not by comparing their addresses: g++ under -fsanitize=address does not take a comparison of
// two functions' addresses as a constant.
template <auto kRoutine>
struct RoutineTag {};
template <RowFunction kRow, auto kRoutine>
inline constexpr bool kRowRoutineIs =
    std::is_same_v<RoutineTag<std::get<kRow>(kRoutines)>, RoutineTag<kRoutine>>;

template <RowFunction kRow>
consteval bool IsKeyRow() {
    return kRowRoutineIs<kRow, &WriteTextKey>;
}
template <std::size_t... kRows>
consteval RowFunction KeyRowOf(std::index_sequence<kRows...>) {
    RowFunction row = kFunctionCount;
    ((row = IsKeyRow<kRows>() ? kRows : row), ...);
    return row;
}
inline constexpr RowFunction kKeyRow = KeyRowOf(std::make_index_sequence<kFunctionCount>());
static_assert(kKeyRow < kFunctionCount, "a row of the table keys");

// The key of a row's text as the host holds it, in buffers.result, as Windows-1252 like every
// result (ASCII but for a first character after a dropped H): a host converts it back as it
// converts any result. The same bytes as RowText of the text converted, and at most one thread
// access a row: the buffers come from the caller, and need no release after a steady row
// (ReleaseAfterKey).
inline std::string_view HostKey(std::string_view text, KeyInput input, RowBuffers& buffers) {
    const std::size_t length = WriteTextKeyInto(text, input, buffers.result, buffers.argument);
    return {buffers.result.data(), length};  // after the writing, which may move the buffer
}

// The key of a UTF-8 text in UTF-8, for a host that takes its results so, in buffers.result
// like HostKey's: the same bytes as HostKey's key of it converted, with nothing to convert for
// nearly every key. The second form reads a text that ends at its first NUL.
inline std::string_view HostUtf8Key(std::string_view utf8, RowBuffers& buffers) {
    const std::size_t length = WriteUtf8KeyInto(utf8, buffers.result, buffers.argument);
    return {buffers.result.data(), length};
}
inline std::string_view HostUtf8KeyOfCString(const char* utf8, RowBuffers& buffers) {
    const std::size_t length = WriteUtf8KeyOfCString(utf8, buffers.result, buffers.argument);
    return {buffers.result.data(), length};
}

// For a host that reads a text as UTF-8 when it is well-formed UTF-8 throughout: true, and its
// key in UTF-8 in `key`, when the text up to its first NUL is.
inline bool HostUtf8KeyIfWellFormed(std::string_view text, RowBuffers& buffers,
                                    std::string_view& key) {
    std::size_t length = 0;
    const bool wellFormed =
        WriteUtf8KeyIfWellFormed(text, buffers.result, buffers.argument, length);
    key = {buffers.result.data(), length};
    return wellFormed;
}

// The same rule's key in one reading when the key's window finds it
// (WriteUtf8OrWindows1252KeyAtOnce): an ASCII key, whichever encoding the text was read in.
inline bool HostUtf8OrWindows1252KeyAtOnce(std::string_view text, RowBuffers& buffers,
                                           std::string_view& key) {
    std::size_t length = 0;
    const bool found = WriteUtf8OrWindows1252KeyAtOnce(text, buffers.result, length);
    key = {buffers.result.data(), length};
    return found;
}

// Once the host has its copy of a key: the key writer keeps its buffers small itself, so only
// a key longer than a buffer is kept for leaves them large.
inline void ReleaseAfterKey(RowBuffers& buffers, std::size_t keyLength) noexcept {
    if (keyLength > kKeptCapacity) {
        ReleaseLargeRowBuffers(buffers);
    }
}

}  // namespace pelmudf
