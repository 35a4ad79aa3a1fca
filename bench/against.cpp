// Pl_Soundex against the same export of another build of the module (an earlier commit's, made by
// scripts/bench-against), loaded into this process: passes of one right after passes of the
// other over the same names, so that the machine's load falls on both alike, and every key
// compared on the way, as a change of speed must change no key.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PelmUdf.h"
#include "bench.h"

namespace pelmudf::bench {
namespace {

// The pairs over `names`: the median time a name of each and the range of the pairs' ratios.
void Interleave(const char* what, const std::vector<std::string>& names, TextFunction ours,
                TextFunction other, int pairs) {
    const auto pass = [&names](TextFunction function) { return TimePass(names, function); };
    pass(ours);
    pass(other);
    std::vector<double> oursTimes, theirs, ratios;
    for (int i = 0; i < pairs; ++i) {
        // Each pair starts with the other one every second time, so neither always runs second.
        if (i % 2 == 0) {
            oursTimes.push_back(pass(ours));
            theirs.push_back(pass(other));
        } else {
            theirs.push_back(pass(other));
            oursTimes.push_back(pass(ours));
        }
        ratios.push_back(oursTimes.back() / theirs.back());
    }
    const double perName = 1e9 / static_cast<double>(names.size());
    std::printf(
        "%s, %d pairs of passes over %zu names: this module %.1f ns, the other %.1f ns a name;"
        " this / other: median %.3f, range %.3f-%.3f\n",
        what, pairs, names.size(), Median(oursTimes) * perName, Median(theirs) * perName,
        Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()));
}

}  // namespace

// Pl_Soundex of the module at `path`, loaded with its own symbols first, so that its calls to
// its own exports stay in it; null when it cannot be had.
TextFunction LoadSoundex(const char* path) {
    void* const handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return nullptr;
    }
    const auto soundex = reinterpret_cast<TextFunction>(dlsym(handle, "Pl_Soundex"));
    if (soundex == nullptr || soundex == Pl_Soundex) {
        std::fprintf(stderr, "%s has no Pl_Soundex of its own\n", path);
        return nullptr;
    }
    return soundex;
}

int PrintAgainst(const char* module, const char* instead, int pairs) {
    const TextFunction other = LoadSoundex(module);
    // A module that is linked and one that is loaded are not called alike (the thread's
    // buffers, for one, are found another way), so the fair comparison loads both.
    const TextFunction ours = instead != nullptr ? LoadSoundex(instead) : Pl_Soundex;
    if (other == nullptr || ours == nullptr) {
        return 2;
    }
    const auto& names = Corpus();
    for (const auto& name : names) {
        const std::string theirs = other(name.c_str());
        if (theirs != ours(name.c_str())) {
            std::fprintf(stderr, "the keys differ for \"%s\": %s here, %s there\n", name.c_str(),
                         ours(name.c_str()), theirs.c_str());
            return 1;
        }
    }
    std::printf("the same key from both modules for all %zu names\n", names.size());
    Interleave("Distinct names", names, ours, other, pairs);
    // The same 1,000 names over and over: the processor learns their branches, which shows
    // what the code costs when the guesses are right.
    std::vector<std::string> repeated;
    for (std::size_t i = 0; i < names.size(); ++i) {
        repeated.push_back(names[i % 1000]);
    }
    Interleave("1,000 names repeated", repeated, ours, other, pairs);
    return 0;
}

}  // namespace pelmudf::bench
