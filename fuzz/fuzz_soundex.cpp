// Pl_Soundex on any bytes: the key has the shape of a key text, and both the export and the
// routine agree with the literal step-by-step model of the key rules. The same bytes read as
// UTF-8, counted and up to their first NUL, key exactly as their Windows-1252 conversion does,
// which is the road the hosts took before they keyed UTF-8 directly; and their key in UTF-8 is
// that key converted; and read as UTF-8 only when well-formed, else as Windows-1252, also in
// the window's single reading of both. Each target holds one reading of short texts
// (PELMUDF_FUZZ_KEY_READING: the window, the window through a copy, the letter loop); the counted
// forms read libFuzzer's own buffer, which ends where the input does, so that AddressSanitizer
// watches every read but the window's one in-page load.
#include <cstdio>

#include "PelmUdf.h"
#include "encoding/encoding.h"
#include "fuzz_support.h"
#include "model/literal_key.h"
#include "phonetic/phonetic.h"
#include "support/text_key.h"

namespace {

bool IsKeyDigit(char c) {
    return c >= '0' && c <= '6';
}

void CheckKeyShape(std::string_view key, std::string_view text) {
    using pelmudf::fuzz::Check;
    Check(key.size() % 4 == 0, "key length is a multiple of 4");
    const bool mayDropH = text.find_first_of("Hh") != std::string_view::npos;
    for (std::size_t at = 0; at < key.size(); at += 4) {
        const char first = key[at];
        Check((first >= 'A' && first <= 'Z') || mayDropH,
              "a key starts with a letter unless an H was dropped");
        Check(IsKeyDigit(key[at + 1]) && IsKeyDigit(key[at + 2]) && IsKeyDigit(key[at + 3]),
              "characters 2 to 4 of a key are digits 0 to 6");
    }
}

#ifndef PELMUDF_FUZZ_KEY_READING
#define PELMUDF_FUZZ_KEY_READING kWindow
#endif

// The target's reading, or the letter loop where the processor has no window (said once).
void UseTheTargetsReading() {
    static const bool once = [] {
        if (!pelmudf::UseKeyReading(pelmudf::KeyReading::PELMUDF_FUZZ_KEY_READING)) {
            std::fprintf(stderr, "this processor has no key window: fuzzing the letter loop\n");
        }
        return true;
    }();
    (void)once;
}

// The model is quadratic; longer inputs are checked for shape only.
constexpr std::size_t kModelLimit = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    UseTheTargetsReading();
    const std::string input = pelmudf::fuzz::InputBytes(data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view seen(input.c_str());
    const std::string key = Pl_Soundex(input.c_str());
    CheckKeyShape(key, seen);
    if (size <= kModelLimit) {
        pelmudf::fuzz::Check(key == pelmudf::model::LiteralTextKey(seen),
                             "Pl_Soundex agrees with the literal model");
        // The routine itself on every byte, NULs included.
        pelmudf::fuzz::Check(
            pelmudf::test_support::TextKey(input) == pelmudf::model::LiteralTextKey(input),
            "WriteTextKey agrees with the literal model on raw bytes");

        static pelmudf::Text buffer;
        static pelmudf::Text scratch;
        const std::size_t rawLength =
            pelmudf::WriteTextKeyInto(bytes, pelmudf::KeyInput::kWindows1252, buffer, scratch);
        pelmudf::fuzz::Check(
            buffer.compare(0, rawLength, pelmudf::model::LiteralTextKey(input)) == 0 &&
                buffer[rawLength] == '\0',
            "the counted key agrees with the literal model");
        pelmudf::Text converted;
        pelmudf::Utf8ToWindows1252(input, converted);
        const std::size_t length =
            pelmudf::WriteTextKeyInto(bytes, pelmudf::KeyInput::kUtf8, buffer, scratch);
        pelmudf::fuzz::Check(
            buffer.compare(0, length, pelmudf::model::LiteralTextKey(converted)) == 0 &&
                buffer[length] == '\0',
            "UTF-8 keys as its conversion does");
        pelmudf::Utf8ToWindows1252(seen, converted);
        const std::size_t cLength = pelmudf::WriteTextKeyOfCString(
            input.c_str(), pelmudf::KeyInput::kUtf8, buffer, scratch);
        pelmudf::fuzz::Check(
            buffer.compare(0, cLength, pelmudf::model::LiteralTextKey(converted)) == 0 &&
                buffer[cLength] == '\0',
            "UTF-8 up to its NUL keys as its conversion does");

        // The key in UTF-8, as the UTF-8 hosts take it: the key above, converted.
        pelmudf::Text expected;
        pelmudf::Windows1252ToUtf8(pelmudf::model::LiteralTextKey(converted), expected);
        const std::size_t utf8Length =
            pelmudf::WriteUtf8KeyOfCString(input.c_str(), buffer, scratch);
        pelmudf::fuzz::Check(
            buffer.compare(0, utf8Length, expected) == 0 && buffer[utf8Length] == '\0',
            "the UTF-8 key of UTF-8 up to its NUL is its key in UTF-8");
        pelmudf::Utf8ToWindows1252(input, converted);
        pelmudf::Windows1252ToUtf8(pelmudf::model::LiteralTextKey(converted), expected);
        const std::size_t countedLength = pelmudf::WriteUtf8KeyInto(bytes, buffer, scratch);
        pelmudf::fuzz::Check(
            buffer.compare(0, countedLength, expected) == 0 && buffer[countedLength] == '\0',
            "the UTF-8 key of UTF-8 is its key in UTF-8");

        // Read as UTF-8 only when well-formed, up to the first NUL.
        std::size_t ifLength = 0;
        const bool wellFormed = pelmudf::WriteUtf8KeyIfWellFormed(bytes, buffer, scratch, ifLength);
        pelmudf::fuzz::Check(wellFormed == pelmudf::IsWellFormedUtf8(seen),
                             "well-formed UTF-8 is told from the rest");
        if (wellFormed) {
            pelmudf::Utf8ToWindows1252(seen, converted);
            pelmudf::Windows1252ToUtf8(pelmudf::model::LiteralTextKey(converted), expected);
            pelmudf::fuzz::Check(
                buffer.compare(0, ifLength, expected) == 0 && buffer[ifLength] == '\0',
                "the UTF-8 key of well-formed UTF-8 is its key in UTF-8");
        }
        // The same rule in one reading, when the window finds it: the key above, or the
        // bytes' own key as Windows-1252.
        std::size_t atOnceLength = 0;
        if (pelmudf::WriteUtf8OrWindows1252KeyAtOnce(bytes, buffer, atOnceLength)) {
            if (wellFormed) {
                pelmudf::Utf8ToWindows1252(seen, converted);
                pelmudf::Windows1252ToUtf8(pelmudf::model::LiteralTextKey(converted), expected);
            } else {
                expected = pelmudf::model::LiteralTextKey(seen);
            }
            pelmudf::fuzz::Check(
                buffer.compare(0, atOnceLength, expected) == 0 && buffer[atOnceLength] == '\0',
                "the key at once is UTF-8's when well-formed, else Windows-1252's");
        }
    }
    return 0;
}
