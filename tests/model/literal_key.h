// The phonetic key computed step by step, exactly as the rules are written: every trim, split,
// search and rebuild of the text is done literally, so it is slow (quadratic on long texts) and
// obviously right. The library's fast code must give the same bytes for every input.
#pragma once

#include <string_view>

#include "text/text.h"

namespace pelmudf::model {

Text LiteralWordKey(std::string_view word);
Text LiteralTextKey(std::string_view text);

}  // namespace pelmudf::model
