// The readings of a short text's key against each other in one process: the library linked in,
// each reading picked in turn (UseKeyReading), every key of the names compared across them,
// then interleaved passes over the names as a C string and counted, in Windows-1252 and in
// UTF-8, distinct and 1,000 repeated; each reading's median time a name, and its ratio to the
// letter loop's. A processor without the window says so and times the letter loop alone.
// Usage: bench_readings [PAIRS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "phonetic/phonetic.h"
#include "support/names.h"

namespace {

using pelmudf::KeyInput;
using pelmudf::KeyReading;
using pelmudf::Text;

struct Form {
    const char* name;
    KeyInput input;
    bool cString;
};

std::size_t Key(const Form& form, const std::string& text, Text& buffer, Text& scratch) {
    return form.cString ? pelmudf::WriteTextKeyOfCString(text.c_str(), form.input, buffer, scratch)
                        : pelmudf::WriteTextKeyInto(text, form.input, buffer, scratch);
}

double Pass(const Form& form, const std::vector<std::string>& texts, Text& buffer, Text& scratch) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t sum = 0;
    for (const auto& text : texts) {
        sum += Key(form, text, buffer, scratch);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (sum == 0) {
        std::printf("(no key)\n");
    }
    return elapsed.count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 15;
    std::vector<KeyReading> readings = {KeyReading::kLetterLoop};
    if (pelmudf::ProcessorRunsKeyWindow()) {
        readings.push_back(KeyReading::kWindow);
        readings.push_back(KeyReading::kWindowThroughCopy);
    } else {
        std::printf("this processor has no key window: the letter loop alone\n");
    }
    const char* const names[] = {"letter loop", "window", "window through a copy"};
    const std::vector<std::string> windows1252 =
        pelmudf::test_support::NameGenerator(2026).Take(100000);
    std::vector<std::string> utf8;
    for (const auto& name : windows1252) {
        Text converted;
        pelmudf::Windows1252ToUtf8(name, converted);
        utf8.push_back(converted);
    }
    const Form forms[] = {{"Windows-1252 C string", KeyInput::kWindows1252, true},
                          {"Windows-1252 counted", KeyInput::kWindows1252, false},
                          {"UTF-8 counted", KeyInput::kUtf8, false}};
    Text buffer;
    Text scratch;
    for (const Form& form : forms) {
        const auto& texts = form.input == KeyInput::kUtf8 ? utf8 : windows1252;
        // Every key the same in every reading.
        for (const auto& text : texts) {
            pelmudf::UseKeyReading(KeyReading::kLetterLoop);
            const std::string expected = buffer.substr(0, Key(form, text, buffer, scratch));
            for (const KeyReading reading : readings) {
                pelmudf::UseKeyReading(reading);
                if (buffer.substr(0, Key(form, text, buffer, scratch)) != expected) {
                    std::fprintf(stderr, "%s: the keys differ for \"%s\"\n", form.name,
                                 text.c_str());
                    return 1;
                }
            }
        }
        std::vector<std::string> repeated;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            repeated.push_back(texts[i % 1000]);
        }
        for (const std::vector<std::string>* set :
             {&texts, static_cast<const std::vector<std::string>*>(&repeated)}) {
            std::vector<std::vector<double>> times(readings.size());
            for (int pair = 0; pair < pairs + 1; ++pair) {
                for (std::size_t r = 0; r < readings.size(); ++r) {
                    pelmudf::UseKeyReading(readings[r]);
                    const double seconds = Pass(form, *set, buffer, scratch);
                    if (pair > 0) {  // the first round warms up
                        times[r].push_back(seconds);
                    }
                }
            }
            const double loop = Median(times[0]);
            std::printf("%s, %s:", form.name, set == &texts ? "distinct names" : "1,000 repeated");
            for (std::size_t r = 0; r < readings.size(); ++r) {
                const double t = Median(times[r]);
                std::printf("  %s %.1f ns (%.2f)", names[static_cast<int>(readings[r])],
                            t * 1e9 / static_cast<double>(set->size()), t / loop);
            }
            std::printf("\n");
        }
    }
    return 0;
}
