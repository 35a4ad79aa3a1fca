// PelmUdf.dll as a Windows host sees it: loaded at run time with LoadLibraryA, each export found
// by name and by ordinal, the shared case table run through the function pointers, Windows
// threads created after the load, and real files deleted.
// Usage: win_host PelmUdf.dll cases.tsv frozen-keys.tsv
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/files.h"
#include "functions/functions.h"
#include "support/cases.h"
#include "support/frozen_keys.h"

namespace {

using TextFunction = const char*(__cdecl*)(const char*);
using ConstantFunction = const char*(__cdecl*)();
using TruthFunction = std::int32_t(__cdecl*)(const char*);

// Changed only through Expect, which runs on the main thread alone; ThreadBody counts in its own
// ThreadWork instead, so a plain int is enough.
int failures = 0;

// Records a failure and carries on, so one run reports every broken check. A caller that cannot
// continue after a failure has to test the condition again itself, as ListFolders does.
void Expect(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

// FARPROC is the untyped export; going through void (*)() says the real type is known.
template <typename Function>
Function As(FARPROC address) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

// Every export of the table of functions, found by name, in the table's order.
struct Exports {
    // address[i] belongs to kFunctions[i]. main fills the array in that order and Call relies on
    // the shared index.
    FARPROC address[std::size(pelmudf::kFunctions)] = {};
    TextFunction delFile = nullptr;
    TextFunction soundex = nullptr;

    // Finds the export by a linear search and calls it through the pointer type its table entry
    // implies. The result is copied into a string at once, and a null result or an unknown name
    // becomes a marker text, so it shows up as a mismatch instead of a crash.
    std::string Call(const std::string& name, const char* argument) const {
        for (std::size_t i = 0; i < std::size(pelmudf::kFunctions); ++i) {
            const pelmudf::FunctionInfo& f = pelmudf::kFunctions[i];
            if (f.exportName != name) {
                continue;
            }
            // Tested before the text results because this kind returns an integer: a 1 read as a
            // pointer would be dereferenced. It is compared as decimal text, so 1 becomes "1".
            if (f.result == pelmudf::ResultKind::kTruth) {
                return std::to_string(As<TruthFunction>(address[i])(argument));
            }
            const char* result = f.argumentSize == 0  // Pl_Version(void)
                                     ? As<ConstantFunction>(address[i])()
                                     : As<TextFunction>(address[i])(argument);
            return result == nullptr ? "<null pointer>" : result;
        }
        return "<no such export " + name + ">";
    }
};

FARPROC Resolve(HMODULE module, const char* name, WORD ordinal) {
    const FARPROC byName = GetProcAddress(module, name);
    // MAKEINTRESOURCEA puts the ordinal where the name pointer would go, and GetProcAddress then
    // looks up by number.
    const FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    Expect(byName != nullptr, std::string("export by name ") + name);
    Expect(byName == byOrdinal, std::string(name) + " at ordinal " + std::to_string(ordinal));
    return byName;
}

void RunCases(const Exports& e, const std::vector<pelmudf::test_support::ExportCase>& cases) {
    // An empty or cut-off table would let the loop below pass without testing anything.
    Expect(cases.size() > 50, "the case table loads");
    for (const auto& c : cases) {
        if (c.argument.find('\0') != std::string::npos) {
            continue;  // a C string ends there: the hosts that carry a NUL test the cut
        }
        // Null and the empty string are separate cases, so the flag decides which one the export
        // receives.
        const char* argument = c.nullArgument ? nullptr : c.argument.c_str();
        const std::string got = e.Call(c.function, argument);
        Expect(got == c.expected,
               Describe(c) + " gave '" + got + "', expected '" + c.expected + "'");
    }
}

// Keys users have stored: every one byte for byte; the first few that differ are named.
void RunFrozenKeys(const Exports& e, const std::string& path) {
    int wrong = 0;
    for (const auto& k : pelmudf::test_support::LoadFrozenKeys(path)) {
        const std::string got = e.soundex(k.text.c_str());
        // The count goes up only when the keys differ, and goes on past the five that are named.
        // With 7 wrong keys, 5 are printed and the summary below says 7, which adds 6 to failures.
        if (got != k.key && ++wrong <= 5) {
            Expect(false, Describe(k) + " gave '" + got + "', frozen '" + k.key + "'");
        }
    }
    Expect(wrong == 0, std::to_string(wrong) + " frozen keys changed");
}

// One per thread. The exports and cases are borrowed and only read; wrong is written by the owning
// thread and read by RunThreads after the wait.
struct ThreadWork {
    const Exports* exports;
    const std::vector<pelmudf::test_support::ExportCase>* cases;
    int offset;
    int wrong;
};

DWORD WINAPI ThreadBody(LPVOID parameter) {
    auto* work = static_cast<ThreadWork*>(parameter);
    const auto& cases = *work->cases;
    for (int round = 0; round < 200; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // Gives each thread and round a different starting case, so unlike calls overlap. With
            // 60 cases, thread 2 in round 3 visits 5, 12, 19 and so on, wrapping from 54 to 1. If
            // the size is a multiple of 7 a round visits only a seventh of the cases, but the
            // start moves by one each round, so 7 rounds cover them all.
            const auto& c =
                cases[(i * 7 + static_cast<std::size_t>(work->offset + round)) % cases.size()];
            // Among the threads no deletion runs; RunFileDeletion exercises it later from the main
            // thread.
            if (c.function == "Pl_DelFile")
                continue;
            const char* argument = c.nullArgument ? nullptr : c.argument.c_str();
            if (work->exports->Call(c.function, argument) != c.expected)
                ++work->wrong;
        }
    }
    return 0;
}

void RunThreads(const Exports& e, const std::vector<pelmudf::test_support::ExportCase>& cases) {
    constexpr int kThreads = 8;
    // The threads hold pointers into this array, so it must outlive them: the function may not
    // return before the wait below is over.
    ThreadWork work[kThreads];
    HANDLE threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        work[t] = ThreadWork{&e, &cases, t, 0};
        threads[t] = CreateThread(nullptr, 0, ThreadBody, &work[t], 0, nullptr);
        Expect(threads[t] != nullptr, "CreateThread");
    }
    // TRUE waits for all of the threads, not the first to finish. Only after that are the wrong
    // counts final.
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (int t = 0; t < kThreads; ++t) {
        CloseHandle(threads[t]);
        Expect(work[t].wrong == 0, "thread " + std::to_string(t) + " saw " +
                                       std::to_string(work[t].wrong) + " wrong results");
    }
}

// True for directories as well as files, which RunFileDeletion uses to check that its folder
// stays.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Leaves an empty file, truncating one that is already there. The handle is opened without
// sharing, so it must be closed before a deletion can succeed.
void MakeFile(const std::string& file) {
    const HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    Expect(h != INVALID_HANDLE_VALUE, "create " + file);
    CloseHandle(h);
}

// The administrator's list of folders for the deletion, as an installer or `reg add` writes
// it: in the registry's 64-bit view, which the DLL of either width reads. An empty list
// removes the value, as on a fresh install.
constexpr wchar_t kListKey[] = L"SOFTWARE\\PelmUdf";
constexpr wchar_t kListValue[] = L"DelFileFolders";

// Converts from the ANSI code page, the one the A functions use for the same paths. The buffer
// starts with one unit per byte, which is enough, and is cut to the count written; empty text or a
// failed conversion gives an empty string.
std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return wide;
}

// Replaces the whole list, never adds to it. The key is under HKEY_LOCAL_MACHINE, so the process
// needs the right to write there.
void ListFolders(const std::vector<std::string>& folders) {
    HKEY key = nullptr;
    const LONG opened = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kListKey, 0, nullptr, 0,
                                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    Expect(opened == ERROR_SUCCESS, "open the list's registry key");
    if (opened != ERROR_SUCCESS) {
        return;
    }
    if (folders.empty()) {
        // The result is ignored because the value may already be absent.
        RegDeleteValueW(key, kListValue);
    } else {
        // A REG_MULTI_SZ ends each string with a NUL and the list with one more. Two folders of 4
        // characters give 4+1+4+1+1 = 11 units, written as 22 bytes.
        std::wstring value;
        for (const std::string& folder : folders) {
            value += Wide(folder);
            value += L'\0';
        }
        value += L'\0';
        Expect(RegSetValueExW(key, kListValue, 0, REG_MULTI_SZ,
                              reinterpret_cast<const BYTE*>(value.data()),
                              static_cast<DWORD>(value.size() * sizeof(wchar_t))) == ERROR_SUCCESS,
               "write the list of folders");
    }
    RegCloseKey(key);
}

std::string MakeTempFolder(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its path with a backslash, so none is added. The process id keeps runs at
    // the same time apart.
    const std::string dir =
        std::string(temp) + "pelmudf-wine-" + name + std::to_string(GetCurrentProcessId());
    Expect(CreateDirectoryA(dir.c_str(), nullptr) != 0, "create " + dir);
    return dir;
}

// No list, as every install leaves it: nothing is deleted, wherever it lies.
void RunDeletionDisabled(const Exports& e, const std::string& dir) {
    ListFolders({});
    const std::string file = dir + "\\kept.txt";
    MakeFile(file);
    Expect(std::string(e.delFile(file.c_str())) == "0", "no list: the deletion gives 0");
    Expect(Exists(file), "no list: the file stays");
    // The listed folder is never created, and the file lies in its parent.
    ListFolders({dir + "\\missing"});
    Expect(std::string(e.delFile(file.c_str())) == "0", "a list of missing folders gives 0");
    Expect(Exists(file), "a list of missing folders: the file stays");
    DeleteFileA(file.c_str());
}

// A UTF8 declaration's name (the UDR module's road): a character the ANSI code page has
// deletes its file, one it lacks gives 0, never the best-fit file (Lukasz.txt for Łukasz.txt).
void RunUtf8Names(const std::string& dir) {
    const UINT acp = GetACP();
    const std::string folded = dir + "\\Lukasz.txt";
    MakeFile(folded);
    // C5 81 is Ł in UTF-8. No file of that name is made, only the one a best-fit conversion would
    // reach.
    Expect(!pelmudf::DeleteUtf8NamedFile(dir + "\\\xC5\x81ukasz.txt"),
           "a name the ANSI code page lacks gives 0 (code page " + std::to_string(acp) + ")");
    Expect(Exists(folded), "the best-fit file stays");
    DeleteFileA(folded.c_str());
    // Byte E9 is é in code page 1252, so both spellings below name one file; in another page the
    // byte may be a different character.
    if (acp == 1252) {
        const std::string accented = dir + "\\Jos\xE9.txt";  // in the ANSI code page
        MakeFile(accented);
        Expect(pelmudf::DeleteUtf8NamedFile(dir + "\\Jos\xC3\xA9.txt"),
               "a UTF-8 name the ANSI code page has deletes its file");
        Expect(!Exists(accented), "the accented file is gone");
    }
}

void RunFileDeletion(const Exports& e) {
    const std::string dir = MakeTempFolder("listed-");
    const std::string outside = MakeTempFolder("outside-");
    RunDeletionDisabled(e, dir);
    // From here on dir is the only listed folder, and outside stays unlisted. The checks below,
    // RunUtf8Names included, depend on it.
    ListFolders({dir});
    const std::string file = dir + "\\old report.txt";
    MakeFile(file);
    Expect(std::string(e.delFile(("  \t" + file + " \r\n").c_str())) == "1",
           "delete a file with blanks around its name");
    Expect(!Exists(file), "the file is gone");
    Expect(std::string(e.delFile(file.c_str())) == "0", "a missing file gives 0");
    Expect(std::string(e.delFile((dir + "\\*").c_str())) == "0", "a wildcard matches no pattern");
    Expect(std::string(e.delFile(dir.c_str())) == "0", "a directory gives 0");
    Expect(Exists(dir), "the directory stays");
    Expect(std::string(e.delFile(nullptr)) == "0", "a null path gives 0");
    // `..` that stays inside, and the same folder named with forward slashes.
    const std::string inside = dir + "\\inside.txt";
    MakeFile(inside);
    // The folder sub does not exist: `..` is resolved in the text of the path.
    Expect(std::string(e.delFile((dir + "\\sub\\..\\inside.txt").c_str())) == "1",
           "`..` that stays inside deletes");
    // Made again because the deletion above removed it.
    MakeFile(inside);
    std::string forward = inside;
    for (char& c : forward) {
        c = c == '\\' ? '/' : c;
    }
    Expect(std::string(e.delFile(forward.c_str())) == "1", "forward slashes delete");

    // Outside the listed folder, and every road that leads there or to a share or device.
    const std::string victim = outside + "\\victim.txt";
    const std::string kept = dir + "\\kept.txt";
    MakeFile(victim);
    MakeFile(kept);
    const std::string drive = kept.substr(0, 2);  // C:
    const std::string onDrive = kept.substr(2);   // \users\...\kept.txt
    // Both folders are siblings in the temp folder, so going up one level from dir and down into
    // the last part of outside reaches the victim.
    const std::string upAndOut =
        dir + "\\..\\" + outside.substr(outside.rfind('\\') + 1) + "\\victim.txt";
    // Most of these names lead to kept, which is inside the listed folder, so it is the form of
    // the name that must be refused and not the place.
    for (const std::string& name :
         std::vector<std::string>{victim, upAndOut, std::string("\\\\?\\") + kept, "\\\\.\\" + kept,
                                  "\\\\?\\UNC\\localhost\\" + drive.substr(0, 1) + "$" + onDrive,
                                  "\\\\localhost\\" + drive.substr(0, 1) + "$" + onDrive,
                                  "//localhost/" + drive.substr(0, 1) + "$" + onDrive, "\\\\.\\NUL",
                                  "NUL", dir + "\\NUL", kept + ":stream", kept + "::$DATA"}) {
        Expect(std::string(e.delFile(name.c_str())) == "0", "refused: " + name);
    }
    Expect(Exists(victim), "the file outside stays");
    Expect(Exists(kept), "the file named through a share or device stays");
    // RemoveDirectoryA removes only empty folders, so the files go first.
    DeleteFileA(victim.c_str());
    DeleteFileA(kept.c_str());
    RunUtf8Names(dir);
    ListFolders({});
    RemoveDirectoryA(outside.c_str());
    RemoveDirectoryA(dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("usage: win_host PelmUdf.dll cases.tsv frozen-keys.tsv\n");
        return 2;
    }
    const HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        std::printf("FAILED: LoadLibraryA(%s): error %lu\n", argv[1], GetLastError());
        return 1;
    }
    Exports e;
    for (std::size_t i = 0; i < std::size(pelmudf::kFunctions); ++i) {
        const pelmudf::FunctionInfo& f = pelmudf::kFunctions[i];
        e.address[i] =
            Resolve(module, std::string(f.exportName).c_str(), static_cast<WORD>(f.ordinal));
    }
    e.delFile = As<TextFunction>(GetProcAddress(module, "Pl_DelFile"));
    e.soundex = As<TextFunction>(GetProcAddress(module, "Pl_Soundex"));
    // One above the number of table entries: with 12 functions, ordinal 13 must be empty. An extra
    // export at the next ordinal fails here.
    const auto past = static_cast<WORD>(std::size(pelmudf::kFunctions) + 1);
    Expect(GetProcAddress(module, MAKEINTRESOURCEA(past)) == nullptr, "no export past the table");
    // Stops before any call, since a missing export has left a null pointer in e.
    if (failures != 0) {
        return 1;
    }
    const auto cases = pelmudf::test_support::LoadCases(argv[2]);
    RunCases(e, cases);
    RunFrozenKeys(e, argv[3]);
    // The raw pointer is kept, not a copy, and read again after the threads are done. The main
    // thread must make no other call into the DLL in between.
    const char* key = e.soundex("ANA MARIA SILVA");
    RunThreads(e, cases);
    Expect(std::string(key) == "A500M600S410", "a result stays readable while other threads call");
    RunFileDeletion(e);
    // The pointers in e are invalid from here on.
    FreeLibrary(module);
    std::printf("%s: %zu cases, frozen keys, threads and file deletion, %d failures\n", argv[1],
                cases.size(), failures);
    return failures == 0 ? 0 : 1;
}
