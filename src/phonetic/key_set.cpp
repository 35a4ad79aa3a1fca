// The key texts that outgrow a direct search: a bit per possible window of four characters.
#include "phonetic/key_set.h"

#include <algorithm>

namespace pelmudf::phonetic {
namespace {

constexpr std::size_t kWindowCount = 256 * kDigitValues * kDigitValues * kDigitValues;

constexpr unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

constexpr std::size_t WindowIndex(const char* window) {
    return Byte(window[0]) * kDigitValues * kDigitValues * kDigitValues +
           static_cast<std::size_t>(window[1] - '0') * kDigitValues * kDigitValues +
           static_cast<std::size_t>(window[2] - '0') * kDigitValues +
           static_cast<std::size_t>(window[3] - '0');
}

// The most bytes of key that a trimmed text of n characters can give: it is cut into words
// after one space is added, every keyed word takes at least four of those n + 1 characters, and
// no key is appended twice.
constexpr std::size_t MostKeyBytes(std::size_t n) {
    const std::size_t keys = (n + 1) / kKeyLength;
    return kKeyLength * (keys < kWindowCount ? keys : kWindowCount);
}

}  // namespace

class KeyWindows {
  public:
    bool Contains(const char* key) const {
        const std::size_t index = WindowIndex(key);
        return ((bits_[index / 64] >> (index % 64)) & 1U) != 0;
    }

    // Marks the windows that the key at `offset` of keys brought in.
    void AddKeyAt(const char* keys, std::size_t offset) {
        ForEachWindowOfKeyAt(keys, offset,
                             [this](std::size_t index) { bits_[index / 64] |= Bit(index); });
    }

    void RemoveAll(const char* keys, std::size_t size) {
        for (std::size_t offset = 0; offset < size; offset += kKeyLength) {
            ForEachWindowOfKeyAt(keys, offset,
                                 [this](std::size_t index) { bits_[index / 64] &= ~Bit(index); });
        }
    }

  private:
    static std::uint64_t Bit(std::size_t index) { return std::uint64_t{1} << (index % 64); }

    // The key at `offset` itself, and the windows ending inside it that start in the key
    // before it when they can equal a key at all.
    template <typename Visit>
    static void ForEachWindowOfKeyAt(const char* keys, std::size_t offset, Visit visit) {
        const char* key = keys + offset;
        visit(WindowIndex(key));
        if (offset >= kKeyLength && IsKeyDigit(key[0])) {
            for (std::size_t back = 1; back < kKeyLength; ++back) {
                visit(WindowIndex(key - back));
            }
        }
    }

    std::array<std::uint64_t, kWindowCount / 64> bits_{};
};

namespace {
thread_local KeyWindows tKeyWindows;
}  // namespace

void KeyBuilder::MoveToWindows() {
    key_.resize(std::max(MostKeyBytes(textLength_), size_ + kKeyLength));
    std::memcpy(key_.data(), short_.data(), size_);
    windows_ = &tKeyWindows;
    for (std::size_t offset = 0; offset < size_; offset += kKeyLength) {
        windows_->AddKeyAt(key_.data(), offset);
    }
}

void KeyBuilder::AppendIfNewToWindows(std::uint32_t key) {
    char bytes[kKeyLength];
    std::memcpy(bytes, &key, kKeyLength);
    if (windows_->Contains(bytes)) {
        return;
    }
    if (size_ + kKeyLength > key_.size()) {
        key_.resize(2 * size_ + kKeyLength);  // beyond MostKeyBytes: cannot happen
    }
    std::memcpy(key_.data() + size_, bytes, kKeyLength);
    windows_->AddKeyAt(key_.data(), size_);
    size_ += kKeyLength;
}

void KeyBuilder::ForgetWindows() noexcept {
    windows_->RemoveAll(key_.data(), size_);
}

}  // namespace pelmudf::phonetic
