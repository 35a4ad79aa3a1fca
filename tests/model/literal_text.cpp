/*
 * Stateless byte-wise text helpers; lines are returned as views, so the text passed in must
 * outlive them.
 */
#include "model/literal_text.h"

#include <algorithm>

namespace pelmudf::model {

Text UpperAscii(std::string_view t) {
    Text upper(t);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::size_t FindText(std::string_view needle, std::string_view t) {
    if (needle.empty()) {
        // Without this, find would match an empty needle at offset 0 and the result would be 1.
        return 0;
    }
    const std::size_t at = t.find(needle);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::vector<std::string_view> SplitLines(std::string_view t) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < t.size()) {
        // With no break left, npos is capped to the size, so the last line runs to the end.
        const std::size_t end = std::min(t.find_first_of("\r\n", at), t.size());
        lines.push_back(t.substr(at, end - at));
        at = end;
        // CR is tested before LF, so "a\r\nb" loses both at once, while "a\n\rb" leaves the CR to
        // end an empty second line.
        if (at < t.size() && t[at] == '\r') {
            ++at;
        }
        if (at < t.size() && t[at] == '\n') {
            ++at;
        }
    }
    return lines;
}

std::optional<int> DigitValue(std::string_view oneCharacter) {
    if (oneCharacter.size() != 1 || oneCharacter[0] < '0' || oneCharacter[0] > '9') {
        return std::nullopt;
    }
    return oneCharacter[0] - '0';
}

Text DecimalText(unsigned n) {
    return std::to_string(n);
}

}  // namespace pelmudf::model
