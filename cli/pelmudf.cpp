// pelmudf: the library's functions from the shell, one value or a whole file of them.
//
//   pelmudf soundex "José da Silva"          prints J200S410
//   pelmudf card < numbers.txt               one 1 or 0 per line of the file
//
// The tool is a host like any database: it calls the exported C functions of PelmUdf.so, so
// what it prints is what a database gets. The library works on Windows-1252 bytes; terminals and
// files are mostly UTF-8, so by default values are converted to Windows-1252 on the way in and
// results back to UTF-8 on the way out (--encoding cp1252 passes bytes untouched).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "PelmUdf.h"
#include "encoding/encoding.h"
#include "functions/functions.h"
#include "hosts/hosts.h"

#ifndef PELMUDF_VERSION
#define PELMUDF_VERSION "unknown"
#endif

namespace {

constexpr int kExitValueError = 1;
constexpr int kExitUsage = 2;

struct Function {
    std::string_view command;
    std::string_view exportName;
    const char* (*text)(const char*);
    std::int32_t (*truth)(const char*);
    const char* (*constant)();  // a function of no argument: the version
    std::string_view example;
    unsigned hosts;
    bool key;      // the key's row, which a UTF-8 value reaches without a conversion
    bool deletes;  // the deletion's row: the user's own, with the name as the system holds it
};

// An export of either kind, in the column of its kind.
constexpr const char* (*TextOf(const char* (*f)(const char*)))(const char*) {
    return f;
}
constexpr const char* (*TextOf(std::int32_t (*)(const char*)))(const char*) {
    return nullptr;
}
constexpr std::int32_t (*TruthOf(const char* (*)(const char*)))(const char*) {
    return nullptr;
}
constexpr std::int32_t (*TruthOf(std::int32_t (*f)(const char*)))(const char*) {
    return f;
}
constexpr const char* (*TextOf(const char* (*)()))(const char*) {
    return nullptr;
}
constexpr std::int32_t (*TruthOf(const char* (*)()))(const char*) {
    return nullptr;
}
template <typename Export>
constexpr const char* (*ConstantOf(Export))() {
    return nullptr;
}
constexpr const char* (*ConstantOf(const char* (*f)()))() {
    return f;
}

// A command for each row of the library's table, calling the row's export.
#define PELMUDF_COMMAND(sql, name, lower, ordinal, result, argumentSize, resultSize, hosts, optIn, \
                        command, takesDates, routine, example)                                     \
    {#command,                                                                                     \
     #name,                                                                                        \
     TextOf(name),                                                                                 \
     TruthOf(name),                                                                                \
     ConstantOf(name),                                                                             \
     example,                                                                                      \
     pelmudf::hosts,                                                                               \
     pelmudf::FunctionIndex(ordinal) == pelmudf::kKeyRow,                                          \
     pelmudf::kRowRoutineIs<pelmudf::FunctionIndex(ordinal), &pelmudf::DeleteNamedFile>},
constexpr Function kFunctions[] = {PELMUDF_FUNCTIONS(PELMUDF_COMMAND)};
#undef PELMUDF_COMMAND

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

const Function* FindFunction(std::string_view name) {
    for (const Function& f : kFunctions) {
        if ((f.hosts & pelmudf::kCommandLine) == 0) {
            continue;
        }
        if (name == f.command || SameIgnoringCase(name, f.exportName)) {
            return &f;
        }
    }
    return nullptr;
}

void PrintHelp() {
    std::printf(
        "usage: pelmudf [--encoding utf8|cp1252] COMMAND [VALUE...]\n"
        "\n"
        "Calls one PelmUdf function on each VALUE, or on each line of standard input when no\n"
        "VALUE is given, and prints one result per line, in order.\n"
        "\n"
        "Commands (the export names, in any case, work too):\n");
    for (const Function& f : kFunctions) {
        if ((f.hosts & pelmudf::kCommandLine) != 0) {
            std::printf("  %-10.*s %-13.*s %.*s\n", static_cast<int>(f.command.size()),
                        f.command.data(), static_cast<int>(f.exportName.size()),
                        f.exportName.data(), static_cast<int>(f.example.size()), f.example.data());
        }
    }
    std::printf(
        "\n"
        "Options:\n"
        "  --encoding utf8    values and results are UTF-8, converted to and from the\n"
        "                     library's Windows-1252 (the default)\n"
        "  --encoding cp1252  values and results are Windows-1252 bytes, passed untouched\n"
        "  --help, --version\n"
        "\n"
        "A UTF-8 character that Windows-1252 lacks is converted as the database hosts convert\n"
        "it: a Latin letter to its base letter (\xc5\x81 to L), anything else to '?'. A value "
        "that\n"
        "is not valid UTF-8 gets a message on standard error and an empty result line; the\n"
        "exit status is then 1.\n"
        "Example batch: pelmudf soundex < names.txt > keys.txt\n");
}

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "pelmudf: %s (see pelmudf --help)\n", message.c_str());
    std::exit(kExitUsage);
}

// One result line. Only this thread writes standard output, so the stream's lock is skipped.
void WriteLine(std::string_view result) {
    fwrite_unlocked(result.data(), 1, result.size(), stdout);
    putc_unlocked('\n', stdout);
}

class Runner {
  public:
    Runner(const Function& function, bool utf8) : function_(function), utf8_(utf8) {}

    // Prints the result of one value, the number-th of its kind ("line", "argument").
    void Run(std::string_view value, const char* kind, unsigned long number) {
        if (utf8_ && function_.key) {
            RunKey(value, kind, number);
            return;
        }
        if (function_.deletes) {
            // The command runs with its user's rights and no database reaches it, so it needs
            // no administrator's list. The name goes to the system as the shell gave it: a
            // UTF-8 name folded to Windows-1252 would name another file (Lukasz.txt for
            // Łukasz.txt).
            WriteLine(pelmudf::DeleteFileAsUser(value) ? "1" : "0");
            return;
        }
        // The library's own conversion, the one the database hosts use, so that keys made
        // here in a batch equal the keys they store. A character that Windows-1252 lacks
        // converts like there; only a value that is not UTF-8 at all is refused.
        if (utf8_ && !pelmudf::IsAscii(value)) {
            if (!pelmudf::Utf8ToWindows1252(value, value_)) {
                RefuseValue(kind, number);
                return;
            }
        } else {
            value_.assign(value);
        }
        std::string_view result;
        char truth[2] = {0, 0};
        if (function_.truth != nullptr) {
            truth[0] = function_.truth(value_.c_str()) != 0 ? '1' : '0';
            result = truth;
        } else {
            result = function_.text(value_.c_str());
        }
        WriteResult(result);
    }

    // The key of a UTF-8 value, read as it is, as the database hosts read theirs: the key of
    // the value's conversion, without making it. The value ends at its first NUL, as the
    // export's C string does.
    void RunKey(std::string_view value, const char* kind, unsigned long number) {
        if (!pelmudf::IsWellFormedUtf8(value)) {
            RefuseValue(kind, number);
            return;
        }
        const std::size_t length =
            pelmudf::WriteUtf8KeyInto(value.substr(0, value.find('\0')), key_, value_);
        WriteLine(std::string_view(key_.data(), length));
    }

    void RefuseValue(const char* kind, unsigned long number) {
        std::fprintf(stderr,
                     "pelmudf: %s %lu is not valid UTF-8 (for Windows-1252 input, use "
                     "--encoding cp1252)\n",
                     kind, number);
        failed_ = true;
        WriteLine({});
    }

    void WriteResult(std::string_view result) {
        if (utf8_ && !pelmudf::IsAscii(result)) {
            pelmudf::Windows1252ToUtf8(result, converted_);
            result = converted_;
        }
        WriteLine(result);
    }

    bool Failed() const { return failed_; }
    bool Utf8() const { return utf8_; }

  private:
    const Function& function_;
    bool utf8_;
    std::string value_;
    std::string key_;
    std::string converted_;
    bool failed_ = false;
};

// Every line of standard input is one value; the line buffer grows to the longest line only.
void RunLines(Runner& runner) {
    std::string line;
    char buffer[1 << 16];
    unsigned long number = 0;
    bool pending = false;
    auto finish = [&] {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // the CR of a CR LF line ends it; it is not part of the value
        }
        runner.Run(line, "line", number);
        line.clear();
        pending = false;
    };
    std::size_t got;
    bool atStart = true;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        std::string_view chunk(buffer, got);
        // Editors on Windows start UTF-8 files with a byte-order mark; it is not part of a value.
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        if (atStart && runner.Utf8() && chunk.substr(0, 3) == kByteOrderMark) {
            chunk.remove_prefix(3);
        }
        atStart = false;
        std::size_t at;
        while ((at = chunk.find('\n')) != std::string_view::npos) {
            line.append(chunk.substr(0, at));
            finish();
            chunk.remove_prefix(at + 1);
        }
        line.append(chunk);
        pending = pending || !chunk.empty();
    }
    if (pending) {
        finish();
    }
}

}  // namespace

int main(int argc, char** argv) {
    static char output[1 << 16];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);

    bool utf8 = true;
    const Function* function = nullptr;
    int first = argc;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        if (arg == "--version") {
            std::printf("pelmudf %s\n", PELMUDF_VERSION);
            return 0;
        }
        if (arg == "--encoding" || arg.substr(0, 11) == "--encoding=") {
            std::string_view name;
            if (arg == "--encoding") {
                if (++i == argc) {
                    UsageError("--encoding needs utf8 or cp1252");
                }
                name = argv[i];
            } else {
                name = arg.substr(11);
            }
            if (SameIgnoringCase(name, "utf8") || SameIgnoringCase(name, "utf-8")) {
                utf8 = true;
            } else if (SameIgnoringCase(name, "cp1252") || SameIgnoringCase(name, "windows-1252")) {
                utf8 = false;
            } else {
                UsageError("unknown encoding '" + std::string(name) + "'");
            }
            continue;
        }
        if (arg == "--") {
            first = i + 1;
            break;
        }
        if (function == nullptr) {
            if (arg.size() > 1 && arg[0] == '-') {
                UsageError("unknown option '" + std::string(arg) + "'");
            }
            function = FindFunction(arg);
            if (function == nullptr) {
                UsageError("unknown command '" + std::string(arg) + "'");
            }
            continue;
        }
        first = i;
        break;
    }
    if (function == nullptr) {
        if (first < argc) {
            function = FindFunction(argv[first]);
            if (function == nullptr) {
                UsageError("unknown command '" + std::string(argv[first]) + "'");
            }
            ++first;
        } else {
            UsageError("no command given");
        }
    }

    if (function->constant != nullptr) {
        // The version takes no value, and so reads no standard input either.
        if (first < argc) {
            UsageError(std::string(function->command) + " takes no value");
        }
        WriteLine(function->constant());
        std::fflush(stdout);
        return 0;
    }

    Runner runner(*function, utf8);
    if (first < argc) {
        for (int i = first; i < argc; ++i) {
            runner.Run(argv[i], "argument", static_cast<unsigned long>(i - first + 1));
        }
    } else {
        RunLines(runner);
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "pelmudf: cannot write the results: %s\n", std::strerror(errno));
        return kExitValueError;
    }
    return runner.Failed() ? kExitValueError : 0;
}
