// What the benchmark's parts share. Each part is one file of bench/:
//   allocations.cpp  the counter of every allocation of the process, the module's included;
//   yardsticks.cpp   the export-shaped functions the library is held against;
//   corpora.cpp      the generated inputs: names, long texts, numbers;
//   registration.cpp the Google Benchmark cases;
//   summary.cpp      the table that holds each figure against its yardstick, memory, the
//                    interleaved passes, and the run of the whole suite;
//   modes.cpp        the single-purpose runs: instruction counts and names for other tools;
//   against.cpp      Pl_Soundex against another build of the module, in the same process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmudf::bench {

using TextFunction = const char* (*)(const char*);
using TruthFunction = std::int32_t (*)(const char*);

constexpr std::size_t kMiB = 1024 * 1024;

// allocations.cpp: counted by the replaced global operator new, which the module's own calls
// resolve to.
std::size_t AllocationCount();
std::size_t LiveHeapBytes();
// Starts a new peak of the heap's live bytes from what is live now.
void RestartPeakHeap();
std::size_t PeakHeapBytes();

// yardsticks.cpp: a C string in, a pointer to per-thread storage out, like an export.
// American Soundex (census rules) of each space-separated word, the codes concatenated.
const char* PeerSoundex(const char* text);
// The validators' rules as a plain digit loop in C, what a user would write by hand.
std::int32_t PeerLuhn(const char* number);
std::int32_t PeerCelesc(const char* number);
// Only copies its argument into per-thread storage and hands it back.
const char* FloorCopy(const char* text);

// corpora.cpp
// 100,000 generated Brazilian names (Windows-1252), and their total bytes.
const std::vector<std::string>& Corpus();
std::size_t CorpusBytes();
// A text of `size` bytes of one kind: "words" (names, one a line), "spaces" (SILVA and two
// spaces, over and over), "distinct" (nearly every key a text can have), or one long word.
std::string LongText(const std::string& kind, std::size_t size);
// Numbers of `digits` digits, a tenth of them with blanks around, for the validators' counts.
std::vector<std::string> Numbers(std::size_t count, std::size_t digits);

// registration.cpp
void RegisterAll();

// summary.cpp
// The time of one pass of `function` over `names`, in seconds, and the median of some figures.
double TimePass(const std::vector<std::string>& names, TextFunction function);
double Median(std::vector<double> values);
// Pl_Soundex against the peer in `pairs` interleaved passes over the names.
void PrintInterleaved(int pairs);
// Every registered benchmark, then memory, the summary table and the interleaved passes.
int RunSuite(int argc, char** argv);

// modes.cpp
// One of the instruction-count modes (see bench.cpp) over count names or numbers.
int RunInstructions(const std::string& mode, std::size_t count);
// Writes count generated names (Windows-1252), one per line, for timing batch tools.
int WriteNames(std::size_t count);

// against.cpp
// Pl_Soundex against the export of the module at the path `module`, in `pairs` interleaved
// passes over the names, after checking that both give every name the same key: that of the
// module the bench links, or of the one at `instead` when it is not null.
int PrintAgainst(const char* module, const char* instead, int pairs);

}  // namespace pelmudf::bench
