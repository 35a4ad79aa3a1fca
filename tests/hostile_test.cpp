// Hostile arguments at the exports: huge, degenerate or strange texts and paths. Each gets the
// answer the rules give, never a crash or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PelmUdf.h"
#include "functions/functions.h"
#include "model/literal_key.h"
#include "support/listed_folders.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Every validator of the table (a text function's row gives no check).
struct Validator {
    const char* name;
    std::int32_t (*check)(const char*);
};
constexpr std::int32_t (*CheckOf(std::int32_t (*f)(const char*)))(const char*) {
    return f;
}
constexpr std::int32_t (*CheckOf(const char* (*)(const char*)))(const char*) {
    return nullptr;
}
constexpr std::int32_t (*CheckOf(const char* (*)()))(const char*) {
    return nullptr;
}
#define PELMUDF_VALIDATOR(sql, name, ...) {#name, CheckOf(name)},
constexpr Validator kRows[] = {PELMUDF_FUNCTIONS(PELMUDF_VALIDATOR)};
#undef PELMUDF_VALIDATOR
const std::vector<Validator> kValidators = [] {
    std::vector<Validator> validators;
    for (const Validator& v : kRows) {
        if (v.check != nullptr) {
            validators.push_back(v);
        }
    }
    return validators;
}();

TEST(Hostile, AQuarterGigabyteArgument) {
    constexpr std::size_t kSize = 256u * 1024 * 1024;
    std::string text;
    text.reserve(kSize);
    while (text.size() + 7 <= kSize) {
        text += "SILVA  ";  // names and runs of spaces
    }
    EXPECT_STREQ(Pl_Soundex(text.c_str()), "S410");
    for (const Validator& v : kValidators) {
        EXPECT_EQ(v.check(text.c_str()), 0) << v.name;
    }
    text.replace(0, 10, "2007-05-24");
    EXPECT_STREQ(Pl_CodeDate(text.c_str()), "24052007");
    EXPECT_STREQ(Pl_CodeDate2(text.c_str()), "240507");
    text.assign(kSize, ' ');
    EXPECT_STREQ(Pl_Soundex(text.c_str()), "");
    EXPECT_STREQ(Pl_DelFile(text.c_str()), "0");
    // The thread goes on with small calls as before.
    EXPECT_STREQ(Pl_Soundex("JOSE DA SILVA"), "J200S410");
}

TEST(Hostile, DegenerateTexts) {
    std::string controls;
    for (int b = 1; b < 0x20; ++b) {
        controls += static_cast<char>(b);
    }
    std::string upper;
    for (int b = 0x80; b <= 0xFF; ++b) {
        upper += static_cast<char>(b);
    }
    std::string upperWords;
    for (int b = 0x80; b <= 0xFF; ++b) {
        upperWords += std::string(1, static_cast<char>(b)) + "BDL ";
    }
    const struct {
        std::string text;
        const char* key;
    } cases[] = {
        {controls + controls + controls, ""},
        {std::string(100000, '\''), ""},
        {std::string(100000, 'H'), "H000"},
        {std::string(100000, 'h') + " " + std::string(3, 'H'), "H000"},
        {upper, ""},
        {std::string(100000, '\xFF'), ""},
        {std::string(50000, '\r') + std::string(50000, '\n'), ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(Pl_Soundex(c.text.c_str()), c.key) << c.text.substr(0, 16);
        for (const Validator& v : kValidators) {
            EXPECT_EQ(v.check(c.text.c_str()), 0) << v.name;
        }
    }
    // Folded accented letters start keys, the others do not; the model says which.
    EXPECT_EQ(std::string(Pl_Soundex(upperWords.c_str())),
              pelmudf::model::LiteralTextKey(upperWords));
    EXPECT_STRNE(Pl_Soundex(upperWords.c_str()), "");
}

// A NUL inside a value: through a C pointer the exports cannot see past it, so the cut is
// tested where a host carries the whole value (cases.tsv in Firebird, SQLite and MariaDB), and
// that nothing past the NUL is read, by host_test's ReadsNothingPastTheNul.

class HostilePaths : public ::testing::Test {
  protected:
    const pelmudf::test_support::ScratchDir scratch_;
    const fs::path& dir_ = scratch_.Path();
    const pelmudf::test_support::ListedFolders listed_{{dir_}};
};

TEST_F(HostilePaths, AHundredThousandCharacterPath) {
    std::string path = dir_.string() + "/";
    while (path.size() < 100000) {
        path += "abcdefghi/";
    }
    EXPECT_STREQ(Pl_DelFile(path.c_str()), "0");
    EXPECT_STREQ(Pl_DelFile(std::string(100000, 'x').c_str()), "0");
}

TEST_F(HostilePaths, ALinkGoesAndItsTargetStays) {
    const fs::path target = dir_ / "target";
    std::ofstream(target) << "x";
    fs::create_symlink(target, dir_ / "link");
    EXPECT_STREQ(Pl_DelFile((dir_ / "link").c_str()), "1");
    EXPECT_FALSE(fs::is_symlink(dir_ / "link"));
    EXPECT_TRUE(fs::exists(target));
    // A link to a directory is a file of its own: it goes, the directory stays.
    fs::create_directory(dir_ / "sub");
    fs::create_directory_symlink(dir_ / "sub", dir_ / "dirlink");
    EXPECT_STREQ(Pl_DelFile((dir_ / "dirlink").c_str()), "1");
    EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
}

}  // namespace
