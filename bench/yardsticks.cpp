// The yardsticks, shaped like exports: a C string in, a pointer to per-thread storage out.
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"

namespace pelmudf::bench {
namespace {

thread_local std::vector<char> tPeerBuffer(64);

}  // namespace

// American Soundex (census rules) of each space-separated word, the codes concatenated: the
// first letter kept, B F P V 1, C G J K Q S X Z 2, D T 3, L 4, M N 5, R 6, vowels and Y
// separating equal codes while H and W do not, cut or padded with zeros to four.
const char* PeerSoundex(const char* text) {
    static constexpr char kCodes[26] = {0,   '1', '2', '3', 0,   '1', '2', 0,   0,
                                        '2', '2', '4', '5', '5', 0,   '1', '2', '6',
                                        '2', '3', 0,   '1', 0,   '2', 0,   '2'};
    const std::size_t length = std::strlen(text);
    if (tPeerBuffer.size() < length + 5) {
        tPeerBuffer.resize(length + 5);
    }
    char* out = tPeerBuffer.data();
    const char* p = text;
    while (*p != '\0') {
        while (*p == ' ') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        char code[4] = {0, '0', '0', '0'};
        int kept = 0;
        char last = 0;
        for (; *p != '\0' && *p != ' '; ++p) {
            char c = *p;
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            if (c < 'A' || c > 'Z') {
                continue;
            }
            const char digit = kCodes[c - 'A'];
            if (kept == 0) {
                code[kept++] = c;
                last = digit;
                continue;
            }
            if (digit != 0 && digit != last && kept < 4) {
                code[kept++] = digit;
            }
            if (c != 'H' && c != 'W') {
                last = digit;
            }
        }
        if (kept > 0) {
            std::memcpy(out, code, 4);
            out += 4;
        }
    }
    *out = '\0';
    return tPeerBuffer.data();
}

namespace {

// The validators' peers: the same rules as a plain digit loop in C, what a user would write
// by hand. Blanks (0x00 to 0x20) around the number are skipped: number is moved past the
// leading ones, and the length without the trailing ones is returned.
inline std::size_t SkipBlanks(const char*& number) {
    while (*number != '\0' && static_cast<unsigned char>(*number) <= ' ') {
        ++number;
    }
    std::size_t length = std::strlen(number);
    while (length > 0 && static_cast<unsigned char>(number[length - 1]) <= ' ') {
        --length;
    }
    return length;
}

}  // namespace

[[gnu::noinline]] std::int32_t PeerLuhn(const char* number) {
    const std::size_t length = SkipBlanks(number);
    if (length != 16) {
        return 0;
    }
    unsigned sum = 0;
    for (int i = 0; i < 15; ++i) {
        if (number[i] < '0' || number[i] > '9') {
            return 0;
        }
        const unsigned product = static_cast<unsigned>(number[i] - '0') * (i % 2 == 0 ? 2 : 1);
        sum += product / 10 + product % 10;
    }
    return number[15] == static_cast<char>('0' + (10 - sum % 10) % 10) ? 1 : 0;
}

[[gnu::noinline]] std::int32_t PeerCelesc(const char* number) {
    static constexpr unsigned kWeights[] = {3, 2, 7, 6, 5, 4, 3, 2};
    const std::size_t length = SkipBlanks(number);
    if (length != 9) {
        return 0;
    }
    unsigned sum = 0;
    for (int i = 0; i < 8; ++i) {
        if (number[i] < '0' || number[i] > '9') {
            return 0;
        }
        sum += static_cast<unsigned>(number[i] - '0') * kWeights[i];
    }
    const unsigned remainder = sum % 11;
    return number[8] == static_cast<char>('0' + (remainder <= 1 ? 0 : 11 - remainder)) ? 1 : 0;
}

namespace {
thread_local std::string tFloorBuffer;
}  // namespace

const char* FloorCopy(const char* text) {
    tFloorBuffer.assign(text);
    return tFloorBuffer.c_str();
}

}  // namespace pelmudf::bench
