// The text operations the literal model is written in, beside TrimText and SubText of the
// library: plain, obviously right, and used by nothing the library ships.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace pelmudf::model {

// t with a-z made A-Z; every other byte, accented letters included, is unchanged.
Text UpperAscii(std::string_view t);

// The leftmost 1-based position of needle in t, or 0 when it does not occur or is empty.
std::size_t FindText(std::string_view needle, std::string_view t);

// The lines of t, as views into it. CR LF, a lone CR and a lone LF each end one line (LF CR
// ends two); a break at the very end adds no empty line, and an empty t gives no lines.
std::vector<std::string_view> SplitLines(std::string_view t);

// The value of a one-character text "0" to "9"; nothing for any other text (the conversion
// fails, and the caller decides what that means).
std::optional<int> DigitValue(std::string_view oneCharacter);

// The shortest decimal form of n, without sign or leading zeros.
Text DecimalText(unsigned n);

}  // namespace pelmudf::model
