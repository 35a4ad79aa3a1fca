#include "text/text.h"

#include <algorithm>

namespace pelmudf {

Text UpperAscii(std::string_view t) {
    Text upper(t);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::string_view SubText(std::string_view t, long start, long count) {
    if (start < 1) {
        start = 1;
    }
    const auto from = static_cast<std::size_t>(start - 1);
    if (count <= 0 || from >= t.size()) {
        return {};
    }
    return t.substr(from, static_cast<std::size_t>(count));
}

std::size_t FindText(std::string_view needle, std::string_view t) {
    if (needle.empty()) {
        return 0;
    }
    const std::size_t at = t.find(needle);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::vector<std::string_view> SplitLines(std::string_view t) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < t.size()) {
        const std::size_t end = std::min(t.find_first_of("\r\n", at), t.size());
        lines.push_back(t.substr(at, end - at));
        at = end;
        if (at < t.size() && t[at] == '\r') {
            ++at;
        }
        if (at < t.size() && t[at] == '\n') {
            ++at;
        }
    }
    return lines;
}

Text DecimalText(unsigned n) {
    return std::to_string(n);
}

}  // namespace pelmudf
