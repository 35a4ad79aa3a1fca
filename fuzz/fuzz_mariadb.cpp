// The MariaDB module's entry points as the server calls them, on arbitrary bytes: a value of
// any length that is not NUL-terminated (in a buffer of exactly its size, so that a read past
// it is caught), NULL, a constant or a column argument, a server result buffer of any size.
// Every call must give what the rules give for the value read by the module's character-set
// rule (valid UTF-8 is UTF-8, anything else Windows-1252), in the encoding it was read in, no
// longer than the max_length its _init announced; a call site's result must survive the next
// call of another one; _init must refuse a wrong argument count or type with a short message.
#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "checks/checks.h"
#include "dates/dates.h"
#include "encoding/encoding.h"
#include "fuzz_support.h"
#include "model/literal_key.h"

extern "C" {
my_bool pl_soundex_init(UDF_INIT*, UDF_ARGS*, char*);
char* pl_soundex(UDF_INIT*, UDF_ARGS*, char*, unsigned long*, char*, char*);
void pl_soundex_deinit(UDF_INIT*);
my_bool pl_codedate_init(UDF_INIT*, UDF_ARGS*, char*);
char* pl_codedate(UDF_INIT*, UDF_ARGS*, char*, unsigned long*, char*, char*);
void pl_codedate_deinit(UDF_INIT*);
my_bool validacartao_init(UDF_INIT*, UDF_ARGS*, char*);
long long validacartao(UDF_INIT*, UDF_ARGS*, char*, char*);
void validacartao_deinit(UDF_INIT*);
}

namespace {

using pelmudf::fuzz::Check;

// One argument as the server hands it over.
struct Argument {
    Item_result type = STRING_RESULT;
    char* value = nullptr;
    unsigned long length = 0;
    char maybeNull = 1;
    UDF_ARGS args{};

    Argument(char* bytes, unsigned long size) : value(bytes), length(size) {
        args.arg_count = 1;
        args.arg_type = &type;
        args.args = &value;
        args.lengths = &length;
        args.maybe_null = &maybeNull;
    }
};

// The server's preset before _init for a STRING function: max_length the argument's longest
// (a column's declared length, here at least the value's), the value itself only if constant.
UDF_INIT StringPreset(unsigned long longest, bool constant) {
    UDF_INIT initid{};
    initid.max_length = longest;
    initid.const_item = constant ? 1 : 0;
    return initid;
}

// The library's text for the value, and whether it was read as UTF-8.
std::string_view Reading(std::string_view value, pelmudf::Text& converted, bool& utf8) {
    value = value.substr(0, value.find('\0'));
    utf8 = !pelmudf::IsAscii(value) && pelmudf::Utf8ToWindows1252(value, converted);
    return utf8 ? std::string_view(converted) : value;
}

std::string Back(const std::string& result, bool utf8) {
    if (!utf8) {
        return result;
    }
    pelmudf::Text out;
    pelmudf::Windows1252ToUtf8(result, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const unsigned long serverBuffer = data[1] * 2UL;  // 0 to 510 bytes
    const bool isNull = (flags & 1) != 0;
    const bool constant = (flags & 2) != 0;
    const unsigned long slack = (flags >> 2) & 7;  // a column longer than this value
    const std::string input = pelmudf::fuzz::InputBytes(data + 2, size - 2);

    // The value in a buffer of exactly its size: a read past it is caught.
    const auto bytes = std::make_unique<char[]>(std::max<std::size_t>(input.size(), 1));
    std::memcpy(bytes.get(), input.data(), input.size());
    char* const value = isNull ? nullptr : bytes.get();
    const unsigned long longest = isNull ? 0 : input.size() + (constant ? 0 : slack);
    Argument argument(nullptr, 0);
    // What _init sees: a constant's value and length, or for a column no value and its
    // declared length; what each call sees: the row's value and length.
    const auto forInit = [&] {
        argument.value = constant ? value : nullptr;
        argument.length = constant ? (isNull ? 0 : input.size()) : longest;
    };
    const auto forCall = [&] {
        argument.value = value;
        argument.length = isNull ? 0 : input.size();
    };

    pelmudf::Text converted;
    bool utf8 = false;
    const std::string_view reading = Reading(input, converted, utf8);
    std::vector<char> result(serverBuffer + 1);
    char message[MYSQL_ERRMSG_SIZE];

    // pl_soundex on one call site, and pl_codedate on another, called after it.
    forInit();
    UDF_INIT key = StringPreset(longest, constant);
    Check(pl_soundex_init(&key, &argument.args, message) == 0, "pl_soundex_init accepts text");
    UDF_INIT code = StringPreset(longest, constant);
    Check(pl_codedate_init(&code, &argument.args, message) == 0, "pl_codedate_init accepts text");
    forCall();

    unsigned long length = serverBuffer;
    char nullFlag = 0;
    char error = 0;
    const char* keyResult =
        pl_soundex(&key, &argument.args, result.data(), &length, &nullFlag, &error);
    Check(error == 0, "no error");
    if (isNull) {
        Check(nullFlag == 1 && keyResult == nullptr, "NULL gives NULL");
    } else {
        Check(keyResult != nullptr && nullFlag == 0, "a value gives a value");
        Check(length <= key.max_length, "the key fits the announced max_length");
        const std::string keyText(keyResult, length);
        if (reading.size() <= 4096) {
            Check(keyText == Back(pelmudf::model::LiteralTextKey(reading), utf8),
                  "the key of the value as read");
        }
        std::vector<char> other(serverBuffer + 1);
        unsigned long codeLength = serverBuffer;
        const char* codeResult =
            pl_codedate(&code, &argument.args, other.data(), &codeLength, &nullFlag, &error);
        Check(codeResult != nullptr && error == 0, "a date code");
        Check(codeLength <= code.max_length, "the code fits the announced max_length");
        Check(
            std::string(codeResult, codeLength) == Back(pelmudf::MakeDateCode(reading, 1, 4), utf8),
            "the date code of the value as read");
        Check(std::string(keyResult, length) == keyText,
              "one call site's result outlives another's");
    }
    pl_codedate_deinit(&code);
    pl_soundex_deinit(&key);

    UDF_INIT truth{};
    truth.max_length = 21;
    forInit();
    Check(validacartao_init(&truth, &argument.args, message) == 0,
          "validacartao_init accepts text");
    forCall();
    nullFlag = 0;
    const long long valid = validacartao(&truth, &argument.args, &nullFlag, &error);
    Check(error == 0, "no error");
    Check(isNull ? nullFlag == 1
                 : (nullFlag == 0 && valid == (pelmudf::CheckCardNumber(reading) ? 1 : 0)),
          "the card check of the value as read");
    validacartao_deinit(&truth);

    // What _init must refuse, each with a message the server shows whole (80 characters).
    forInit();
    const auto refused = [&](UDF_INIT initid) {
        message[0] = '\0';
        const bool no = pl_soundex_init(&initid, &argument.args, message) != 0;
        return no && std::strlen(message) > 0 && std::strlen(message) <= 80;
    };
    argument.type = INT_RESULT;
    Check(refused(StringPreset(longest, constant)), "a number is refused");
    argument.type = STRING_RESULT;
    argument.args.arg_count = 2;
    Check(refused(StringPreset(longest, constant)), "two arguments are refused");
    argument.args.arg_count = 1;
    UDF_INIT asInteger{};
    asInteger.max_length = 21;
    if (!constant && longest != 21) {
        Check(refused(asInteger), "a STRING function declared INTEGER is refused");
    }
    return 0;
}
