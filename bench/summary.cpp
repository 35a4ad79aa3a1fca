// After the runs: the summary table that holds each figure against its yardstick, with the
// ratio taken within this one run; the memory a call takes; and the interleaved passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PelmUdf.h"
#include "bench.h"

namespace pelmudf::bench {
namespace {

// Whether a run failed: Google Benchmark 1.7 (Debian 12) says error_occurred, 1.8 and later
// (Debian 13) say skipped.
template <typename Run>
auto Failed(const Run& run, int) -> decltype(static_cast<bool>(run.error_occurred)) {
    return run.error_occurred;
}
// The caller passes 0, an int, so the overload above wins wherever error_occurred exists. Where it
// does not, that overload's return type cannot be formed and it drops out, leaving this one, which
// needs a conversion to long.
template <typename Run>
bool Failed(const Run& run, long) {
    return static_cast<int>(run.skipped) != 0;
}

// Prints to the console as its base class does and also keeps one Result per benchmark name, which
// PrintSummary reads once the runs are over.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    // With --benchmark_repetitions the figures are the median repetition, which a noisy
    // neighbour moves least.
    void ReportRuns(const std::vector<Run>& runs) override {
        std::map<std::string, std::vector<Result>> repetitions;
        for (const Run& run : runs) {
            // A failed run has no usable time and may have no iterations to divide by, so it gets
            // no entry and its summary rows are left out.
            if (Failed(run, 0)) {
                continue;
            }
            // With repetitions the library also reports aggregates such as mean and deviation;
            // they must not be sorted in among the measured runs.
            if (run.run_type == Run::RT_Iteration) {
                repetitions[run.benchmark_name()].push_back(ResultOf(run));
            }
        }
        for (auto& [name, all] : repetitions) {
            std::sort(all.begin(), all.end(), [](const Result& a, const Result& b) {
                return a.realSeconds < b.realSeconds;
            });
            // The whole Result of one repetition is taken, so its time and rates belong together.
            // An even number gives the upper middle: of four, the third fastest.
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
        // The accumulated time covers the run's iterations together; dividing gives seconds per
        // iteration, whatever unit the case prints in.
        r.realSeconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        // These counters exist only where the case called SetItemsProcessed or SetBytesProcessed;
        // a missing one is kept as 0.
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
    // The map is sorted, so the first key not below name is the exact one if present, else a
    // longer one that may start with it. The pointer returned points into the reporter's map and
    // lasts as long as the entry does.
    const auto it = reporter.results.lower_bound(name);
    if (it == reporter.results.end() || it->first.compare(0, name.size(), name) != 0) {
        return nullptr;
    }
    // The '/' keeps a name from matching a longer word: Names/Peer would not accept Names/PeerX,
    // while Model/words/64KB accepts the same name followed by /iterations:3. The index is read
    // only when the key is longer than name.
    const bool exact = it->first.size() == name.size() || it->first[name.size()] == '/';
    return exact ? &it->second : nullptr;
}

// The widths must agree with the heading and rule in PrintSummary. The target is only printed;
// nothing compares the ratio with it.
void Row(const char* what, const std::string& figure, const std::string& against, double ratio,
         const char* target) {
    std::printf("| %-34s | %-22s | %-26s | %6.2f | %-8s |\n", what, figure.c_str(), against.c_str(),
                ratio, target);
}

// Results of 64 characters or more are cut to 63 by snprintf. The format must take exactly one
// double.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The first pass is not counted: it lets buffers grow to what the corpus needs, so that the count
// below shows the steady state.
void MeasureMemory() {
    const auto& names = Corpus();
    for (const auto& name : names) {
        Pl_Soundex(name.c_str());
    }
    const std::size_t before = AllocationCount();
    for (int round = 0; round < 3; ++round) {
        for (const auto& name : names) {
            Pl_Soundex(name.c_str());
        }
    }
    // This is the total over the three passes, not divided by the number of calls.
    const std::size_t perCall = AllocationCount() - before;
    std::printf("allocations in %zu steady-state Pl_Soundex calls on the names corpus: %zu\n",
                names.size() * 3, perCall);

    for (const char* kind : {"words", "spaces", "distinct", "oneword"}) {
        const std::string text = LongText(kind, 16 * kMiB);
        Pl_Soundex("");  // let the previous call's buffers go
        // The text is already on the heap here, so subtracting base leaves it out of the peak. The
        // order matters: release the old buffers, read the base, restart the peak, then call.
        const std::size_t base = LiveHeapBytes();
        RestartPeakHeap();
        const char* key = Pl_Soundex(text.c_str());
        const double peak = static_cast<double>(PeakHeapBytes() - base);
        std::printf(
            "16 MB %-8s text: peak heap during the call %.2f MB = %.2f x the text "
            "(target <= 3); key %zu bytes\n",
            kind, peak / kMiB, peak / static_cast<double>(text.size()), std::strlen(key));
    }
}

}  // namespace

double TimePass(const std::vector<std::string>& names, TextFunction function) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& name : names) {
        benchmark::DoNotOptimize(function(name.c_str()));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so the caller's order survives the sort. It needs at least one value; with the 15
// pairs RunSuite asks for, it picks the eighth smallest.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Pl_Soundex against the peer in interleaved passes over the names, each pass of one right
// after a pass of the other, so that a neighbour's load falls on both alike: the median of the
// per-pair ratios, with the median times.
void PrintInterleaved(int pairs) {
    const auto& names = Corpus();
    // One untimed pass of each function first, so that neither starts the measured pairs cold.
    TimePass(names, Pl_Soundex);
    TimePass(names, PeerSoundex);
    std::vector<double> ours, peer, ratios;
    for (int i = 0; i < pairs; ++i) {
        ours.push_back(TimePass(names, Pl_Soundex));
        peer.push_back(TimePass(names, PeerSoundex));
        ratios.push_back(ours.back() / peer.back());
    }
    // Turns the seconds of a pass into nanoseconds a name: with 10,000 names the factor is 1e5,
    // and a pass of 1 ms comes to 100 ns.
    const double perName = 1e9 / static_cast<double>(names.size());
    std::printf(
        "Interleaved, %d pairs of passes over %zu names: Pl_Soundex %.1f ns, peer %.1f ns"
        " a name; median ratio %.2f (target <= 0.9)\n",
        pairs, names.size(), Median(ours) * perName, Median(peer) * perName, Median(ratios));
}

namespace {

// A row is printed only when both of its results were found, so a run narrowed by a benchmark
// filter gives a shorter table instead of a failure.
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
        // This ratio is of rates, so above 1 means Pl_Soundex is faster; in the two time rows
        // before it, below 1 does.
        Row("Pl_Soundex bytes/s", Format("%.0f MB/s", ours->bytesPerSecond / 1e6),
            Format("peer %.0f MB/s", peer->bytesPerSecond / 1e6),
            ours->bytesPerSecond / peer->bytesPerSecond, "");
    }
    for (const char* kind : {"words", "spaces", "distinct", "oneword"}) {
        const auto* small = Find(reporter, "Long/" + std::string(kind) + "/1MB");
        const auto* large = Find(reporter, "Long/" + std::string(kind) + "/16MB");
        if (small != nullptr && large != nullptr) {
            // The large text is 16 times the small one, so time linear in the length gives a ratio
            // of 16; the target of 18 leaves an eighth on top.
            Row((std::string("16 MB ") + kind).c_str(),
                Format("%.0f MB/s", large->bytesPerSecond / 1e6),
                Format("1 MB %.2f ms", small->realSeconds * 1e3),
                large->realSeconds / small->realSeconds, "<= 18");
        }
        for (const char* size : {"64KB", "256KB"}) {
            const auto* fast = Find(reporter, "Long/" + std::string(kind) + "/" + size);
            const auto* model = Find(reporter, "Model/" + std::string(kind) + "/" + size);
            if (fast != nullptr && model != nullptr) {
                // Model time over Pl_Soundex time: how many times longer the model takes on the
                // same text.
                Row((std::string("literal model ") + size + " " + kind).c_str(),
                    Format("%.2f ms", model->realSeconds * 1e3),
                    Format("ours %.3f ms", fast->realSeconds * 1e3),
                    model->realSeconds / fast->realSeconds, "");
            }
        }
        const auto* m64 = Find(reporter, "Model/" + std::string(kind) + "/64KB");
        const auto* m256 = Find(reporter, "Model/" + std::string(kind) + "/256KB");
        if (m64 != nullptr && m256 != nullptr) {
            // Four times the text: linear work gives 4, quadratic work would give 16.
            Row((std::string("literal model 256/64 KB ") + kind).c_str(),
                Format("%.2f ms", m256->realSeconds * 1e3),
                Format("64 KB %.2f ms", m64->realSeconds * 1e3),
                m256->realSeconds / m64->realSeconds, "(4 = linear)");
        }
    }
    for (const char* kind : {"valid", "invalid"}) {
        for (const auto& [ours, peer] :
             {std::pair{"ValidaCartao", "PeerLuhn"}, std::pair{"VALIDACELESC", "PeerCelesc"}}) {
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
        // The single calls go against the floor in name order. The floor itself and the peers are
        // passed over, since they are yardsticks.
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
                // The ratio is the speed-up over one thread. Eight threads would ideally reach 8,
                // and the target asks for 6, three quarters of that.
                Row((std::to_string(threads) + " threads, names/s").c_str(),
                    Format("%.2f M/s", many->itemsPerSecond / 1e6),
                    Format("1 thread %.2f M/s", one->itemsPerSecond / 1e6),
                    many->itemsPerSecond / one->itemsPerSecond, threads == 8 ? ">= 6" : "");
            }
        }
        std::printf("(this machine: %u hardware threads)\n", std::thread::hardware_concurrency());
    }
}

}  // namespace

// The cases must be registered before the run, and the run must fill the reporter before
// PrintSummary reads it. The memory figures and interleaved passes do their own calls, so a
// benchmark filter does not leave them out.
int RunSuite(int argc, char** argv) {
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

}  // namespace pelmudf::bench
