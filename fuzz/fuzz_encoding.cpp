// The UTF-8 to Windows-1252 conversion on any bytes, as SQLite hands them over unchecked: one
// byte per character or per malformed byte, never more than the input, and the way back and
// forth again changes nothing in the result.
#include "encoding/encoding.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = pelmudf::fuzz::Argument(data, size);
    pelmudf::Text windows1252;
    const bool wellFormed = pelmudf::Utf8ToWindows1252(input, windows1252);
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
    return 0;
}
