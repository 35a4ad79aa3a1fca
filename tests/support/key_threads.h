// Several threads of a host at once, each with a connection of its own, keying generated names
// many times: every answer must be the key of its own text, as the literal model gives it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/literal_key.h"
#include "support/names.h"

namespace pelmudf::test_support {

// connect(t) opens thread t's connection and gives a function from a Windows-1252 name to the
// key the host answers for it.
template <typename Connect>
void ExpectOwnKeysOnThreads(int threads, std::size_t calls, std::uint32_t seed, Connect connect) {
    std::atomic<int> wrong{0};
    std::atomic<int> errors{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            try {
                auto key = connect(t);
                NameGenerator names(seed + static_cast<std::uint32_t>(t));
                for (std::size_t i = 0; i < calls; ++i) {
                    const std::string name = names.Next();
                    if (key(name) != std::optional<std::string>(model::LiteralTextKey(name))) {
                        ++wrong;
                    }
                }
            } catch (const std::exception& e) {
                ++errors;
                ADD_FAILURE() << "thread " << t << ": " << e.what();
            }
        });
    }
    for (auto& thread : running) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(errors.load(), 0);
}

}  // namespace pelmudf::test_support
