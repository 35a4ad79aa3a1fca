// The deletion's list of folders and its path check on fuzzed input: the input is a list's text
// and a name, split at the first byte 0xFF. Nothing is deleted here; the name is only resolved.
// The list is read as the administrator's file would be (written to a scratch file that passes
// the ownership checks) and must give what its text parses to. A name accepted must resolve,
// by the system's own account of the folder held open, to a place inside a listed folder.
// The listed folders are the parsed ones, put under a scratch directory of the fuzzer's own
// where a few folders and links wait, and the scratch's "inside" folder.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/files.h"
#include "fuzz_support.h"

namespace {

std::string gScratch;

void MakeScratch() {
    if (!gScratch.empty()) {
        return;
    }
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp != nullptr ? temp : "/tmp") + "/pelmudf-list-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        pelmudf::fuzz::Fail("cannot make the scratch directory");
    }
    char real[PATH_MAX];
    if (realpath(pattern.c_str(), real) == nullptr) {
        pelmudf::fuzz::Fail("cannot resolve the scratch directory");
    }
    gScratch = real;
    mkdir((gScratch + "/inside").c_str(), 0700);
    mkdir((gScratch + "/inside/sub").c_str(), 0700);
    mkdir((gScratch + "/outside").c_str(), 0700);
    if (symlink((gScratch + "/outside").c_str(), (gScratch + "/inside/out").c_str()) != 0 ||
        symlink((gScratch + "/inside").c_str(), (gScratch + "/outside/in").c_str()) != 0 ||
        chdir(gScratch.c_str()) != 0) {
        pelmudf::fuzz::Fail("cannot lay out the scratch directory");
    }
}

// Where an open folder is, as the system resolved it.
std::string FolderOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char real[PATH_MAX];
    const ssize_t n = readlink(link, real, sizeof real - 1);
    if (n <= 0) {
        pelmudf::fuzz::Fail("cannot read the held folder's name");
    }
    return std::string(real, static_cast<std::size_t>(n));
}

bool Inside(const std::string& folder, const std::string& listed) {
    return folder == listed || listed == "/" ||
           (folder.size() > listed.size() && folder.compare(0, listed.size(), listed) == 0 &&
            folder[listed.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MakeScratch();
    const std::string input = pelmudf::fuzz::InputBytes(data, size);
    const std::size_t split = input.find('\xFF');
    const std::string listText = input.substr(0, split);
    const std::string name = split == std::string::npos ? std::string() : input.substr(split + 1);

    std::vector<pelmudf::Text> parsed;
    const bool parses = pelmudf::ParseFolderList(listText, parsed);
    for (const pelmudf::Text& folder : parsed) {
        pelmudf::fuzz::Check(!folder.empty() && folder.front() == '/', "a folder is absolute");
        pelmudf::fuzz::Check(folder.find_first_of(std::string("\n\0", 2)) == std::string::npos,
                             "a folder is one line");
        pelmudf::fuzz::Check(folder.back() != ' ' && folder.back() != '\t' && folder.back() != '\r',
                             "a folder is trimmed");
    }
    const std::string listFile = gScratch + "/list";
    if (FILE* f = std::fopen(listFile.c_str(), "wb")) {
        std::fwrite(listText.data(), 1, listText.size(), f);
        std::fclose(f);
    }
    chmod(listFile.c_str(), 0600);
    std::vector<pelmudf::Text> read;
    const bool reads =
        pelmudf::ReadFolderList(listFile.c_str(), static_cast<unsigned>(geteuid()), read);
    pelmudf::fuzz::Check(reads == parses && read == parsed, "the file reads as its text parses");

    // The parsed folders, kept inside the scratch directory.
    std::vector<pelmudf::Text> folders = {gScratch + "/inside"};
    for (const pelmudf::Text& folder : parsed) {
        folders.push_back(gScratch + folder);
    }
    std::vector<std::string> resolved;
    for (const pelmudf::Text& folder : folders) {
        char real[PATH_MAX];
        if (realpath(folder.c_str(), real) != nullptr) {
            resolved.emplace_back(real);
        }
    }
    int directory = -1;
    pelmudf::Text last;
    if (pelmudf::ResolveUnderFolders(name, folders, &directory, &last)) {
        const std::string where = FolderOf(directory);
        close(directory);
        bool inside = false;
        for (const std::string& listed : resolved) {
            inside = inside || Inside(where, listed);
        }
        pelmudf::fuzz::Check(inside, "an accepted name lies under a listed folder");
        pelmudf::fuzz::Check(
            !last.empty() && last != "." && last != ".." && last.find('/') == std::string::npos,
            "the entry is one name in the folder");
        pelmudf::fuzz::Check(name.find('\0') == std::string::npos, "no NUL in an accepted name");
    }
    return 0;
}
