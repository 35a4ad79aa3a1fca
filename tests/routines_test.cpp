// Check digits, date codes and file removal, called directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "checks/checks.h"
#include "dates/dates.h"
#include "files/files.h"
#include "support/listed_folders.h"
#include "support/scratch_dir.h"

namespace pelmudf {
namespace {

namespace fs = std::filesystem;

// The weighted positions are converted as digits; a non-digit there means not valid, wherever
// it stands, and the check character is only ever compared.
TEST(CheckCardNumber, EveryNonDigitPositionIsRejected) {
    const std::string valid = "1234567812345670";
    ASSERT_TRUE(CheckCardNumber(valid));
    for (std::size_t i = 0; i < valid.size(); ++i) {
        for (char bad : {' ', '+', '-', '$', 'x', '\xB9'}) {
            std::string number = valid;
            number[i] = bad;
            EXPECT_FALSE(CheckCardNumber(number)) << number;
        }
    }
}

TEST(CheckCardNumber, OnlyTheRightCheckDigitPasses) {
    const std::string stem = "411111111111111";
    int passing = 0;
    for (char check = '0'; check <= '9'; ++check) {
        passing += CheckCardNumber(stem + check) ? 1 : 0;
    }
    EXPECT_EQ(passing, 1);
    EXPECT_TRUE(CheckCardNumber(stem + "1"));
}

TEST(CheckCelescNumber, EveryNonDigitPositionIsRejected) {
    const std::string valid = "123456785";
    ASSERT_TRUE(CheckCelescNumber(valid));
    for (std::size_t i = 0; i < valid.size(); ++i) {
        std::string number = valid;
        number[i] = 'X';
        EXPECT_FALSE(CheckCelescNumber(number)) << number;
    }
}

TEST(CheckCelescNumber, RemaindersZeroAndOneBothGiveZero) {
    EXPECT_TRUE(CheckCelescNumber("000000000"));  // remainder 0
    EXPECT_TRUE(CheckCelescNumber("000000060"));  // 12 % 11 = 1
    EXPECT_TRUE(CheckCelescNumber("000000051"));  // 10 % 11 = 10, so 1
    EXPECT_FALSE(CheckCelescNumber("000000061"));
}

// Each validator with a number it takes. The shapes around it must all fail: one character
// more that repeats the check digit (a check that weighs the leading positions and compares
// the last character would take it), one character less, and blanks inside.
struct ValidNumber {
    const char* check;
    bool (*routine)(std::string_view);
    std::string valid;
};
const ValidNumber kValidNumbers[] = {
    {"card", CheckCardNumber, "1234567812345670"},
    {"celesc", CheckCelescNumber, "123456785"},
    {"cpf", CheckCpfNumber, "11144477735"},
    {"cnpj", CheckCnpjNumber, "12ABC34501DE35"},
};

TEST(Validators, OnlyTheExactLengthPasses) {
    for (const ValidNumber& n : kValidNumbers) {
        SCOPED_TRACE(n.check);
        ASSERT_TRUE(n.routine(n.valid));
        EXPECT_TRUE(n.routine(" \t" + n.valid + "\r\n "));  // trimmed first
        EXPECT_FALSE(n.routine(n.valid + n.valid.back()));
        EXPECT_FALSE(n.routine(n.valid.front() + n.valid));
        EXPECT_FALSE(n.routine(n.valid.substr(1)));
        EXPECT_FALSE(n.routine(n.valid.substr(0, n.valid.size() - 1)));
        EXPECT_FALSE(n.routine(n.valid.substr(0, 3) + " " + n.valid.substr(3)));
        EXPECT_FALSE(n.routine(""));
    }
}

// Each check digit of a CPF and of a CNPJ is compared: for every other digit in either place the
// number is not valid.
TEST(RegistryNumbers, OnlyTheRightCheckDigitsPass) {
    for (const std::string& valid : {std::string("52998224725"), std::string("11222333000181"),
                                     std::string("12ABC34501DE35")}) {
        const auto check = valid.size() == 11 ? CheckCpfNumber : CheckCnpjNumber;
        ASSERT_TRUE(check(valid)) << valid;
        for (std::size_t at = valid.size() - 2; at < valid.size(); ++at) {
            for (char digit = '0'; digit <= '9'; ++digit) {
                std::string number = valid;
                number[at] = digit;
                EXPECT_EQ(check(number), digit == valid[at]) << number;
            }
        }
    }
}

// The masks: exactly the register's punctuation at exactly its places, or none at all.
TEST(RegistryNumbers, MasksAreExact) {
    struct Case {
        const char* number;
        bool valid;
    };
    const Case cpfs[] = {
        {"111.444.777-35", true},   {"11144477735", true},     {"111.444.777.35", false},
        {"111,444,777-35", false},  {"111.444777-35", false},  {"1114.44.777-35", false},
        {"111.444.777-3-5", false}, {"111.444.777 35", false}, {"111.444.777/35", false},
    };
    for (const Case& c : cpfs) {
        EXPECT_EQ(CheckCpfNumber(c.number), c.valid) << c.number;
    }
    const Case cnpjs[] = {
        {"12.ABC.345/01DE-35", true},  {"12ABC34501DE35", true},
        {"12.ABC.345-01DE/35", false}, {"12.ABC.345/01DE-3-5", false},
        {"12ABC.345/01DE-35", false},  {"12.ABC.345/01DE 35", false},
        {"1.2ABC.345/01DE-35", false}, {"12.ABC.345//1DE-35", false},
    };
    for (const Case& c : cnpjs) {
        EXPECT_EQ(CheckCnpjNumber(c.number), c.valid) << c.number;
    }
}

// A CNPJ's letters count as their code minus 48, in upper case only; the check digits are
// digits. An all-digit number keeps the rule CNPJs always had.
TEST(RegistryNumbers, CnpjLettersCountAsTheirCodeMinus48) {
    EXPECT_TRUE(CheckCnpjNumber("12.ABC.345/01DE-35"));  // the Receita Federal's example
    EXPECT_TRUE(CheckCnpjNumber("11.222.333/0001-81"));
    EXPECT_FALSE(CheckCnpjNumber("12.abc.345/01de-35"));  // would be valid in upper case
    EXPECT_FALSE(CheckCnpjNumber("12.ABC.345/01De-35"));
    EXPECT_FALSE(CheckCnpjNumber("12.ABC.345/01DE-3Z"));  // a letter in a check place
    // Read as hexadecimal (A = 10) the example would need other check digits.
    EXPECT_FALSE(CheckCnpjNumber("12.ABC.345/01DE-00"));
    // Z, the last letter, counts 42: 42 x 3 = 126, 126 mod 11 = 5, so 6; then 42 x 4 + 6 x 2
    // = 180, 180 mod 11 = 4, so 7.
    EXPECT_TRUE(CheckCnpjNumber("0000000000Z067"));
    EXPECT_FALSE(CheckCnpjNumber("0000000000[067"));  // the code after Z is no letter
}

// Eleven equal CPF digits d have the check digits d, as fourteen zeros have for a CNPJ: the
// arithmetic takes them, and they are still not valid.
TEST(RegistryNumbers, EqualDigitsAreNotValid) {
    for (char d = '0'; d <= '9'; ++d) {
        EXPECT_FALSE(CheckCpfNumber(std::string(11, d))) << d;
        EXPECT_FALSE(CheckCnpjNumber(std::string(14, d))) << d;
    }
    EXPECT_FALSE(CheckCnpjNumber("00.000.000/0000-00"));
    EXPECT_FALSE(CheckCpfNumber("000.000.000-00"));
}

TEST(MakeDateCode, YearStartAndLengthChooseTheVariant) {
    EXPECT_EQ(MakeDateCode("2007-05-24", 1, 4), "24052007");
    EXPECT_EQ(MakeDateCode("2007-05-24", 3, 2), "240507");
    EXPECT_EQ(MakeDateCode("20", 1, 4), "20");
    EXPECT_EQ(MakeDateCode("", 1, 4), "");
}

class DeleteNamedFileTest : public ::testing::Test {
  protected:
    fs::path MakeFile(const std::string& name) const { return MakeFileIn(dir_, name); }
    static fs::path MakeFileIn(const fs::path& folder, const std::string& name) {
        const fs::path path = folder / name;
        std::ofstream(path) << "data";
        return path;
    }

    const test_support::ScratchDir scratch_;
    const fs::path& dir_ = scratch_.Path();
    const test_support::ListedFolders listed_{{dir_}};
};

TEST_F(DeleteNamedFileTest, RemovesTheTrimmedNameOnce) {
    const fs::path file = MakeFile("report.txt");
    EXPECT_TRUE(DeleteNamedFile("  \t" + file.string() + " \r\n"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(DeleteNamedFile(file.string()));
}

TEST_F(DeleteNamedFileTest, NeverRemovesADirectory) {
    const fs::path sub = dir_ / "sub";
    fs::create_directory(sub);
    EXPECT_FALSE(DeleteNamedFile(sub.string()));
    EXPECT_FALSE(DeleteNamedFile(sub.string() + "/"));
    EXPECT_FALSE(DeleteNamedFile(sub.string() + "/."));
    EXPECT_FALSE(DeleteNamedFile(sub.string() + "/.."));
    EXPECT_TRUE(fs::is_directory(sub));
}

TEST_F(DeleteNamedFileTest, WildcardsNameOnlyThemselves) {
    const fs::path a = MakeFile("a.txt");
    EXPECT_FALSE(DeleteNamedFile((dir_ / "*.txt").string()));
    EXPECT_FALSE(DeleteNamedFile((dir_ / "?.txt").string()));
    EXPECT_TRUE(fs::exists(a));
    const fs::path star = MakeFile("*.txt");
    EXPECT_TRUE(DeleteNamedFile(star.string()));
    EXPECT_TRUE(fs::exists(a));
}

TEST_F(DeleteNamedFileTest, RemovesALinkAndKeepsItsTarget) {
    const test_support::ScratchDir elsewhere;
    const fs::path target = MakeFileIn(elsewhere.Path(), "target");
    const fs::path link = dir_ / "link";
    fs::create_symlink(target, link);
    EXPECT_TRUE(DeleteNamedFile(link.string()));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(DeleteNamedFileTest, ANameWithANulInsideIsNotCutShort) {
    const fs::path file = MakeFile("keep");
    EXPECT_FALSE(DeleteNamedFile(file.string() + std::string("\0.bak", 5)));
    EXPECT_FALSE(DeleteUtf8NamedFile(file.string() + std::string("\0.bak", 5)));
    EXPECT_FALSE(DeleteNamedFile(file.string() + std::string(1, '\0')));  // not trimmed away
    EXPECT_FALSE(DeleteNamedFile(std::string(1, '\0') + file.string()));
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(DeleteNamedFileTest, RefusalsGiveFalse) {
    EXPECT_FALSE(DeleteNamedFile(""));
    EXPECT_FALSE(DeleteNamedFile(" \t "));
    EXPECT_FALSE(DeleteNamedFile(std::string(100000, 'a')));
    EXPECT_FALSE(DeleteNamedFile((dir_ / "missing").string()));
}

// Only what lies under a listed folder, once the folder part is resolved: every way out of it
// is refused and its file stays.
TEST_F(DeleteNamedFileTest, OnlyUnderTheListedFolders) {
    const test_support::ScratchDir outsideScratch;
    const fs::path& outside = outsideScratch.Path();
    const fs::path victim = MakeFileIn(outside, "victim");
    fs::create_directory(dir_ / "sub");
    fs::create_directory_symlink(outside, dir_ / "out");         // a link in the folder part
    fs::create_directory_symlink(dir_ / "sub", outside / "in");  // a link into the folder
    const std::string up = (dir_ / "sub" / ".." / ".." / outside.filename() / "victim").string();
    for (const std::string& name : {victim.string(), up, (dir_ / "out" / "victim").string(),
                                    (dir_ / "out" / "." / "victim").string(),
                                    (dir_ / ".." / outside.filename() / "victim").string()}) {
        EXPECT_FALSE(DeleteNamedFile(name)) << name;
        EXPECT_FALSE(DeleteUtf8NamedFile(name)) << name;
        EXPECT_TRUE(fs::exists(victim)) << name;
    }
    // The listed folder's own entry in its parent is outside it.
    EXPECT_FALSE(DeleteNamedFile((dir_ / "sub" / ".." / ".." / dir_.filename()).string()));
    // Inside, by any road: `..` that stays inside, a subfolder, a link from outside into it.
    const fs::path a = MakeFile("a");
    EXPECT_TRUE(DeleteNamedFile((dir_ / "sub" / ".." / "a").string()));
    EXPECT_FALSE(fs::exists(a));
    const fs::path b = MakeFileIn(dir_ / "sub", "b");
    EXPECT_TRUE(DeleteNamedFile((outside / "in" / "b").string()));
    EXPECT_FALSE(fs::exists(b));
    // A relative name is the host's current folder's.
    const fs::path c = MakeFileIn(dir_ / "sub", "c");
    const fs::path before = fs::current_path();
    fs::current_path(dir_ / "sub");
    EXPECT_TRUE(DeleteNamedFile("c"));
    fs::current_path(outside);
    EXPECT_FALSE(DeleteNamedFile("victim"));
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(c));
    EXPECT_TRUE(fs::exists(victim));
}

// A UTF-8 name reaches the system unchanged: the file named goes, the one it would fold to
// stays.
TEST_F(DeleteNamedFileTest, AUtf8NameIsNotFolded) {
    const fs::path named = MakeFile("\xC5\x81ukasz.txt");  // Łukasz.txt
    const fs::path folded = MakeFile("Lukasz.txt");
    const fs::path question = MakeFile("?.txt");
    EXPECT_TRUE(DeleteUtf8NamedFile(named.string()));
    EXPECT_FALSE(fs::exists(named));
    EXPECT_TRUE(fs::exists(folded));
    EXPECT_FALSE(DeleteUtf8NamedFile((dir_ / "\xE6\x97\xA5.txt").string()));  // 日.txt
    EXPECT_TRUE(fs::exists(question));
}

class FolderListTest : public DeleteNamedFileTest {
  protected:
    std::vector<Text> Read(const fs::path& list) const {
        std::vector<Text> folders;
        if (!ReadFolderList(list.c_str(), static_cast<unsigned>(geteuid()), folders)) {
            folders.assign(1, "<refused>");
        }
        return folders;
    }
};

TEST_F(FolderListTest, NoListNoDeletion) {
    const fs::path file = MakeFile("kept");
    for (const std::string& list :
         {(dir_ / "no list").string(), std::string("relative/list"), dir_.string()}) {
        setenv(test_support::kFolderListVariable, list.c_str(), 1);
        EXPECT_FALSE(DeleteNamedFile(file.string())) << list;
    }
    // An empty list, and a list that names no folder that exists.
    setenv(test_support::kFolderListVariable, listed_.Path().c_str(), 1);
    listed_.Write({});
    EXPECT_FALSE(DeleteNamedFile(file.string()));
    listed_.Write({dir_ / "gone", "relative"});
    EXPECT_FALSE(DeleteNamedFile(file.string()));
    EXPECT_TRUE(fs::exists(file));
    listed_.Write({dir_});
    EXPECT_TRUE(DeleteNamedFile(file.string()));
}

// The list counts only while no one else can change it: its file and every folder on the way.
TEST_F(FolderListTest, AListOthersMayChangeIsRefused) {
    const fs::path list = listed_.Path();
    ASSERT_EQ(Read(list), std::vector<Text>{dir_.string()});
    for (const mode_t mode : {0620, 0602, 0666}) {
        chmod(list.c_str(), mode);
        EXPECT_EQ(Read(list), std::vector<Text>{"<refused>"}) << std::oct << mode;
    }
    chmod(list.c_str(), 0644);  // others may read it
    EXPECT_EQ(Read(list), std::vector<Text>{dir_.string()});
    const fs::path folder = list.parent_path();
    chmod(folder.c_str(), 0777);
    EXPECT_EQ(Read(list), std::vector<Text>{"<refused>"});
    if (geteuid() != 0) {
        chmod(folder.c_str(), 01777);  // sticky, as /tmp, but not root's
        EXPECT_EQ(Read(list), std::vector<Text>{"<refused>"});
    }
    chmod(folder.c_str(), 0700);
    // A link to the list, or a list reached through a linked folder.
    fs::create_symlink(list, dir_ / "list-link");
    EXPECT_EQ(Read(dir_ / "list-link"), std::vector<Text>{"<refused>"});
    fs::create_directory_symlink(folder, dir_ / "folder-link");
    EXPECT_EQ(Read(dir_ / "folder-link" / list.filename()), std::vector<Text>{"<refused>"});
    // Another account's list (root's is trusted; the test's user owns this one, so an owner
    // that is neither stands for another account).
    std::vector<Text> folders;
    if (geteuid() != 0) {
        EXPECT_FALSE(ReadFolderList(list.c_str(), static_cast<unsigned>(geteuid()) + 1, folders));
    }
    EXPECT_TRUE(ReadFolderList(list.c_str(), static_cast<unsigned>(geteuid()), folders));
}

TEST(FolderList, ParsesOneFolderALine) {
    std::vector<Text> folders;
    EXPECT_TRUE(
        ParseFolderList("# exports\n /srv/exports \r\n\n\trelative\n/a b/c\t\n/last", folders));
    EXPECT_EQ(folders, (std::vector<Text>{"/srv/exports", "/a b/c", "/last"}));
    EXPECT_FALSE(ParseFolderList(std::string("/srv\n\0/etc\n", 11), folders));
    EXPECT_TRUE(folders.empty());
    EXPECT_FALSE(ParseFolderList(std::string(64 * 1024 + 1, '/'), folders));
    EXPECT_TRUE(ParseFolderList("", folders));
    EXPECT_TRUE(folders.empty());
}

}  // namespace
}  // namespace pelmudf
