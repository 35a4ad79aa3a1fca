// Running out of memory inside any export: a replaced global allocator fails the Nth
// allocation, for every N that one call reaches. The export must answer its failure value
// and return normally, and the next call, with memory again, must be right.
//
// The module's own operator new calls resolve to the failing one (support/failing_allocator.h),
// as the test program links the module. Arguments are longer than the buffers a thread keeps
// between calls, so every call allocates afresh and each allocation point is reached every time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "PelmUdf.h"
#include "functions/functions.h"
#include "support/cases.h"
#include "support/failing_allocator.h"
#include "support/listed_folders.h"
#include "support/scratch_dir.h"

namespace {

using pelmudf::test_support::gAllocations;
using pelmudf::test_support::gArmed;
using pelmudf::test_support::gFailAt;

// A text longer than any buffer a thread keeps.
const std::string kPadding(200 * 1024, ' ');

// Every key a text can start with a letter for, and then some: the key text outgrows the
// local buffer and moves to the heap.
std::string ManyKeysText() {
    std::string text;
    for (char first = 'A'; first <= 'Z'; ++first) {
        for (const char* tail : {"BDL", "CMR", "FTN", "GLR", "PSD"}) {
            text += std::string(1, first) + tail + " ";
        }
    }
    return text + kPadding + text;
}

// One export called with one argument; its result as text, copied once counting is off.
using Call = std::function<std::string()>;

// A validator's export as itself, a text function's as no validator (the rows of the table
// expand into both).
using Truth = std::int32_t (*)(const char*);
constexpr Truth TruthExport(Truth f) {
    return f;
}
constexpr Truth TruthExport(const char* (*)(const char*)) {
    return nullptr;
}
constexpr Truth TruthExport(const char* (*)()) {
    return nullptr;
}

template <typename Result>
Call Export(Result (*function)(const char*), const std::string& argument) {
    return [function, &argument] {
        const Result result = function(argument.c_str());
        gArmed = false;
        if constexpr (std::is_same_v<Result, const char*>) {
            return std::string(result);
        } else {
            return std::to_string(result);
        }
    };
}

// Calls with allocation number failAt of the call failing (-1: none).
std::string CallFailing(const Call& call, long failAt, long* allocations = nullptr) {
    gAllocations = 0;
    gFailAt = failAt;
    gArmed = true;
    std::string answer = call();  // disarmed as soon as the export returns
    gArmed = false;
    if (allocations != nullptr) {
        *allocations = gAllocations.load();
    }
    return answer;
}

// How many allocations the call makes; then fails each one in turn and checks the answer, and
// that the call after it is right again.
void WalkEveryAllocation(
    const Call& call, const std::string& right, const std::string& failed,
    const std::function<void()>& before = [] {}) {
    before();
    long allocations = 0;
    ASSERT_EQ(CallFailing(call, -1, &allocations), right);
    ASSERT_GT(allocations, 0) << "the call reaches no allocation";
    ::testing::Test::RecordProperty("allocations", static_cast<int>(allocations));
    for (long n = 0; n < allocations; ++n) {
        before();
        EXPECT_EQ(CallFailing(call, n), failed)
            << "allocation " << n + 1 << " of " << allocations << " failed";
        before();
        EXPECT_EQ(CallFailing(call, -1), right) << "after allocation " << n + 1 << " failed";
    }
}

TEST(OutOfMemory, SoundexAnswersTheEmptyText) {
    const std::string text = ManyKeysText();
    const std::string right = Pl_Soundex(text.c_str());
    ASSERT_GT(right.size(), 64U);
    WalkEveryAllocation(Export(Pl_Soundex, text), right, "");
}

// The validators and date codes read their argument where it lies and give results that fit
// the thread's buffer as it is: they allocate nothing at all, so no allocation can fail them.
// Every validator of the table is called with each number the shared cases call valid.
TEST(OutOfMemory, ValidatorsAndDateCodesAllocateNothing) {
    const std::string date = "2007-05-24" + kPadding;
    std::vector<std::string> numbers;
    std::vector<std::pair<Call, std::string>> calls = {
        {Export(Pl_CodeDate, date), "24052007"},
        {Export(Pl_CodeDate2, date), "240507"},
    };
    const auto cases = pelmudf::test_support::LoadCases(PELMUDF_CASES_PATH);
    numbers.reserve(cases.size());  // the calls hold references to the numbers
#define PELMUDF_TRUTH_CALLS(sql, name, lower, ordinal, result, ...)                 \
    if constexpr (pelmudf::ResultKind::result == pelmudf::ResultKind::kTruth) {     \
        for (const auto& c : cases) {                                               \
            if (c.function == #name && c.expected == "1") {                         \
                numbers.push_back(kPadding + c.argument + kPadding);                \
                calls.emplace_back(Export(TruthExport(name), numbers.back()), "1"); \
            }                                                                       \
        }                                                                           \
    }
    PELMUDF_FUNCTIONS(PELMUDF_TRUTH_CALLS)
#undef PELMUDF_TRUTH_CALLS
    EXPECT_GT(calls.size(), 2U);
    for (const auto& [call, right] : calls) {
        long allocations = -1;
        EXPECT_EQ(CallFailing(call, 0, &allocations), right);
        EXPECT_EQ(allocations, 0) << right;
    }
}

TEST(OutOfMemory, DelFileAnswersZeroAndKeepsTheFile) {
    const pelmudf::test_support::ScratchDir scratch;
    const pelmudf::test_support::ListedFolders listed({scratch.Path()});
    const std::string file = (scratch / "a file name longer than a short string").string();
    const std::string path = kPadding + file + kPadding;
    const auto restock = [&] { std::ofstream(file) << "x"; };
    WalkEveryAllocation(Export(Pl_DelFile, path), "1", "0", restock);
    restock();
    EXPECT_EQ(CallFailing(Export(Pl_DelFile, path), 0), "0");
    EXPECT_TRUE(std::filesystem::exists(file)) << "a failed call deleted the file";
}

}  // namespace
