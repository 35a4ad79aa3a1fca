// The generation of the key rules: a number that stays the same on every build that gives the
// same keys, and so tells a DBA whether two servers agree on the keys their indexes hold.
#pragma once

#include <cstdint>
#include <iterator>

namespace pelmudf {

// A digest of tests/data/frozen-keys.tsv (FNV-1a, 64 bits, over the file's bytes) for each
// generation of the key rules, the first generation first. The frozen keys are the keys every
// build must give; a change to any of them is a new generation, so it adds a digest here and
// never edits one. A test holds the file to the last digest: keys changed without a new
// generation fail it.
inline constexpr std::uint64_t kFrozenKeysDigests[] = {
    0x7b19ffbd58bce698,  // 1: the keys of 1.0.0
};

inline constexpr int kKeyRulesGeneration = static_cast<int>(std::size(kFrozenKeysDigests));

}  // namespace pelmudf
