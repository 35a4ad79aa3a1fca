// The library's text key as a value, for tests that compare it: hosts call WriteTextKey with
// a buffer of their own.
#pragma once

#include <string_view>

#include "phonetic/phonetic.h"

namespace pelmudf::test_support {

inline Text TextKey(std::string_view text) {
    Text key;
    WriteTextKey(text, key);
    return key;
}

}  // namespace pelmudf::test_support
