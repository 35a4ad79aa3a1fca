// The exported functions, one for each row of the table (functions/functions.h): the only
// code that sees the host's C pointers.
//
// Each export reads its argument as an owned text, calls one routine and hands the result
// back. Computed texts live in ResultText, the thread's result buffer (hosts/), which stays
// valid until the same thread calls in again. Nothing may escape into the host's process:
// every export catches everything and answers as a bad argument would.
#include "PelmUdf.h"

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "functions/functions.h"
#include "hosts/hosts.h"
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
// the key is written where that text lies.
[[gnu::noinline]] const char* KeyOfOwnResult(RowBuffers& buffers, const char* text) {
    const OwnedArgument argument(buffers, text);
    Text& result = ResultText(buffers);
    WriteTextKeyOfCString(argument.CString(), KeyInput::kWindows1252, result, buffers.converted);
    return result.c_str();
}

// The key's export, which every host calls by the million: the key is written straight into
// ResultText by the C-string form of the key routine, from the caller's bytes as they lie and
// without measuring them first. The key writer gives back a large buffer itself.
const char* KeyExport(const char* text) noexcept {
    try {
        RowBuffers& buffers = ThreadRowBuffers();
        if (text == nullptr) {
            return kEmptyText;
        }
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

// A text function's export: the key or a date code, in ResultText.
template <RowFunction kRow>
const char* TextExport(const char* text) noexcept {
    if constexpr (kRow == kKeyRow) {
        return KeyExport(text);
    }
    try {
        RowBuffers& buffers = ThreadRowBuffers();
        const OwnedArgument argument(buffers, text);  // before the result may be rewritten
        Text& result = ResultText(buffers);
        RowTextOf<kRow>(argument.View(), result);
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

// A validator's export: 1 or 0.
template <RowFunction kRow>
std::int32_t TruthExport(const char* number) noexcept {
    try {
        return RowTruthOf<kRow>(ConstantArgument(number)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// A text function whose routine is a check (the deletion): the constant "1" or "0", so the
// answer needs no ResultText and stays readable for as long as the module is loaded.
template <RowFunction kRow>
const char* FlagExport(const char* argument) noexcept {
    try {
        return std::get<kRow>(kRoutines)(ConstantArgument(argument)) ? kTrueText : kFalseText;
    } catch (...) {
        return kFalseText;
    }
}

}  // namespace

// What the export of a row returns: a text, or the 32-bit truth.
template <RowFunction kRow>
using ExportResult = std::conditional_t<GivesTruth(kRow), std::int32_t, const char*>;

template <RowFunction kRow>
ExportResult<kRow> Export(const char* argument) noexcept {
    if constexpr (GivesTruth(kRow)) {
        return TruthExport<kRow>(argument);
    } else if constexpr (kChecks<kRow>) {
        return FlagExport<kRow>(argument);
    } else {
        return TextExport<kRow>(argument);
    }
}

}  // namespace pelmudf

// Each export as PelmUdf.h declares it, which also makes it visible outside the module: a row
// whose export the header lacks builds, but the export check finds the name missing. A function
// of no argument (PL_VERSION()) is a C function of no parameter.
#define PELMUDF_EXPORT(sql, name, lower, ordinal, result, argumentSize, ...)  \
    pelmudf::ExportResult<pelmudf::FunctionIndex(ordinal)> PELMUDF_CALL name( \
        PELMUDF_IF_ARGUMENT(argumentSize, const char* argument, void)) {      \
        return pelmudf::Export<pelmudf::FunctionIndex(ordinal)>(              \
            PELMUDF_IF_ARGUMENT(argumentSize, argument, nullptr));            \
    }

extern "C" {
PELMUDF_FUNCTIONS(PELMUDF_EXPORT)
}  // extern "C"
