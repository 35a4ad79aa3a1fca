// The frozen keys (tests/data/frozen-keys.tsv): texts and the keys the library gave them when
// the file was written, the keys users store in columns and indexes. Every host's test holds the
// library to them byte for byte; a key that changes here changes in every index built on it.
//
// One "text<TAB>key" line each, in Windows-1252 bytes, no escapes: a text has no NUL, TAB, LF
// or CR, none of the five bytes Windows-1252 leaves undefined, and at most 1024 bytes, so every
// host carries it as it is. tests/frozen/write_frozen_keys.cpp wrote the file once; see
// docs/maintaining.md before ever rewriting a key.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmudf::test_support {

struct FrozenKey {
    std::string text;
    std::string key;
    int line = 0;
};

inline std::vector<FrozenKey> LoadFrozenKeys(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<FrozenKey> keys;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos ||
            line.find('\r') != std::string::npos || line.find('\0') != std::string::npos) {
            throw std::runtime_error(path + ":" + std::to_string(number) +
                                     ": not one text<TAB>key line");
        }
        keys.push_back({line.substr(0, tab), line.substr(tab + 1), number});
    }
    if (keys.size() < 10000) {
        throw std::runtime_error(path + ": only " + std::to_string(keys.size()) + " keys");
    }
    return keys;
}

// "frozen-keys.tsv line 12 'JOSE DA SILVA'" with unprintable bytes as \xHH, for failures.
inline std::string Describe(const FrozenKey& k) {
    std::ostringstream out;
    out << "frozen-keys.tsv line " << k.line << " '";
    for (const unsigned char b : k.text.substr(0, 80)) {
        if (b < 0x20 || b >= 0x7F) {
            const char* hex = "0123456789ABCDEF";
            out << "\\x" << hex[b >> 4] << hex[b & 15];
        } else {
            out << static_cast<char>(b);
        }
    }
    out << (k.text.size() > 80 ? "'..." : "'");
    return out.str();
}

}  // namespace pelmudf::test_support
