// What the library costs a host, measured through the exported C functions of the built module.
//
// Names: Pl_Soundex over a corpus of generated Brazilian names, beside two yardsticks run over
// the same names in the same process: the peer, a plain American (census) Soundex of every word,
// the cheapest thing a user could choose instead; and the floor, an export-shaped function that
// only copies its argument into per-thread storage and hands it back. Then long and hostile
// texts, the validators and date codes per call, and threads. After the runs a summary table
// holds each figure against its yardstick, with the ratio taken within this one run.
//
// bench --instructions=MODE [N] runs one of soundex, peer, floor or none over N names, or one
// of cartao, luhn-peer, none-card, celesc, celesc-peer, none-celesc over N numbers, once and
// exits: under callgrind the instruction counts are stable from run to run.
// bench --write-names=N writes N of the names, one per line, for timing the pelmudf command.
// bench --interleaved [PAIRS] times Pl_Soundex and the peer in interleaved passes only.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "PelmUdf.h"
#include "model/literal_key.h"
#include "support/names.h"

// ---------------------------------------------------------------------------------------------
// Every allocation of the process, the module's included: its operator new is resolved to
// this one by the dynamic linker.
namespace {
std::atomic<std::size_t> gAllocations{0};
std::atomic<std::size_t> gLiveBytes{0};
std::atomic<std::size_t> gPeakBytes{0};

void* CountedAllocation(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t live =
        gLiveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
        malloc_usable_size(p);
    std::size_t peak = gPeakBytes.load(std::memory_order_relaxed);
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void CountedRelease(void* p) {
    if (p != nullptr) {
        gLiveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
        std::free(p);
    }
}
}  // namespace

void* operator new(std::size_t size) {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocation(size);
}
void operator delete(void* p) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p) noexcept {
    CountedRelease(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedRelease(p);
}

namespace {

// ---------------------------------------------------------------------------------------------
// The yardsticks, shaped like exports: a C string in, a pointer to per-thread storage out.

thread_local std::vector<char> tPeerBuffer(64);

// American Soundex (census rules) of each space-separated word, the codes concatenated: the
// first letter kept, B F P V 1, C G J K Q S X Z 2, D T 3, L 4, M N 5, R 6, vowels and Y
// separating equal codes while H and W do not, cut or padded with zeros to four.
const char* PeerSoundex(const char* text) {
    static constexpr char kCodes[26] = {0,   '1', '2', '3', 0,   '1', '2', 0,   0,
                                        '2', '2', '4', '5', '5', 0,   '1', '2', '6',
                                        '2', '3', 0,   '1', 0,   '2', 0,   '2'};
    const std::size_t length = std::strlen(text);
    if (tPeerBuffer.size() < length + 5) {
        tPeerBuffer.resize(length + 5);
    }
    char* out = tPeerBuffer.data();
    const char* p = text;
    while (*p != '\0') {
        while (*p == ' ') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        char code[4] = {0, '0', '0', '0'};
        int kept = 0;
        char last = 0;
        for (; *p != '\0' && *p != ' '; ++p) {
            char c = *p;
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            if (c < 'A' || c > 'Z') {
                continue;
            }
            const char digit = kCodes[c - 'A'];
            if (kept == 0) {
                code[kept++] = c;
                last = digit;
                continue;
            }
            if (digit != 0 && digit != last && kept < 4) {
                code[kept++] = digit;
            }
            if (c != 'H' && c != 'W') {
                last = digit;
            }
        }
        if (kept > 0) {
            std::memcpy(out, code, 4);
            out += 4;
        }
    }
    *out = '\0';
    return tPeerBuffer.data();
}

// The validators' peers: the same rules as a plain digit loop in C, what a user would write
// by hand. Blanks (0x00 to 0x20) around the number are skipped: number is moved past the
// leading ones, and the length without the trailing ones is returned.
inline std::size_t SkipBlanks(const char*& number) {
    while (*number != '\0' && static_cast<unsigned char>(*number) <= ' ') {
        ++number;
    }
    std::size_t length = std::strlen(number);
    while (length > 0 && static_cast<unsigned char>(number[length - 1]) <= ' ') {
        --length;
    }
    return length;
}

[[gnu::noinline]] std::int32_t PeerLuhn(const char* number) {
    const std::size_t length = SkipBlanks(number);
    if (length != 16) {
        return 0;
    }
    unsigned sum = 0;
    for (int i = 0; i < 15; ++i) {
        if (number[i] < '0' || number[i] > '9') {
            return 0;
        }
        const unsigned product = static_cast<unsigned>(number[i] - '0') * (i % 2 == 0 ? 2 : 1);
        sum += product / 10 + product % 10;
    }
    return number[15] == static_cast<char>('0' + (10 - sum % 10) % 10) ? 1 : 0;
}

[[gnu::noinline]] std::int32_t PeerCelesc(const char* number) {
    static constexpr unsigned kWeights[] = {3, 2, 7, 6, 5, 4, 3, 2};
    const std::size_t length = SkipBlanks(number);
    if (length != 9) {
        return 0;
    }
    unsigned sum = 0;
    for (int i = 0; i < 8; ++i) {
        if (number[i] < '0' || number[i] > '9') {
            return 0;
        }
        sum += static_cast<unsigned>(number[i] - '0') * kWeights[i];
    }
    const unsigned remainder = sum % 11;
    return number[8] == static_cast<char>('0' + (remainder <= 1 ? 0 : 11 - remainder)) ? 1 : 0;
}

thread_local std::string tFloorBuffer;

const char* FloorCopy(const char* text) {
    tFloorBuffer.assign(text);
    return tFloorBuffer.c_str();
}

// ---------------------------------------------------------------------------------------------
// Inputs.

const std::vector<std::string>& Corpus() {
    static const std::vector<std::string> names =
        pelmudf::test_support::NameGenerator(2026).Take(100000);
    return names;
}

std::size_t CorpusBytes() {
    static const std::size_t bytes = [] {
        std::size_t total = 0;
        for (const auto& name : Corpus()) {
            total += name.size();
        }
        return total;
    }();
    return bytes;
}

// Words that together give every key a text can have but a few: any first byte that can stand
// inside a word (after a dropped H), then no, one, two or three digits.
std::string AllKeysText() {
    const std::string coded = "BCDLMR";
    std::vector<std::string> tails = {""};
    for (char a : coded) {
        tails.emplace_back(1, a);
        for (char b : coded) {
            if (b != a) {
                tails.push_back(std::string{a, b});
                for (char c : coded) {
                    if (c != b) {
                        tails.push_back(std::string{a, b, c});
                    }
                }
            }
        }
    }
    std::string text;
    for (int first = 1; first < 256; ++first) {
        if (first == ' ' || first == '\r' || first == '\n' || first == 'H') {
            continue;
        }
        for (const std::string& tail : tails) {
            text += 'H';
            text += static_cast<char>(first);
            text += tail;
            text += "X ";  // a trailing letter keeps the first byte from being trimmed
        }
    }
    return text;
}

std::string LongText(const std::string& kind, std::size_t size) {
    std::string text;
    text.reserve(size);
    if (kind == "words") {
        pelmudf::test_support::NameGenerator names(7);
        while (text.size() < size) {
            text += names.Next();
            text += '\n';
        }
    } else if (kind == "spaces") {
        while (text.size() < size) {
            text += "SILVA  ";
        }
    } else if (kind == "distinct") {
        const std::string all = AllKeysText();
        while (text.size() < size) {
            text += all;
        }
    } else {
        text.assign(size, 'B');
        text[0] = 'S';
    }
    text.resize(size);
    text.back() = 'A';
    return text;
}

// ---------------------------------------------------------------------------------------------
// Benchmarks.

using TextFunction = const char* (*)(const char*);

void OverNames(benchmark::State& state, TextFunction function) {
    const auto& names = Corpus();
    for (auto _ : state) {
        for (const auto& name : names) {
            benchmark::DoNotOptimize(function(name.c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(CorpusBytes()));
}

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

template <typename Function>
void PerCall(benchmark::State& state, Function function, const char* argument) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(function(argument));
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr std::size_t kMiB = 1024 * 1024;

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
        for (std::size_t size : {64 * 1024, 256 * 1024}) {
            const std::string label = std::to_string(size / 1024) + "KB";
            benchmark::RegisterBenchmark(("Long/" + std::string(kind) + "/" + label).c_str(),
                                         OverLongText, kind, size, false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Model/" + std::string(kind) + "/" + label).c_str(),
                                         OverLongText, kind, size, true)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(size > 100000 ? 1 : 3)
                ->Repetitions(1);
        }
    }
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
    benchmark::RegisterBenchmark("Threads/Pl_Soundex", OverNames, Pl_Soundex)
        ->ThreadRange(1, 8)
        ->UseRealTime();
}

// ---------------------------------------------------------------------------------------------
// Summary.

class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    // With --benchmark_repetitions the figures are the median repetition, which a noisy
    // neighbour moves least.
    void ReportRuns(const std::vector<Run>& runs) override {
        std::map<std::string, std::vector<Result>> repetitions;
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            if (run.run_type == Run::RT_Iteration) {
                repetitions[run.benchmark_name()].push_back(ResultOf(run));
            }
        }
        for (auto& [name, all] : repetitions) {
            std::sort(all.begin(), all.end(), [](const Result& a, const Result& b) {
                return a.realSeconds < b.realSeconds;
            });
            results[name] = all[all.size() / 2];
        }
        ConsoleReporter::ReportRuns(runs);
    }

    struct Result {
        double realSeconds = 0;
        double itemsPerSecond = 0;
        double bytesPerSecond = 0;
    };
    std::map<std::string, Result> results;

  private:
    static Result ResultOf(const Run& run) {
        Result r;
        r.realSeconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        const auto items = run.counters.find("items_per_second");
        const auto bytes = run.counters.find("bytes_per_second");
        r.itemsPerSecond = items != run.counters.end() ? items->second.value : 0;
        r.bytesPerSecond = bytes != run.counters.end() ? bytes->second.value : 0;
        return r;
    }
};

// The result of the benchmark called name, or of one whose name goes on with options such as
// "/iterations:1".
const CollectingReporter::Result* Find(const CollectingReporter& reporter,
                                       const std::string& name) {
    const auto it = reporter.results.lower_bound(name);
    if (it == reporter.results.end() || it->first.compare(0, name.size(), name) != 0) {
        return nullptr;
    }
    const bool exact = it->first.size() == name.size() || it->first[name.size()] == '/';
    return exact ? &it->second : nullptr;
}

void Row(const char* what, const std::string& figure, const std::string& against, double ratio,
         const char* target) {
    std::printf("| %-34s | %-22s | %-26s | %6.2f | %-8s |\n", what, figure.c_str(), against.c_str(),
                ratio, target);
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void MeasureMemory() {
    const auto& names = Corpus();
    for (const auto& name : names) {
        Pl_Soundex(name.c_str());
    }
    const std::size_t before = gAllocations.load();
    for (int round = 0; round < 3; ++round) {
        for (const auto& name : names) {
            Pl_Soundex(name.c_str());
        }
    }
    const std::size_t perCall = gAllocations.load() - before;
    std::printf("allocations in %zu steady-state Pl_Soundex calls on the names corpus: %zu\n",
                names.size() * 3, perCall);

    for (const char* kind : {"words", "spaces", "distinct", "oneword"}) {
        const std::string text = LongText(kind, 16 * kMiB);
        Pl_Soundex("");  // let the previous call's buffers go
        const std::size_t base = gLiveBytes.load();
        gPeakBytes.store(base);
        const char* key = Pl_Soundex(text.c_str());
        const double peak = static_cast<double>(gPeakBytes.load() - base);
        std::printf(
            "16 MB %-8s text: peak heap during the call %.2f MB = %.2f x the text "
            "(target <= 3); key %zu bytes\n",
            kind, peak / kMiB, peak / static_cast<double>(text.size()), std::strlen(key));
    }
}

// Pl_Soundex against the peer in interleaved passes over the names, each pass of one right
// after a pass of the other, so that a neighbour's load falls on both alike: the median of the
// per-pair ratios, with the median times.
void PrintInterleaved(int pairs) {
    const auto& names = Corpus();
    const auto pass = [&names](TextFunction function) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& name : names) {
            benchmark::DoNotOptimize(function(name.c_str()));
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    pass(Pl_Soundex);
    pass(PeerSoundex);
    std::vector<double> ours, peer, ratios;
    for (int i = 0; i < pairs; ++i) {
        ours.push_back(pass(Pl_Soundex));
        peer.push_back(pass(PeerSoundex));
        ratios.push_back(ours.back() / peer.back());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double perName = 1e9 / static_cast<double>(names.size());
    std::printf("Interleaved, %d pairs of passes over %zu names: Pl_Soundex %.1f ns, peer %.1f ns"
                " a name; median ratio %.2f (target <= 0.9)\n",
                pairs, names.size(), median(ours) * perName, median(peer) * perName,
                median(ratios));
}

void PrintSummary(const CollectingReporter& reporter) {
    std::printf("\n| %-34s | %-22s | %-26s | %6s | %-8s |\n", "benchmark", "figure", "held against",
                "ratio", "target");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(24, '-').c_str(),
                std::string(28, '-').c_str(), std::string(8, '-').c_str(),
                std::string(10, '-').c_str());
    const auto* ours = Find(reporter, "Names/Pl_Soundex");
    const auto* peer = Find(reporter, "Names/Peer");
    const auto* floor = Find(reporter, "Names/Floor");
    if (ours != nullptr && peer != nullptr && floor != nullptr) {
        const double oursNs = 1e9 / ours->itemsPerSecond;
        const double peerNs = 1e9 / peer->itemsPerSecond;
        const double floorNs = 1e9 / floor->itemsPerSecond;
        Row("Pl_Soundex per name", Format("%.1f ns", oursNs), Format("peer %.1f ns", peerNs),
            oursNs / peerNs, "<= 1.0");
        Row("Pl_Soundex per name", Format("%.1f ns", oursNs), Format("floor %.1f ns", floorNs),
            oursNs / floorNs, "");
        Row("Pl_Soundex bytes/s", Format("%.0f MB/s", ours->bytesPerSecond / 1e6),
            Format("peer %.0f MB/s", peer->bytesPerSecond / 1e6),
            ours->bytesPerSecond / peer->bytesPerSecond, "");
    }
    for (const char* kind : {"words", "spaces", "distinct", "oneword"}) {
        const auto* small = Find(reporter, "Long/" + std::string(kind) + "/1MB");
        const auto* large = Find(reporter, "Long/" + std::string(kind) + "/16MB");
        if (small != nullptr && large != nullptr) {
            Row((std::string("16 MB ") + kind).c_str(),
                Format("%.0f MB/s", large->bytesPerSecond / 1e6),
                Format("1 MB %.2f ms", small->realSeconds * 1e3),
                large->realSeconds / small->realSeconds, "<= 18");
        }
        for (const char* size : {"64KB", "256KB"}) {
            const auto* fast = Find(reporter, "Long/" + std::string(kind) + "/" + size);
            const auto* model = Find(reporter, "Model/" + std::string(kind) + "/" + size);
            if (fast != nullptr && model != nullptr) {
                Row((std::string("literal model ") + size + " " + kind).c_str(),
                    Format("%.2f ms", model->realSeconds * 1e3),
                    Format("ours %.3f ms", fast->realSeconds * 1e3),
                    model->realSeconds / fast->realSeconds, "");
            }
        }
        const auto* m64 = Find(reporter, "Model/" + std::string(kind) + "/64KB");
        const auto* m256 = Find(reporter, "Model/" + std::string(kind) + "/256KB");
        if (m64 != nullptr && m256 != nullptr) {
            Row((std::string("literal model 256/64 KB ") + kind).c_str(),
                Format("%.2f ms", m256->realSeconds * 1e3),
                Format("64 KB %.2f ms", m64->realSeconds * 1e3),
                m256->realSeconds / m64->realSeconds, "(4 = linear)");
        }
    }
    for (const char* kind : {"valid", "invalid"}) {
        for (const auto& [ours, peer] : {std::pair{"ValidaCartao", "PeerLuhn"},
                                        std::pair{"VALIDACELESC", "PeerCelesc"}}) {
            const auto* o = Find(reporter, std::string("Call/") + ours + "/" + kind);
            const auto* p = Find(reporter, std::string("Call/") + peer + "/" + kind);
            if (o != nullptr && p != nullptr) {
                Row((std::string(ours) + " " + kind).c_str(),
                    Format("%.1f ns", o->realSeconds * 1e9),
                    Format("plain C loop %.1f ns", p->realSeconds * 1e9),
                    o->realSeconds / p->realSeconds, "<= 1.0");
            }
        }
    }
    const auto* floorCall = Find(reporter, "Call/Floor/date");
    for (const auto& [name, result] : reporter.results) {
        if (name.rfind("Call/", 0) == 0 && floorCall != nullptr && name != "Call/Floor/date" &&
            name.rfind("Call/Peer", 0) != 0) {
            Row(name.substr(5).c_str(), Format("%.1f ns", result.realSeconds * 1e9),
                Format("floor %.1f ns", floorCall->realSeconds * 1e9),
                result.realSeconds / floorCall->realSeconds, "");
        }
    }
    const auto* one = Find(reporter, "Threads/Pl_Soundex/real_time/threads:1");
    const auto* eight = Find(reporter, "Threads/Pl_Soundex/real_time/threads:8");
    if (one != nullptr && eight != nullptr) {
        for (int threads : {2, 4, 8}) {
            const auto* many =
                Find(reporter, "Threads/Pl_Soundex/real_time/threads:" + std::to_string(threads));
            if (many != nullptr) {
                Row((std::to_string(threads) + " threads, names/s").c_str(),
                    Format("%.2f M/s", many->itemsPerSecond / 1e6),
                    Format("1 thread %.2f M/s", one->itemsPerSecond / 1e6),
                    many->itemsPerSecond / one->itemsPerSecond, threads == 8 ? ">= 6" : "");
            }
        }
        std::printf("(this machine: %u hardware threads)\n", std::thread::hardware_concurrency());
    }
}

// Numbers of `digits` digits, a tenth of them with blanks around, for the validators' counts.
std::vector<std::string> Numbers(std::size_t count, std::size_t digits) {
    std::vector<std::string> numbers;
    std::uint32_t state = 2026;
    for (std::size_t i = 0; i < count; ++i) {
        std::string number;
        for (std::size_t d = 0; d < digits; ++d) {
            state = state * 1103515245U + 12345U;
            number += static_cast<char>('0' + (state >> 16) % 10);
        }
        numbers.push_back(i % 10 == 0 ? " " + number + " " : number);
    }
    return numbers;
}

int RunTruthInstructions(const std::string& mode, std::size_t count) {
    using TruthFunction = std::int32_t (*)(const char*);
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
    std::printf("%s %zu numbers %lld\n", mode.c_str(), numbers.size(),
                static_cast<long long>(sum));
    return 0;
}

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

}  // namespace

// Writes count generated names (Windows-1252), one per line, for timing batch tools.
int WriteNames(std::size_t count) {
    pelmudf::test_support::NameGenerator names(2026);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = names.Next();
        std::fwrite(name.data(), 1, name.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--interleaved") == 0) {
        PrintInterleaved(argc >= 3 ? std::atoi(argv[2]) : 15);
        return 0;
    }
    if (argc >= 2 && std::strncmp(argv[1], "--write-names=", 14) == 0) {
        return WriteNames(std::strtoul(argv[1] + 14, nullptr, 10));
    }
    if (argc >= 2 && std::strncmp(argv[1], "--instructions=", 15) == 0) {
        return RunInstructions(argv[1] + 15,
                               argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : Corpus().size());
    }
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    MeasureMemory();
    PrintSummary(reporter);
    PrintInterleaved(15);
    benchmark::Shutdown();
    return 0;
}
