// The Google Benchmark cases: names, long texts, the model, single calls and threads, all
// through the module's exported C functions as a host calls them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "PelmUdf.h"
#include "bench.h"
#include "model/literal_key.h"

namespace pelmudf::bench {
namespace {

// One iteration is one pass over the whole corpus, so the library's time per iteration is that of
// a pass, not of a name.
void OverNames(benchmark::State& state, TextFunction function) {
    const auto& names = Corpus();
    for (auto _ : state) {
        for (const auto& name : names) {
            benchmark::DoNotOptimize(function(name.c_str()));
        }
    }
    // The summary reads these rates: PrintSummary takes the time per name as 1e9 / items per
    // second, so 20 million names a second show as 50 ns.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(CorpusBytes()));
}

// The text is built before the timed loop, so only the keying is measured; model puts the literal
// model in place of Pl_Soundex on the same text.
void OverLongText(benchmark::State& state, const std::string& kind, std::size_t size, bool model) {
    const std::string text = LongText(kind, size);
    for (auto _ : state) {
        if (model) {
            benchmark::DoNotOptimize(pelmudf::model::LiteralTextKey(text));
        } else {
            benchmark::DoNotOptimize(Pl_Soundex(text.c_str()));
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// Function is deduced, so one body serves both the validators, which return a number, and the
// functions that return text.
template <typename Function>
void PerCall(benchmark::State& state, Function function, const char* argument) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(function(argument));
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// PrintSummary looks cases up by these names, and one it does not find loses its row without a
// message, so a rename here needs one there.
void RegisterAll() {
    benchmark::RegisterBenchmark("Names/Pl_Soundex", OverNames, Pl_Soundex);
    benchmark::RegisterBenchmark("Names/Peer", OverNames, PeerSoundex);
    benchmark::RegisterBenchmark("Names/Floor", OverNames, FloorCopy);
    for (const char* kind : {"words", "spaces", "distinct", "oneword"}) {
        for (std::size_t size : {1 * kMiB, 16 * kMiB}) {
            benchmark::RegisterBenchmark(
                ("Long/" + std::string(kind) + "/" + std::to_string(size / kMiB) + "MB").c_str(),
                OverLongText, kind, size, false)
                ->Unit(benchmark::kMillisecond);
        }
        // The model runs at these smaller sizes only, under the same label as Pl_Soundex, which
        // lets the summary pair Long/words/64KB with Model/words/64KB.
        for (std::size_t size : {64 * 1024, 256 * 1024}) {
            const std::string label = std::to_string(size / 1024) + "KB";
            benchmark::RegisterBenchmark(("Long/" + std::string(kind) + "/" + label).c_str(),
                                         OverLongText, kind, size, false)
                ->Unit(benchmark::kMillisecond);
            // The iterations are fixed: 256 KB is 262144 bytes, above 100000, and runs once; 64 KB
            // runs three times. The count becomes part of the case's name, which Find allows for.
            benchmark::RegisterBenchmark(("Model/" + std::string(kind) + "/" + label).c_str(),
                                         OverLongText, kind, size, true)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(size > 100000 ? 1 : 3)
                ->Repetitions(1);
        }
    }
    // One of truth and text is set and the other null; the loop below chooses by truth.
    struct Call {
        const char* name;
        std::int32_t (*truth)(const char*);
        TextFunction text;
        const char* argument;
    };
    const Call calls[] = {
        {"Call/ValidaCartao/valid", ValidaCartao, nullptr, "1234567812345670"},
        {"Call/ValidaCartao/invalid", ValidaCartao, nullptr, "1234567812345678"},
        {"Call/ValidaCartao/malformed", ValidaCartao, nullptr, "1234 5678 1234 5670"},
        {"Call/VALIDACELESC/valid", VALIDACELESC, nullptr, "123456785"},
        {"Call/VALIDACELESC/invalid", VALIDACELESC, nullptr, "12345678X"},
        {"Call/PeerLuhn/valid", PeerLuhn, nullptr, "1234567812345670"},
        {"Call/PeerLuhn/invalid", PeerLuhn, nullptr, "1234567812345678"},
        {"Call/PeerCelesc/valid", PeerCelesc, nullptr, "123456785"},
        {"Call/PeerCelesc/invalid", PeerCelesc, nullptr, "12345678X"},
        {"Call/Pl_CodeDate/date", nullptr, Pl_CodeDate, "2007-05-24"},
        {"Call/Pl_CodeDate/short", nullptr, Pl_CodeDate, "2007"},
        {"Call/Pl_CodeDate2/date", nullptr, Pl_CodeDate2, "2007-05-24 13:45:00"},
        {"Call/Floor/date", nullptr, FloorCopy, "2007-05-24"},
    };
    for (const Call& call : calls) {
        if (call.truth != nullptr) {
            benchmark::RegisterBenchmark(call.name, PerCall<decltype(call.truth)>, call.truth,
                                         call.argument);
        } else {
            benchmark::RegisterBenchmark(call.name, PerCall<TextFunction>, call.text,
                                         call.argument);
        }
    }
    // The range gives 1, 2, 4 and 8 threads. Real time sets the rates against the wall clock, as a
    // speed-up needs, and adds /real_time to the names PrintSummary spells out.
    benchmark::RegisterBenchmark("Threads/Pl_Soundex", OverNames, Pl_Soundex)
        ->ThreadRange(1, 8)
        ->UseRealTime();
}

}  // namespace pelmudf::bench
