// The functions as a Firebird UDR module (libpelmudf_udr.so, pelmudf_udr.dll on Windows),
// Firebird's own interface for external routines from version 3 on:
//
//   CREATE OR ALTER FUNCTION PL_SOUNDEX (TEXT VARCHAR(1024) CHARACTER SET WIN1252)
//       RETURNS VARCHAR(1024) CHARACTER SET WIN1252
//       EXTERNAL NAME 'pelmudf_udr!pl_soundex' ENGINE UDR;
//
// Each function reads its one text parameter (PL_VERSION has none) from the engine's input
// message, hands it to the same routine the C exports call, and writes the result into the
// output message. Parameters are read through the message's metadata, so one entry point serves
// a declaration in WIN1252 (or NONE), whose bytes are the library's own, and one in UTF8, whose
// text takes the library's conversion and so never fails on a character Windows-1252 lacks.
//
// The answers are the legacy module's for every input: a NULL is the empty text (so '' and 0),
// and the text ends at its first NUL byte, as a C string does; only the deletion sees the whole
// name, and refuses one holding a NUL. A failure becomes an error of
// the statement; nothing is thrown into the engine.
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper
#include <firebird/UdrCppEngine.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <tuple>
#include <utility>

#include "encoding/encoding.h"
#include "host_support/host_support.h"
#include "text/text.h"

namespace pelmudf {
namespace {

using Status = ::Firebird::ThrowStatusWrapper;

// Firebird's numbers for the types and character sets of a message field.
constexpr unsigned kSqlVarying = 448;
constexpr unsigned kSqlText = 452;
constexpr unsigned kSqlLong = 496;
constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetAscii = 2;
constexpr unsigned kCharsetUnicodeFss = 3;
constexpr unsigned kCharsetUtf8 = 4;
constexpr unsigned kCharsetWin1252 = 53;

[[noreturn]] void Fail(Status* status, const ISC_STATUS* vector) {
    throw ::Firebird::FbException(status, vector);
}

[[noreturn]] void FailWith(Status* status, const char* message) {
    const ISC_STATUS vector[] = {isc_arg_gds, isc_random, isc_arg_string,
                                 reinterpret_cast<ISC_STATUS>(message), isc_arg_end};
    Fail(status, vector);
}

// A message's metadata, released when the function has read what it needs.
class Metadata {
  public:
    explicit Metadata(::Firebird::IMessageMetadata* metadata) : metadata_(metadata) {}
    ~Metadata() { metadata_->release(); }
    Metadata(const Metadata&) = delete;
    Metadata& operator=(const Metadata&) = delete;
    ::Firebird::IMessageMetadata* get() const { return metadata_; }

  private:
    ::Firebird::IMessageMetadata* metadata_;
};

// Where a text or integer field sits in a message, and how it is encoded.
struct Field {
    unsigned type = 0;
    unsigned length = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;

    bool Utf8() const { return charset == kCharsetUtf8 || charset == kCharsetUnicodeFss; }
};

Field DescribeField(Status* status, ::Firebird::IMessageMetadata* message, const char* what) {
    if (message->getCount(status) != 1) {
        FailWith(status, what);
    }
    Field field;
    field.type = message->getType(status, 0);
    field.length = message->getLength(status, 0);
    field.charset = message->getCharSet(status, 0);
    field.offset = message->getOffset(status, 0);
    field.nullOffset = message->getNullOffset(status, 0);
    return field;
}

bool IsText(const Field& field) {
    const bool textType = field.type == kSqlVarying || field.type == kSqlText;
    const bool knownCharset = field.Utf8() || field.charset == kCharsetNone ||
                              field.charset == kCharsetOctets || field.charset == kCharsetAscii ||
                              field.charset == kCharsetWin1252;
    return textType && knownCharset;
}

constexpr char kTextParameter[] =
    "PelmUdf: declare the function with one parameter VARCHAR(n) CHARACTER SET WIN1252, NONE "
    "or UTF8";
constexpr char kNoParameter[] = "PelmUdf: declare the function with no parameter";
constexpr char kTextResult[] =
    "PelmUdf: declare the result VARCHAR(n) CHARACTER SET WIN1252, NONE or UTF8";
constexpr char kIntegerResult[] = "PelmUdf: declare the result INTEGER";

// Whether the field holds NULL.
bool IsNull(const Field& field, const unsigned char* message) {
    std::int16_t null = 0;
    std::memcpy(&null, message + field.nullOffset, sizeof null);
    return null != 0;
}

void WriteNullFlag(unsigned char* message, const Field& field, bool null) {
    const std::int16_t flag = null ? -1 : 0;
    std::memcpy(message + field.nullOffset, &flag, sizeof flag);
}

// The parameter's bytes as the message holds them (UTF-8 for a UTF8 field), a NUL byte
// included: empty for NULL.
std::string_view FieldBytes(const Field& field, const unsigned char* message) {
    if (IsNull(field, message)) {
        return {};
    }
    const auto* at = reinterpret_cast<const char*>(message + field.offset);
    std::string_view text;
    if (field.type == kSqlVarying) {
        std::uint16_t length = 0;
        std::memcpy(&length, at, sizeof length);
        text = std::string_view(at + sizeof length, length);
    } else {
        text = std::string_view(at, field.length);
    }
    return text;
}

// The parameter's text as a C string would end it, at its first NUL byte.
std::string_view FieldText(const Field& field, const unsigned char* message) {
    const std::string_view text = FieldBytes(field, message);
    return text.substr(0, text.find('\0'));
}

// The deletion's answer for the name in the field. The name is not cut at a NUL, which would
// name another file than the one given: the deletion refuses a name holding one. A UTF8 name
// goes to the system as it is, never folded to Windows-1252 (which deletes Lukasz.txt for
// Łukasz.txt).
bool DeleteFieldName(const Field& field, const unsigned char* message) {
    const std::string_view name = FieldBytes(field, message);  // a CHAR's padding is trimmed
    return field.Utf8() ? DeleteUtf8NamedFile(name) : DeleteNamedFile(name);
}

// The parameter as the library's Windows-1252 text.
std::string_view ReadArgument(const Field& field, const unsigned char* message,
                              RowBuffers& buffers) {
    const std::string_view text = FieldText(field, message);
    return field.Utf8() ? FromUtf8(text, buffers.argument) : text;
}

// The characters a field of a UTF8 (four bytes each) or UNICODE_FSS (three) result holds.
unsigned DeclaredCharacters(const Field& field) {
    return field.charset == kCharsetUtf8 ? field.length / 4 : field.length / 3;
}

// Writes a Windows-1252 result into a text field, converted for a UTF8 one. A result longer
// than declared is the statement's error, as a string truncation of the engine's own. A UTF8
// field's length counts characters, as the DBA declared it, and its bytes hold four each: a
// result of more characters may fit the bytes, and Firebird 6 no longer refuses it after the
// call, as 3, 4 and 5 do, so the module does.
void WriteText(Status* status, const Field& field, unsigned char* message, std::string_view text,
               RowBuffers& buffers) {
    const std::size_t characters = text.size();  // one byte a character in Windows-1252
    bool tooLong = false;
    if (field.Utf8()) {
        text = ToUtf8(text, buffers.converted);
        tooLong = characters > DeclaredCharacters(field);
    }
    if (tooLong || text.size() > field.length) {
        static const ISC_STATUS kTruncation[] = {isc_arg_gds, isc_arith_except, isc_arg_gds,
                                                 isc_string_truncation, isc_arg_end};
        Fail(status, kTruncation);
    }
    WriteNullFlag(message, field, false);
    char* at = reinterpret_cast<char*>(message + field.offset);
    if (field.type == kSqlVarying) {
        const auto length = static_cast<std::uint16_t>(text.size());
        std::memcpy(at, &length, sizeof length);
        at += sizeof length;
    } else {
        std::memset(at + text.size(), ' ', field.length - text.size());
    }
    std::memcpy(at, text.data(), text.size());
}

void WriteInteger(unsigned char* message, const Field& field, std::int32_t value) {
    WriteNullFlag(message, field, false);
    std::memcpy(message + field.offset, &value, sizeof value);
}

// One UDR function: the message layout is read once, when the engine makes the function for a
// statement, and every row then only moves bytes.
template <RowFunction kFunction>
class UdrFunction : public ::Firebird::Udr::Function<UdrFunction<kFunction>, Status> {
  public:
    UdrFunction(Status* status, ::Firebird::IExternalContext*,
                ::Firebird::IRoutineMetadata* metadata) {
        const Metadata in(metadata->getInputMetadata(status));
        const Metadata out(metadata->getOutputMetadata(status));
        if constexpr (TakesArgument(kFunction)) {
            in_ = DescribeField(status, in.get(), kTextParameter);
            if (!IsText(in_)) {
                FailWith(status, kTextParameter);
            }
        } else if (in.get()->getCount(status) != 0) {
            FailWith(status, kNoParameter);
        }
        if constexpr (GivesTruth(kFunction)) {
            out_ = DescribeField(status, out.get(), kIntegerResult);
            if (out_.type != kSqlLong) {
                FailWith(status, kIntegerResult);
            }
        } else {
            out_ = DescribeField(status, out.get(), kTextResult);
            if (!IsText(out_)) {
                FailWith(status, kTextResult);
            }
        }
    }

    void execute(Status* status, ::Firebird::IExternalContext*, void* in, void* out) {
        try {
            if constexpr (kNullGivesNull<kFunction, kFirebirdUdr>) {
                if (IsNull(in_, static_cast<const unsigned char*>(in))) {
                    WriteNullFlag(static_cast<unsigned char*>(out), out_, true);
                    return;
                }
            }
            RowBuffers& buffers = ThreadRowBuffers();
            if constexpr (kFunction == kKeyRow) {
                // The key reads the field's text as it is, UTF-8 included.
                const std::string_view key =
                    HostKey(FieldText(in_, static_cast<const unsigned char*>(in)),
                            in_.Utf8() ? KeyInput::kUtf8 : KeyInput::kWindows1252, buffers);
                WriteText(status, out_, static_cast<unsigned char*>(out), key, buffers);
                ReleaseAfterKey(buffers, key.size());
                return;
            }
            if constexpr (kRowRoutineIs<kFunction, &DeleteNamedFile>) {
                const bool deleted = DeleteFieldName(in_, static_cast<const unsigned char*>(in));
                WriteText(status, out_, static_cast<unsigned char*>(out), deleted ? "1" : "0",
                          buffers);
                return;
            }
            std::string_view argument;
            if constexpr (TakesArgument(kFunction)) {
                argument = ReadArgument(in_, static_cast<const unsigned char*>(in), buffers);
            }
            if constexpr (GivesTruth(kFunction)) {
                WriteInteger(static_cast<unsigned char*>(out), out_,
                             RowTruth(kFunction, argument) ? 1 : 0);
            } else {
                RowText(kFunction, argument, buffers.result);
                WriteText(status, out_, static_cast<unsigned char*>(out), buffers.result, buffers);
            }
            ReleaseLargeRowBuffers();  // the result is in the engine's message now
        } catch (const ::Firebird::FbException&) {
            throw;
        } catch (const std::bad_alloc&) {
            static const ISC_STATUS kOutOfMemory[] = {isc_arg_gds, isc_virmemexh, isc_arg_end};
            Fail(status, kOutOfMemory);
        } catch (...) {
            FailWith(status, "PelmUdf: the function failed");
        }
    }

  private:
    Field in_;
    Field out_;
};

template <RowFunction kFunction>
struct Factory : ::Firebird::Udr::FunctionFactoryImpl<UdrFunction<kFunction>, Status> {
    Factory()
        : ::Firebird::Udr::FunctionFactoryImpl<UdrFunction<kFunction>, Status>(
              RowFunctionName(kFunction)) {}
};

// The entry points that EXTERNAL NAME 'pelmudf_udr!name' names, by their lower-case SQL names:
// one for each function of the table the UDR scripts declare. Each registers itself with the
// module's list when the module is loaded.
template <std::size_t... kAt>
std::tuple<Factory<kRowsOf<kFirebirdUdr>[kAt]>...> FactoriesOf(std::index_sequence<kAt...>);
decltype(FactoriesOf(std::make_index_sequence<kRowsOf<kFirebirdUdr>.size()>())) gFactories;

}  // namespace
}  // namespace pelmudf

FB_UDR_IMPLEMENT_ENTRY_POINT
