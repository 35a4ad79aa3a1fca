// The phonetic key computed step by step, exactly as the rules are written: every trim, split,
// search and rebuild of the text is done literally, so it is slow (quadratic on long texts) and
// obviously right. The library's fast code must give the same bytes for every input.
#pragma once

#include <string_view>

#include "text/text.h"

namespace pelmudf::model {

// A copy of t, the same length, with À-Ä Ç È-Ë Ì-Ï Ñ Ò-Õ Ù-Ü folded to A C E I N O U and their
// lower-case forms to a c e i n o u. Every other byte stays: Å Æ Ö Ø Ý ß, å æ ö ø ý ÿ included.
Text FoldAccents(std::string_view t);

// The digit "1" to "6" of the letter group that holds the one character given (after ASCII
// upper-casing), or the empty text: vowels, H, Y, digits, blanks, punctuation, unfolded accented
// letters and anything that is not a single character give nothing. ç and Ç are in group 2,
// although a word's letters reach the groups folded, so never as themselves.
Text LetterGroupDigit(std::string_view character);

Text LiteralWordKey(std::string_view word);
Text LiteralTextKey(std::string_view text);

}  // namespace pelmudf::model
