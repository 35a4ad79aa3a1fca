// The built module as a host sees it: loaded with dlopen, the names resolved with dlsym and
// called through plain C function pointers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include "functions/functions.h"
#include "model/literal_key.h"
#include "support/cases.h"
#include "support/frozen_keys.h"
#include "support/listed_folders.h"
#include "support/scratch_dir.h"

namespace {

using TextFunction = const char* (*)(const char*);
using TruthFunction = std::int32_t (*)(const char*);
using ConstantFunction = const char* (*)();

class Module {
  public:
    Module() : handle_(dlopen(PELMUDF_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    bool Loaded() const { return handle_ != nullptr; }
    void* Find(const char* name) const { return dlsym(handle_, name); }

    // Calls any export with the argument, answering its result as text ("1"/"0" for truths).
    std::string Call(const std::string& name, const char* argument) const {
        const auto* row =
            std::find_if(std::begin(pelmudf::kFunctions), std::end(pelmudf::kFunctions),
                         [&](const pelmudf::FunctionInfo& f) { return f.exportName == name; });
        if (row == std::end(pelmudf::kFunctions)) {
            return "<no such export " + name + ">";
        }
        if (row->result == pelmudf::ResultKind::kTruth) {
            const auto check = reinterpret_cast<TruthFunction>(Find(name.c_str()));
            return std::to_string(check(argument));
        }
        const char* result = nullptr;
        if (row->argumentSize == 0) {  // Pl_Version(void): the argument is not passed
            result = reinterpret_cast<ConstantFunction>(Find(name.c_str()))();
        } else {
            result = reinterpret_cast<TextFunction>(Find(name.c_str()))(argument);
        }
        return result == nullptr ? "<null pointer>" : result;
    }

  private:
    void* handle_;
};

const Module& TheModule() {
    static const Module module;
    return module;
}

std::vector<pelmudf::test_support::ExportCase> Cases() {
    return pelmudf::test_support::LoadCases(PELMUDF_CASES_PATH);
}

TEST(Host, ResolvesEveryExportExactlyAsSpelled) {
    ASSERT_TRUE(TheModule().Loaded()) << dlerror();
    for (const pelmudf::FunctionInfo& f : pelmudf::kFunctions) {
        EXPECT_NE(TheModule().Find(std::string(f.exportName).c_str()), nullptr) << f.exportName;
    }
    for (const char* wrong : {"pl_soundex", "PL_SOUNDEX", "ValidaCelesc", "validacartao"}) {
        EXPECT_EQ(TheModule().Find(wrong), nullptr) << wrong;
    }
}

TEST(Host, AnswersEveryCaseOfTheSharedTable) {
    ASSERT_TRUE(TheModule().Loaded()) << dlerror();
    const auto cases = Cases();
    ASSERT_GT(cases.size(), 50U);
    for (const auto& c : cases) {
        if (c.argument.find('\0') != std::string::npos) {
            continue;  // a C string ends there; see ReadsNothingPastTheNul
        }
        const char* argument = c.nullArgument ? nullptr : c.argument.c_str();
        EXPECT_EQ(TheModule().Call(c.function, argument), c.expected) << Describe(c);
    }
}

// A text laid out so that its NUL is the last readable byte: the next page is unmapped, so an
// export that read one byte past the NUL (a wide load, a missing end check) would crash here.
class TextBeforeAGap {
  public:
    explicit TextBeforeAGap(const std::string& text) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* map =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            throw std::runtime_error("mmap");
        }
        base_ = static_cast<char*>(map);
        mprotect(base_ + page_, page_, PROT_NONE);
        text_ = base_ + page_ - text.size() - 1;
        std::memcpy(text_, text.c_str(), text.size() + 1);
    }
    ~TextBeforeAGap() { munmap(base_, 2 * page_); }
    TextBeforeAGap(const TextBeforeAGap&) = delete;
    TextBeforeAGap& operator=(const TextBeforeAGap&) = delete;
    const char* Get() const { return text_; }

  private:
    std::size_t page_ = 0;
    char* base_ = nullptr;
    char* text_ = nullptr;
};

TEST(Host, ReadsNothingPastTheNul) {
    const pelmudf::test_support::ScratchDir scratch;
    const std::string missing = (scratch.Path() / "missing").string();
    for (const pelmudf::FunctionInfo& f : pelmudf::kFunctions) {
        const std::string name(f.exportName);
        for (const std::string text :
             {std::string(), std::string("J"), std::string("JOSE DA SILVA"),
              std::string("1234567812345670"), std::string("123456785"), std::string("2007-05-24"),
              std::string(3000, 'A'), missing}) {
            if (name == "Pl_DelFile" && text != missing) {
                continue;  // only a name that cannot exist
            }
            const TextBeforeAGap guarded(text);
            EXPECT_EQ(TheModule().Call(name, guarded.Get()), TheModule().Call(name, text.c_str()))
                << name << " '" << text.substr(0, 20) << "'";
        }
    }
}

// Keys users have stored: every one byte for byte.
TEST(Host, GivesEveryFrozenKey) {
    ASSERT_TRUE(TheModule().Loaded()) << dlerror();
    const auto soundex = reinterpret_cast<TextFunction>(TheModule().Find("Pl_Soundex"));
    for (const auto& k : pelmudf::test_support::LoadFrozenKeys(PELMUDF_FROZEN_KEYS_PATH)) {
        ASSERT_EQ(soundex(k.text.c_str()), k.key) << Describe(k);
    }
}

TEST(Host, LeavesTheCallersBufferAlone) {
    char name[] = "  Jos\xE9  da   Silva\r\n";
    const std::string before = name;
    EXPECT_STREQ(TheModule().Call("Pl_Soundex", name).c_str(), "J200S410");
    EXPECT_EQ(before, name);
}

TEST(Host, AResultStaysReadableUntilTheThreadCallsAgain) {
    const auto soundex = reinterpret_cast<TextFunction>(TheModule().Find("Pl_Soundex"));
    const auto validate = reinterpret_cast<TruthFunction>(TheModule().Find("ValidaCartao"));
    const char* key = soundex("ANA MARIA SILVA");
    // Truth results and other threads do not touch this thread's text.
    EXPECT_EQ(validate("1234567812345670"), 1);
    std::thread([soundex] { soundex("OTHER TEXT ON ANOTHER THREAD"); }).join();
    EXPECT_STREQ(key, "A500M600S410");
}

TEST(Host, LongResultsGrowTheBuffer) {
    const auto soundex = reinterpret_cast<TextFunction>(TheModule().Find("Pl_Soundex"));
    std::string text;
    std::string expected;
    for (char first = 'A'; first <= 'Z'; ++first) {
        if (first == 'H') {
            continue;
        }
        for (const char* tail : {"BDL", "CMR", "FTN", "GLR"}) {
            text += std::string(1, first) + tail + " ";
        }
    }
    const std::string key = soundex(text.c_str());
    EXPECT_EQ(key.size(), 25U * 4 * 4);
    EXPECT_EQ(key, pelmudf::model::LiteralTextKey(text));
    EXPECT_STREQ(soundex("JOAO"), "J000");
}

// A host may hand a result straight back in; the module reads arguments where they lie, and a
// result is rewritten by the call, so this must still see the text as it was, a large one too.
TEST(Host, TakesItsOwnResultBackAsAnArgument) {
    const auto soundex = reinterpret_cast<TextFunction>(TheModule().Find("Pl_Soundex"));
    const auto codeDate = reinterpret_cast<TextFunction>(TheModule().Find("Pl_CodeDate"));
    EXPECT_STREQ(soundex(soundex("JOSE DA SILVA")), "J200");   // J200S410 is one word
    EXPECT_STREQ(codeDate(codeDate("2007-05-24")), "002405");  // 24052007 cut again
    EXPECT_STREQ(codeDate(soundex("HAROLDO")), "A643");
    // More distinct keys than the 64 KB a thread keeps between calls: after a dropped H any
    // byte may lead a key, and three coded letters without equal neighbours follow.
    const std::string coded = "BCDLMR";
    std::string many;
    for (unsigned i = 0; i <= 0xFF - 0x21; ++i) {
        const unsigned b = 0x41 + i <= 0xFF ? 0x41 + i : 0x21 + (0x41 + i - 0x100);  // A first
        for (char x : coded) {
            for (char y : coded) {
                for (char z : coded) {
                    if (x != y && y != z) {
                        many += {'H', static_cast<char>(b), x, y, z, ' '};
                    }
                }
            }
        }
    }
    const char* key = soundex(many.c_str());
    const std::string copy = key;
    ASSERT_GT(copy.size(), 64U * 1024);
    const std::string again = soundex(key);
    EXPECT_EQ(again, soundex(copy.c_str()));
    EXPECT_FALSE(again.empty());
}

TEST(Host, DeletesARealFile) {
    const auto deleteFile = reinterpret_cast<TextFunction>(TheModule().Find("Pl_DelFile"));
    const pelmudf::test_support::ScratchDir scratch;
    const std::filesystem::path& dir = scratch.Path();
    const pelmudf::test_support::ListedFolders listed({dir});
    const std::filesystem::path file = dir / "old report.txt";
    std::ofstream(file) << "x";
    EXPECT_STREQ(deleteFile(("  " + file.string() + "  ").c_str()), "1");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_STREQ(deleteFile(file.string().c_str()), "0");
    EXPECT_STREQ(deleteFile(dir.string().c_str()), "0");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

// Every thread runs the whole table in its own order, checking each result before its next
// call while the others overwrite their own buffers.
TEST(Host, ThreadsNeverSeeEachOthersResults) {
    const auto cases = Cases();
    std::vector<const pelmudf::test_support::ExportCase*> textCases;
    for (const auto& c : cases) {
        if (c.function != "Pl_DelFile") {
            textCases.push_back(&c);
        }
    }
    constexpr int kThreads = 16;
    constexpr int kRounds = 400;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t i = 0; i < textCases.size(); ++i) {
                    const auto& c = *textCases[(i * 7 + static_cast<std::size_t>(t + round)) %
                                               textCases.size()];
                    const char* argument = c.nullArgument ? nullptr : c.argument.c_str();
                    if (TheModule().Call(c.function, argument) != c.expected) {
                        ++failures[static_cast<std::size_t>(t)];
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << "thread " << t;
    }
}

// A module loaded with dlopen in a thread of its own, and called there at once: that thread's
// first call is its first reach for the module's thread-local buffers, which with TLS
// descriptors (the module is built with them where GCC builds it for x86-64) goes through the
// loader's slow path, and glibc's (2.36) does not keep the vector registers there. The key's
// window reading, the module's own choice on a processor with AVX2 and BMI2, must have found its
// buffer before any vector work. A copy of the module under another name, so that it is loaded
// anew whatever the other tests loaded.
TEST(Host, KeysOnTheFirstCallOfAThreadThatLoadedTheModule) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    std::string relocations;
    if (FILE* readelf = popen("readelf -rW '" PELMUDF_MODULE_PATH "'", "r")) {
        char line[512];
        while (fgets(line, sizeof line, readelf) != nullptr) {
            relocations += line;
        }
        pclose(readelf);
    }
    EXPECT_NE(relocations.find("R_X86_64_TLSDESC"), std::string::npos)
        << "the module reaches its thread-local storage without TLS descriptors";
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi2")) {
        std::cout << "This processor has no AVX2 and BMI2: the module keys with its letter loop.\n";
    }
#endif
    const pelmudf::test_support::ScratchDir scratch;
    static const char* const kNames[] = {"JOSE DA SILVA", "Jos\xE9 da Silva H\xE9lio Mu\xF1oz",
                                         "HELENA HAMILTON PFEIFFER", "MARIA  ANA"};
    for (int round = 0; round < 4; ++round) {
        const std::filesystem::path copy =
            scratch.Path() / ("module" + std::to_string(round) + ".so");
        std::filesystem::copy_file(PELMUDF_MODULE_PATH, copy);
        std::vector<std::string> keys;
        std::string error;
        std::thread([&] {
            void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                error = dlerror();
                return;
            }
            const auto soundex = reinterpret_cast<TextFunction>(dlsym(handle, "Pl_Soundex"));
            for (std::size_t i = 0; i < std::size(kNames); ++i) {
                keys.emplace_back(
                    soundex(kNames[(i + static_cast<std::size_t>(round)) % std::size(kNames)]));
            }
            dlclose(handle);
        }).join();
        ASSERT_EQ(error, "");
        ASSERT_EQ(keys.size(), std::size(kNames));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const char* name = kNames[(i + static_cast<std::size_t>(round)) % std::size(kNames)];
            EXPECT_EQ(keys[i], pelmudf::model::LiteralTextKey(name)) << name;
        }
    }
}

}  // namespace
