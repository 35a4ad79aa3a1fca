// What PL_VERSION() answers, and the generation of the key rules held to the frozen keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "phonetic/generation.h"
#include "version/version.h"

namespace {

std::uint64_t Fnv1a64(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const unsigned char b : bytes) {
        hash = (hash ^ b) * 0x100000001b3;
    }
    return hash;
}

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Changing a frozen key without a new generation fails here: the file no longer has the
// digest of the generation the servers report.
TEST(KeyRulesGeneration, IsTheFrozenKeysOfItsDigest) {
    const std::string keys = ReadAll(PELMUDF_FROZEN_KEYS_PATH);
    ASSERT_GT(keys.size(), 100000U) << PELMUDF_FROZEN_KEYS_PATH;
    EXPECT_EQ(Fnv1a64(keys), pelmudf::kFrozenKeysDigests[pelmudf::kKeyRulesGeneration - 1])
        << std::hex << Fnv1a64(keys)
        << ": the frozen keys changed. Keys that change are a new generation of the key rules: "
           "add this digest to src/phonetic/generation.h, never replace one";
}

TEST(KeyRulesGeneration, EachGenerationHasKeysOfItsOwn) {
    const auto& digests = pelmudf::kFrozenKeysDigests;
    for (std::size_t i = 0; i < std::size(digests); ++i) {
        EXPECT_EQ(std::count(std::begin(digests), std::end(digests), digests[i]), 1) << i + 1;
    }
}

TEST(LibraryVersion, IsTheProjectsVersionAndTheGeneration) {
    EXPECT_EQ(pelmudf::LibraryVersion(), std::string(PELMUDF_VERSION) + " keys-" +
                                             std::to_string(pelmudf::kKeyRulesGeneration));
    std::string result = "an earlier result";
    pelmudf::WriteLibraryVersion(result);
    EXPECT_EQ(result, pelmudf::LibraryVersion());
}

}  // namespace
