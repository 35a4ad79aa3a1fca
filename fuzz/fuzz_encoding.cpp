// The UTF-8 to Windows-1252 conversion on any bytes, as SQLite hands them over unchecked: one
// byte per character or per malformed byte, never more than the input, and the way back and
// forth again changes nothing in the result. Then the road every UTF-8 host adapter takes with
// a row's text (UDR, PostgreSQL, SQLite): the converted text keyed into the thread's buffers,
// equal to the literal model's key, and a date code that goes back as well-formed UTF-8.
#include "dates/dates.h"
#include "encoding/encoding.h"
#include "fuzz_support.h"
#include "host_support/host_support.h"
#include "model/literal_key.h"
#include "phonetic/phonetic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = pelmudf::fuzz::InputBytes(data, size);
    pelmudf::Text windows1252;
    const bool wellFormed = pelmudf::Utf8ToWindows1252(input, windows1252);
    pelmudf::fuzz::Check(pelmudf::IsWellFormedUtf8(input) == wellFormed,
                         "the check without a conversion judges as the conversion does");
    pelmudf::fuzz::Check(windows1252.size() <= input.size(), "one byte at most per input byte");

    pelmudf::Text utf8;
    pelmudf::Windows1252ToUtf8(windows1252, utf8);
    pelmudf::Text again;
    pelmudf::fuzz::Check(pelmudf::Utf8ToWindows1252(utf8, again), "the way back is UTF-8");
    pelmudf::fuzz::Check(again == windows1252, "converting back and forth changes nothing");
    if (wellFormed) {
        std::size_t characters = 0;
        for (const char c : input) {
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        }
        pelmudf::fuzz::Check(windows1252.size() == characters, "one byte per character");
    }
    pelmudf::fuzz::Check(
        pelmudf::IsAscii(input) == (input == windows1252 && pelmudf::IsAscii(windows1252)),
        "ASCII is copied and only ASCII is");

    pelmudf::RowBuffers& buffers = pelmudf::ThreadRowBuffers();
    const std::string_view argument = pelmudf::FromUtf8(input, buffers.argument);
    pelmudf::fuzz::Check(argument == windows1252, "the adapters' shortcut converts alike");
    if (argument.size() <= 4096) {
        pelmudf::WriteTextKey(argument, buffers.result);
        pelmudf::fuzz::Check(buffers.result == pelmudf::model::LiteralTextKey(argument),
                             "a host's text keys as the literal rules say");
    }
    buffers.result = pelmudf::MakeDateCode(argument, 1, 4);
    const std::string_view code = pelmudf::ToUtf8(buffers.result, buffers.converted);
    pelmudf::Text back;
    pelmudf::fuzz::Check(pelmudf::Utf8ToWindows1252(code, back) && back == buffers.result,
                         "a result goes back as UTF-8 of the same text");
    return 0;
}
