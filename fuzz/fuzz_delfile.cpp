// Pl_DelFile on fuzzed names, confined to a scratch directory of the fuzzer's own: the input
// is made a relative name without '/' (so it cannot reach outside) and the process works in
// that directory, which the administrator's list names and where a few files wait to be
// deleted. The answer is "1" or "0", and "1" only when the named file existed and is gone.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "PelmUdf.h"
#include "fuzz_support.h"

namespace {

void EnterScratchDirectory() {
    static bool entered = false;
    if (entered) {
        return;
    }
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp != nullptr ? temp : "/tmp") + "/pelmudf-delfile-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        pelmudf::fuzz::Fail("cannot make the scratch directory");
    }
    mkdir("dir", 0700);
    // The administrator's list, in a folder of its own beside the scratch directory (where a
    // fuzzed name could delete it), naming the scratch directory only.
    std::string lists =
        std::string(temp != nullptr ? temp : "/tmp") + "/pelmudf-delfile-list-XXXXXX";
    if (mkdtemp(lists.data()) == nullptr) {
        pelmudf::fuzz::Fail("cannot make the list's directory");
    }
    const std::string list = lists + "/delfile-folders";
    FILE* f = std::fopen(list.c_str(), "w");
    if (f == nullptr || std::fprintf(f, "%s\n", pattern.c_str()) < 0 || std::fclose(f) != 0 ||
        chmod(list.c_str(), 0600) != 0 || setenv("PELMUDF_DELFILE_FOLDERS", list.c_str(), 1) != 0) {
        pelmudf::fuzz::Fail("cannot write the list of folders");
    }
    entered = true;
}

void Restock() {
    for (const char* name : {"a", "file.txt", "*", "a b", " x "}) {
        if (FILE* f = std::fopen(name, "w")) {
            std::fclose(f);
        }
    }
}

bool Exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EnterScratchDirectory();
    Restock();
    std::string input = pelmudf::fuzz::InputBytes(data, size);
    for (char& c : input) {
        if (c == '/') {
            c = '_';
        }
    }
    if (input.find("..") != std::string::npos) {
        return 0;
    }
    std::string name = input.c_str();
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!name.empty() && blank(name.front())) {
        name.erase(0, 1);
    }
    while (!name.empty() && blank(name.back())) {
        name.pop_back();
    }
    const bool existed = !name.empty() && Exists(name);
    const std::string answer = Pl_DelFile(input.c_str());
    pelmudf::fuzz::Check(answer == "1" || answer == "0", "the answer is 1 or 0");
    if (answer == "1") {
        pelmudf::fuzz::Check(existed && !Exists(name), "1 means the named file was deleted");
    }
    pelmudf::fuzz::Check(Exists("dir"), "a directory is never deleted");
    return 0;
}
