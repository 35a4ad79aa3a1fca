// The pelmudf command run as a process: arguments and standard input, both encodings, a bad
// line in the middle of a batch, exit statuses, and delfile on a real file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "functions/functions.h"
#include "support/cases.h"
#include "support/frozen_keys.h"
#include "support/scratch_dir.h"
#include "support/sql_hosts.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
};

class Cli : public ::testing::Test {
  protected:
    // Runs pelmudf with the arguments (already quoted for the shell) and input on stdin.
    Outcome Run(const std::string& arguments, const std::string& input = "") {
        Write(dir_ / "in", input);
        const std::string command = std::string("'") + PELMUDF_CLI + "' " + arguments + " < '" +
                                    (dir_ / "in").string() + "' > '" + (dir_ / "out").string() +
                                    "' 2> '" + (dir_ / "err").string() + "'";
        const int raw = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = Read(dir_ / "out");
        outcome.err = Read(dir_ / "err");
        return outcome;
    }

    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    const pelmudf::test_support::ScratchDir scratch_;
    const fs::path& dir_ = scratch_.Path();
};

// Keys users have stored, from one batch of Windows-1252 lines: every one byte for byte.
TEST_F(Cli, GivesEveryFrozenKey) {
    const auto keys = pelmudf::test_support::LoadFrozenKeys(PELMUDF_FROZEN_KEYS_PATH);
    // As Windows-1252 bytes, and as the UTF-8 a terminal or file gives by default.
    for (const bool utf8 : {false, true}) {
        const auto encode = [utf8](const std::string& text) {
            return utf8 ? pelmudf::test_support::Utf8(text) : text;
        };
        std::string input;
        for (const auto& k : keys) {
            input += encode(k.text) + "\n";
        }
        const Outcome o = Run(utf8 ? "soundex" : "--encoding cp1252 soundex", input);
        ASSERT_EQ(o.status, 0) << o.err;
        std::istringstream lines(o.out);
        std::string line;
        for (const auto& k : keys) {
            ASSERT_TRUE(std::getline(lines, line)) << Describe(k);
            ASSERT_EQ(line, encode(k.key)) << Describe(k) << (utf8 ? " in UTF-8" : "");
        }
        EXPECT_FALSE(std::getline(lines, line));
    }
}

TEST_F(Cli, OneResultPerArgumentInOrder) {
    const Outcome o = Run("soundex 'José da Silva' 'JOSE DA SYLVA' '' 'Maria'");
    EXPECT_EQ(o.out, "J200S410\nJ200S410\n\nM600\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(Run("card 1234567812345670 1234567812345678").out, "1\n0\n");
    EXPECT_EQ(Run("celesc 123456785 123456789").out, "1\n0\n");
    EXPECT_EQ(Run("codedate 2007-05-24").out, "24052007\n");
    EXPECT_EQ(Run("codedate2 2007-05-24").out, "240507\n");
}

TEST_F(Cli, ExportNamesInAnyCaseAreCommandsToo) {
    EXPECT_EQ(Run("Pl_Soundex Ana").out, "A500\n");
    EXPECT_EQ(Run("PL_SOUNDEX Ana").out, "A500\n");
    EXPECT_EQ(Run("validacartao 0000000000000000").out, "1\n");
    EXPECT_EQ(Run("VALIDACELESC 000000051").out, "1\n");
    EXPECT_EQ(Run("pl_codedate2 2007-05-24").out, "240507\n");
}

TEST_F(Cli, EveryLineOfStandardInputIsOneValue) {
    // CR LF lines lose their CR; an empty line is an empty value; the last line needs no break.
    const Outcome o = Run("soundex", "Jos\xC3\xA9 da Silva\r\n\nAna Maria\nSANTOS");
    EXPECT_EQ(o.out, "J200S410\n\nA500M600\nS532\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(Run("card", "").out, "");
    // A byte-order mark opening a UTF-8 file is not part of the first value.
    EXPECT_EQ(Run("soundex", "\xEF\xBB\xBFJos\xC3\xA9\n").out, "J200\n");
}

TEST_F(Cli, Cp1252PassesBytesUntouched) {
    EXPECT_EQ(Run("--encoding cp1252 soundex",
                  "Jos\xE9 da Silva\n\xC7"
                  "ANDIDO\n")
                  .out,
              "J200S410\nC530\n");
    // Results are Windows-1252 too: a date code cut from an accented text stays in its bytes.
    EXPECT_EQ(Run("--encoding=cp1252 codedate", "\xE9\xE9\xE9\xE9-\xE7\xE7-\xF1\xF1\n").out,
              "\xF1\xF1\xE7\xE7\xE9\xE9\xE9\xE9\n");
    // The same in UTF-8 comes back as UTF-8.
    EXPECT_EQ(
        Run("codedate", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9-\xC3\xA7\xC3\xA7-\xC3\xB1\xC3\xB1\n").out,
        "\xC3\xB1\xC3\xB1\xC3\xA7\xC3\xA7\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n");
}

TEST_F(Cli, ABadValueIsReportedAndTheRestStillRuns) {
    const Outcome o =
        Run("soundex", "Ana Maria\nJos\xE9 invalid\nSilva\n\xF0\x9D\x84\x9E clef\nSantos\n");
    // Line 4 is valid UTF-8: the clef has no Windows-1252 form and becomes '?', as in the hosts.
    EXPECT_EQ(o.out, "A500M600\n\nS410\nC410\nS532\n");
    EXPECT_NE(
        o.err.find("line 2 is not valid UTF-8 (for Windows-1252 input, use --encoding cp1252)"),
        std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("line 4"), std::string::npos) << o.err;
    EXPECT_EQ(o.status, 1);
    const Outcome args = Run("soundex Ana \"$(printf '\\377')\" Silva");
    EXPECT_EQ(args.out, "A500\n\nS410\n");
    EXPECT_NE(args.err.find("argument 2"), std::string::npos) << args.err;
    EXPECT_EQ(args.status, 1);
}

// Keys made in a batch must equal the keys the database hosts store, so letters that
// Windows-1252 lacks take the library's conversion: to their base letter.
TEST_F(Cli, LettersWindows1252LacksKeyAsTheirBaseLetters) {
    const Outcome o =
        Run("soundex 'Ma\u0142gorzata Wa\u0142\u0119sa' 'Malgorzata Walesa' "
            "'\u0141ukasz' '\u6771\u4eac Silva'");
    EXPECT_EQ(o.out, "M426W420\nM426W420\nL220\nS410\n");
    EXPECT_EQ(o.status, 0) << o.err;
}

TEST_F(Cli, UsageErrorsExitWithTwo) {
    for (const char* arguments :
         {"", "frobnicate x", "--frob soundex x", "--encoding latin9 soundex x", "--encoding"}) {
        const Outcome o = Run(arguments);
        EXPECT_EQ(o.status, 2) << arguments;
        EXPECT_EQ(o.out, "") << arguments;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << arguments << ": " << o.err;
    }
}

// The shared cases through each command, one value a line of standard input as Windows-1252
// bytes: all but those a line cannot carry (a NUL, a line break, the null pointer) and the
// deletions, whose files the test owns elsewhere.
TEST_F(Cli, EveryCommandGivesTheSharedCases) {
    const auto cases = pelmudf::test_support::LoadCases(PELMUDF_CASES_PATH);
    for (const pelmudf::FunctionInfo& f : pelmudf::kFunctions) {
        if ((f.hosts & pelmudf::kCommandLine) == 0 || f.optIn) {
            continue;
        }
        std::string input;
        std::string expected;
        int count = 0;
        for (const auto& c : cases) {
            if (c.function == f.exportName && c.noArgument) {
                const Outcome o = Run(std::string(f.command), "");
                EXPECT_EQ(o.status, 0) << f.command << ": " << o.err;
                EXPECT_EQ(o.out, c.expected + "\n") << f.command;
                ++count;
                continue;
            }
            if (c.function != f.exportName || c.nullArgument ||
                c.argument.find_first_of(std::string("\0\n\r", 3)) != std::string::npos) {
                continue;
            }
            input += c.argument + "\n";
            expected += c.expected + "\n";
            ++count;
        }
        EXPECT_GT(count, 0) << f.command << " has no case in the shared table";
        if (!pelmudf::TakesArgument(f)) {
            continue;
        }
        const Outcome o = Run("--encoding cp1252 " + std::string(f.command), input);
        EXPECT_EQ(o.status, 0) << f.command << ": " << o.err;
        EXPECT_EQ(o.out, expected) << f.command;
    }
}

TEST_F(Cli, HelpAndVersion) {
    const Outcome help = Run("--help");
    EXPECT_EQ(help.status, 0);
    for (const pelmudf::FunctionInfo& f : pelmudf::kFunctions) {
        if ((f.hosts & pelmudf::kCommandLine) != 0) {
            EXPECT_NE(help.out.find(std::string(f.example)), std::string::npos) << f.command;
        }
    }
    const Outcome version = Run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("pelmudf ", 0), 0U);
    // The version the databases' PL_VERSION() gives is the one the command prints.
    const Outcome library = Run("version");
    EXPECT_EQ(library.status, 0);
    const std::string number = version.out.substr(8, version.out.find('\n') - 8);
    EXPECT_EQ(library.out.rfind(number + " keys-", 0), 0U) << library.out;
    // It takes no value, and reads no standard input that could make it wait.
    EXPECT_EQ(Run("version 1").status, 2);
}

TEST_F(Cli, DelfileRemovesARealFile) {
    const fs::path file = dir_ / "old.txt";
    Write(file, "x");
    EXPECT_EQ(
        Run("delfile '" + file.string() + "' '" + file.string() + "' '" + dir_.string() + "'").out,
        "1\n0\n0\n");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_directory(dir_));
}

// The command deletes with its user's rights and needs no administrator's list, and the UTF-8
// name it is given is the file it deletes, in either encoding: never the name folded to
// Windows-1252.
TEST_F(Cli, DelfileDeletesTheUtf8NameGivenWithoutAList) {
    const fs::path named = dir_ / "\u0141ukasz.txt";
    const fs::path folded = dir_ / "Lukasz.txt";
    const fs::path question = dir_ / "?.txt";
    for (const char* encoding : {"", "--encoding cp1252 "}) {
        Write(named, "x");
        Write(folded, "x");
        Write(question, "x");
        EXPECT_EQ(Run(std::string(encoding) + "delfile '" + named.string() + "' '" +
                      (dir_ / "\u65e5.txt").string() + "'")
                      .out,
                  "1\n0\n")
            << encoding;
        EXPECT_FALSE(fs::exists(named)) << encoding;
        EXPECT_TRUE(fs::exists(folded)) << encoding;
        EXPECT_TRUE(fs::exists(question)) << encoding;
    }
    // A line holding a NUL names no file.
    EXPECT_EQ(Run("delfile", folded.string() + std::string(1, '\0') + "\n").out, "0\n");
    EXPECT_TRUE(fs::exists(folded));
}

}  // namespace
