// The six exported functions: the only code that sees the host's C pointers.
//
// Each export reads its argument as an owned text, calls one routine and hands the result
// back. Computed texts live in ResultText, the thread's result buffer (hosts/), which stays
// valid until the same thread calls in again. Nothing may escape into the host's process:
// every export catches everything and answers as a bad argument would.
#include "PelmUdf.h"

#include <cstdint>
#include <string_view>

#include "checks/checks.h"
#include "dates/dates.h"
#include "files/files.h"
#include "hosts/hosts.h"
#include "phonetic/phonetic.h"
#include "text/text.h"

namespace pelmudf {
namespace {

constexpr char kEmptyText[] = "";
constexpr char kTrueText[] = "1";
constexpr char kFalseText[] = "0";

// The caller's bytes up to the first NUL, which stay the call's own until it returns: the
// module never writes them and the host does not change them while it waits, so they are read
// where they lie rather than copied first (the copy cost a tenth of a name's key). The one
// exception is a text that is this thread's own earlier result, passed back in, as in
// Pl_Soundex(Pl_Soundex(name)): the result is rewritten during the call, so that text is copied
// into the thread's argument buffer first.
class OwnedArgument {
  public:
    OwnedArgument(RowBuffers& buffers, const char* argument) : buffer_(buffers.argument) {
        if (argument == nullptr) {
            return;
        }
        text_ = argument;
        const auto at = reinterpret_cast<std::uintptr_t>(argument);
        const auto result = reinterpret_cast<std::uintptr_t>(buffers.result.data());
        if (at >= result && at <= result + buffers.result.capacity()) {
            buffer_.assign(argument);
            text_ = buffer_.c_str();
        }
    }
    ~OwnedArgument() { ReleaseIfLarge(buffer_); }
    OwnedArgument(const OwnedArgument&) = delete;
    OwnedArgument& operator=(const OwnedArgument&) = delete;

    // The text, ending at its first NUL.
    const char* CString() const { return text_; }
    std::string_view View() const { return text_; }

  private:
    Text& buffer_;
    const char* text_ = "";
};

// ResultText for this call: the thread's previous result may be overwritten now.
Text& ResultText(RowBuffers& buffers) {
    ReleaseIfLarge(buffers.result);
    return buffers.result;
}

const char* ResultPointer(const Text& result) {
    return result.empty() ? kEmptyText : result.c_str();
}

// Pl_Soundex of the thread's own earlier result (or of text inside it): keyed from a copy, as
// the key is written where the text lies.
[[gnu::noinline]] const char* KeyOfOwnResult(RowBuffers& buffers, const char* text) {
    const OwnedArgument argument(buffers, text);
    Text& result = ResultText(buffers);
    WriteTextKeyOfCString(argument.CString(), KeyInput::kWindows1252, result, buffers.converted);
    return result.c_str();
}

// The key is written straight into ResultText, and read from the caller's bytes as they lie
// without measuring them first.
const char* KeyExport(const char* text) noexcept {
    try {
        RowBuffers& buffers = ThreadRowBuffers();
        if (text == nullptr) {
            return kEmptyText;
        }
        // The key writer gives back a large buffer itself.
        Text& result = buffers.result;
        const auto at = reinterpret_cast<std::uintptr_t>(text);
        const auto own = reinterpret_cast<std::uintptr_t>(result.data());
        if (at >= own && at <= own + result.size()) {
            return KeyOfOwnResult(buffers, text);
        }
        WriteTextKeyOfCString(text, KeyInput::kWindows1252, result, buffers.converted);
        return result.c_str();
    } catch (...) {
        return kEmptyText;
    }
}

const char* DateCodeExport(const char* date, DateCodeYear year) noexcept {
    try {
        RowBuffers& buffers = ThreadRowBuffers();
        const OwnedArgument argument(buffers, date);  // before the result may be rewritten
        Text& result = ResultText(buffers);
        result = MakeDateCode(argument.View(), year);
        return ResultPointer(result);
    } catch (...) {
        return kEmptyText;
    }
}

// The caller's text for an export that writes no ResultText: nothing the call does can change
// it, so it is read where it lies whatever it is.
std::string_view ConstantArgument(const char* argument) {
    return argument != nullptr ? std::string_view(argument) : std::string_view();
}

template <typename Check>
std::int32_t TruthExport(const char* number, Check check) noexcept {
    try {
        return check(ConstantArgument(number)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

const char* DeleteExport(const char* path) noexcept {
    try {
        return DeleteNamedFile(ConstantArgument(path)) ? kTrueText : kFalseText;
    } catch (...) {
        return kFalseText;
    }
}

}  // namespace
}  // namespace pelmudf

extern "C" {

const char* PELMUDF_CALL Pl_DelFile(const char* path) {
    return pelmudf::DeleteExport(path);
}

const char* PELMUDF_CALL Pl_Soundex(const char* text) {
    return pelmudf::KeyExport(text);
}

const char* PELMUDF_CALL Pl_CodeDate2(const char* date) {
    return pelmudf::DateCodeExport(date, pelmudf::DateCodeYear::kTwoDigits);
}

const char* PELMUDF_CALL Pl_CodeDate(const char* date) {
    return pelmudf::DateCodeExport(date, pelmudf::DateCodeYear::kFourDigits);
}

int32_t PELMUDF_CALL VALIDACELESC(const char* number) {
    return pelmudf::TruthExport(number, pelmudf::CheckCelescNumber);
}

int32_t PELMUDF_CALL ValidaCartao(const char* number) {
    return pelmudf::TruthExport(number, pelmudf::CheckCardNumber);
}

}  // extern "C"
