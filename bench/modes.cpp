// The single-purpose runs: one function over many names or numbers, once, for callgrind to
// count its instructions; and names written out for timing the pelmudf command.
#include <cstdint>
#include <cstdio>
#include <string>

#include "PelmUdf.h"
#include "bench.h"
#include "encoding/encoding.h"
#include "phonetic/phonetic.h"
#include "support/names.h"

namespace pelmudf::bench {
namespace {

int RunTruthInstructions(const std::string& mode, std::size_t count) {
    const bool card = mode == "cartao" || mode == "luhn-peer" || mode == "none-card";
    const auto numbers = Numbers(count, card ? 16 : 9);
    const TruthFunction function = mode == "cartao"        ? ValidaCartao
                                   : mode == "luhn-peer"   ? PeerLuhn
                                   : mode == "celesc"      ? VALIDACELESC
                                   : mode == "celesc-peer" ? PeerCelesc
                                                           : nullptr;
    std::int64_t sum = 0;
    if (function != nullptr) {
        for (const auto& number : numbers) {
            sum += function(number.c_str());
        }
    }
    std::printf("%s %zu numbers %lld\n", mode.c_str(), numbers.size(), static_cast<long long>(sum));
    return 0;
}

// The key as the SQL hosts take it from a UTF-8 database (soundex-utf8): the names in UTF-8,
// counted, keyed where they lie with buffers the caller keeps; soundex-counted keys the same
// names counted in Windows-1252, as a WIN1252 database hands them over. none-utf8 only makes
// the names.
int RunUtf8Instructions(const std::string& mode, std::size_t count) {
    const auto names = pelmudf::test_support::NameGenerator(2026).Take(count);
    std::vector<Text> utf8(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Windows1252ToUtf8(names[i], utf8[i]);
    }
    Text buffer;
    Text scratch;
    std::size_t sum = 0;
    if (mode == "soundex-counted") {
        for (const auto& name : names) {
            sum += WriteTextKeyInto(name, KeyInput::kWindows1252, buffer, scratch);
        }
    }
    if (mode == "soundex-utf8") {
        for (const Text& name : utf8) {
            sum += WriteUtf8KeyInto(name, buffer, scratch);
        }
    }
    std::printf("%s %zu names %zu\n", mode.c_str(), utf8.size(), sum);
    return 0;
}

}  // namespace

int RunInstructions(const std::string& mode, std::size_t count) {
    if (mode == "soundex-utf8" || mode == "none-utf8" || mode == "soundex-counted") {
        return RunUtf8Instructions(mode, count);
    }
    if (mode == "cartao" || mode == "luhn-peer" || mode == "celesc" || mode == "celesc-peer" ||
        mode.rfind("none-", 0) == 0) {
        return RunTruthInstructions(mode, count);
    }
    const auto names = pelmudf::test_support::NameGenerator(2026).Take(count);
    const TextFunction function = mode == "soundex" ? Pl_Soundex
                                  : mode == "peer"  ? PeerSoundex
                                  : mode == "floor" ? FloorCopy
                                                    : nullptr;
    if (function == nullptr && mode != "none") {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    std::size_t sum = 0;
    if (function != nullptr) {
        for (const auto& name : names) {
            sum += static_cast<unsigned char>(function(name.c_str())[0]);
        }
    }
    std::printf("%s %zu names %zu\n", mode.c_str(), names.size(), sum);
    return 0;
}

int WriteNames(std::size_t count) {
    pelmudf::test_support::NameGenerator names(2026);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = names.Next();
        std::fwrite(name.data(), 1, name.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

}  // namespace pelmudf::bench
