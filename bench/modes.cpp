// The single-purpose runs: one function over many names or numbers, once, for callgrind to
// count its instructions; and names written out for timing the pelmudf command.
#include <cstdint>
#include <cstdio>
#include <string>

#include "PelmUdf.h"
#include "bench.h"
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

}  // namespace

int RunInstructions(const std::string& mode, std::size_t count) {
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
