/*
 * Slices a text by 1-based position without copying or throwing.
 */
#include "text/text.h"

namespace pelmudf {

std::string_view SubText(std::string_view t, long start, long count) {
    if (start < 1) {
        start = 1;
    }
    const auto from = static_cast<std::size_t>(start - 1);
    // Cast to unsigned, a negative count would take the whole rest.
    if (count <= 0 || from >= t.size()) {
        return {};
    }
    return t.substr(from, static_cast<std::size_t>(count));
}

}  // namespace pelmudf
