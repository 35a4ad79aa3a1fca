// Inside phonetic/, not part of its interface: the key text being built and the set of keys
// already in it, which decides whether a word's key is appended. The word machine that makes
// each key is in phonetic.cpp.
//
// A key is skipped when its four characters already occur anywhere in the key text, also
// across the boundary of two keys. Every key is a first byte and three digits 0 to 6. A window
// that crosses a boundary starts with the earlier key's digits, so it can only equal a key that
// starts with a digit 0 to 6 itself: any other key can only equal a whole earlier key.
//
// A short key text (every name) is searched directly: whole keys only, or every offset for a
// key that starts with a digit. Past kDirectSearchLimit the search switches to a bit per
// possible window (256 * 7^3 of them, 11 KB per thread), which answers in constant time; the
// bits one call sets are cleared at its end from its key text, so a call pays for the keys it
// made, never for the table.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/text.h"

namespace pelmudf::phonetic {

constexpr std::size_t kKeyLength = 4;

// The number of values a key's digit can take, '0' to '6'.
constexpr std::size_t kDigitValues = 7;
constexpr std::size_t kDirectSearchLimit = 16 * kKeyLength;

constexpr bool IsKeyDigit(char c) {
    return c >= '0' && c < static_cast<char>('0' + kDigitValues);
}

inline std::uint32_t FourBytes(const char* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// A key held as the four bytes of a number, as FourBytes reads them from memory: the bits of
// its first character, and that character.
constexpr std::uint32_t FirstCharacterBits(unsigned char first) {
    return std::endian::native == std::endian::little ? first : std::uint32_t{first} << 24;
}
constexpr char FirstCharacterOf(std::uint32_t key) {
    return static_cast<char>(std::endian::native == std::endian::little ? key & 0xFF : key >> 24);
}

// One bit of 64 per whole key, by a multiplicative hash: a key whose bit is clear in the bits
// of the keys appended so far is certainly not among them.
constexpr std::uint64_t WholeKeyBit(std::uint32_t key) {
    return std::uint64_t{1} << ((key * 0x9E3779B1U) >> 26);
}

// Whether the key text keys[0, size) holds `key` anywhere. A key that starts with anything but
// a digit 0 to 6 can only equal a whole key, and only one whose bit is set (maySeeWhole false
// answers that at once); a key that starts with one is looked for at every offset.
inline bool ContainsKey(const char* keys, std::size_t size, std::uint32_t key, bool maySeeWhole) {
    std::size_t step = kKeyLength;
    if (IsKeyDigit(FirstCharacterOf(key))) {
        step = 1;
    } else if (!maySeeWhole) {
        return false;  // the usual answer for a name, found without a search
    }
    for (std::size_t at = 0; at + kKeyLength <= size; at += step) {
        if (FourBytes(keys + at) == key) {
            return true;
        }
    }
    return false;
}

class KeyWindows;  // the bit per window, one per thread, in key_set.cpp

// The key text being built: its first kDirectSearchLimit bytes (every name's key) on the
// stack, searched directly and copied to the caller's buffer at the end; past them it moves
// into that buffer, sized once from the text's length, and the window bits take over.
class KeyBuilder {
  public:
    KeyBuilder(Text& key, std::size_t textLength) : key_(key), textLength_(textLength) {}
    ~KeyBuilder() {
        if (windows_ != nullptr) {
            ForgetWindows();
        }
    }
    KeyBuilder(const KeyBuilder&) = delete;
    KeyBuilder& operator=(const KeyBuilder&) = delete;

    // Appends the key unless its four characters already occur in the key text.
    void AppendIfNew(std::uint32_t key) {
        if (windows_ != nullptr) {
            AppendIfNewToWindows(key);
            return;
        }
        const std::uint64_t wholeKeyBit = WholeKeyBit(key);
        if (ContainsKey(short_.data(), size_, key, (wholeKeys_ & wholeKeyBit) != 0)) {
            return;
        }
        std::memcpy(short_.data() + size_, &key, kKeyLength);
        wholeKeys_ |= wholeKeyBit;
        size_ += kKeyLength;
        if (size_ == kDirectSearchLimit) {
            MoveToWindows();
        }
    }

    // Leaves the key text in the caller's buffer.
    void Finish() {
        if (windows_ != nullptr) {
            key_.resize(size_);
        } else {
            key_.assign(short_.data(), size_);
        }
    }

  private:
    void MoveToWindows();
    void AppendIfNewToWindows(std::uint32_t key);
    void ForgetWindows() noexcept;

    Text& key_;
    std::size_t textLength_;
    std::array<char, kDirectSearchLimit> short_;  // the key text while it is short
    std::size_t size_ = 0;
    std::uint64_t wholeKeys_ = 0;
    KeyWindows* windows_ = nullptr;
};

}  // namespace pelmudf::phonetic
