// The six exported functions: the only code that sees the host's C pointers.
//
// Each export copies its argument into an owned text, calls one routine and hands the result
// back. Computed texts live in ResultText, a buffer per thread that stays valid until the same
// thread calls in again. Nothing may escape into the host's process: every export catches
// everything and answers as a bad argument would.
#include "PelmUdf.h"

#include <string_view>

#include "checks/checks.h"
#include "dates/dates.h"
#include "files/files.h"
#include "phonetic/phonetic.h"
#include "text/text.h"

namespace pelmudf {
namespace {

constexpr char kEmptyText[] = "";
constexpr char kTrueText[] = "1";
constexpr char kFalseText[] = "0";

// Buffers kept by a thread between calls so that steady work allocates nothing; one that a huge
// text grew beyond this is given back rather than held for the thread's lifetime.
constexpr std::size_t kKeptCapacity = 64 * 1024;

thread_local Text tArgument;
thread_local Text tResultText;

void ReleaseIfLarge(Text& buffer) {
    if (buffer.capacity() > kKeptCapacity) {
        Text().swap(buffer);
    }
}

// The caller's bytes up to the first NUL, copied into the thread's argument buffer.
class OwnedArgument {
  public:
    explicit OwnedArgument(const char* argument) {
        tArgument.assign(argument != nullptr ? argument : kEmptyText);
    }
    ~OwnedArgument() { ReleaseIfLarge(tArgument); }
    OwnedArgument(const OwnedArgument&) = delete;
    OwnedArgument& operator=(const OwnedArgument&) = delete;

    std::string_view View() const { return tArgument; }
};

// A fresh ResultText for this call: the previous result may be overwritten now.
pelmudf::Text& ResultText() {
    ReleaseIfLarge(tResultText);
    return tResultText;
}

const char* ResultPointer() {
    return tResultText.empty() ? kEmptyText : tResultText.c_str();
}

const char* DateCodeExport(const char* date, long yearStart, long yearLength) noexcept {
    try {
        const OwnedArgument argument(date);
        ResultText() = MakeDateCode(argument.View(), yearStart, yearLength);
        return ResultPointer();
    } catch (...) {
        return kEmptyText;
    }
}

template <typename Check>
std::int32_t TruthExport(const char* number, Check check) noexcept {
    try {
        const OwnedArgument argument(number);
        return check(argument.View()) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace
}  // namespace pelmudf

extern "C" {

const char* PELMUDF_CALL Pl_DelFile(const char* path) {
    try {
        const pelmudf::OwnedArgument argument(path);
        return pelmudf::DeleteNamedFile(argument.View()) ? pelmudf::kTrueText : pelmudf::kFalseText;
    } catch (...) {
        return pelmudf::kFalseText;
    }
}

const char* PELMUDF_CALL Pl_Soundex(const char* text) {
    try {
        pelmudf::Text& result = pelmudf::ResultText();
        const pelmudf::OwnedArgument argument(text);
        pelmudf::WriteTextKey(argument.View(), result);
        return pelmudf::ResultPointer();
    } catch (...) {
        return pelmudf::kEmptyText;
    }
}

const char* PELMUDF_CALL Pl_CodeDate2(const char* date) {
    return pelmudf::DateCodeExport(date, 3, 2);
}

const char* PELMUDF_CALL Pl_CodeDate(const char* date) {
    return pelmudf::DateCodeExport(date, 1, 4);
}

int32_t PELMUDF_CALL VALIDACELESC(const char* number) {
    return pelmudf::TruthExport(number, pelmudf::CheckCelescNumber);
}

int32_t PELMUDF_CALL ValidaCartao(const char* number) {
    return pelmudf::TruthExport(number, pelmudf::CheckCardNumber);
}

}  // extern "C"
