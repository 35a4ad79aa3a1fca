#include "files/files.h"

#include <cstddef>
#include <string>

#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // GetFinalPathNameByHandleW, SetFileInformationByHandle
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pelmudf {
namespace {

// No list an administrator writes comes near this; a larger file is not a list.
constexpr std::size_t kMaxListBytes = 64 * 1024;

std::string_view TrimLine(std::string_view line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && blank(line.back())) {
        line.remove_suffix(1);
    }
    return line;
}

// Whether a list may name the folder, in the list's file or (wide) in the registry.
template <typename Char>
bool IsAbsoluteFolder(std::basic_string_view<Char> folder) {
#ifdef _WIN32
    // A drive's folder (C:\data); a share or device (\\host\share, \\?\) is never listed.
    const bool drive =
        folder.size() >= 3 &&
        ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
        folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
    return drive;
#else
    return !folder.empty() && folder.front() == '/';
#endif
}

}  // namespace

bool ParseFolderList(std::string_view list, std::vector<Text>& folders) {
    folders.clear();
    if (list.size() > kMaxListBytes || list.find('\0') != std::string_view::npos) {
        return false;
    }
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        const std::string_view line = TrimLine(list.substr(0, end));
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        if (!line.empty() && line.front() != '#' && IsAbsoluteFolder(line)) {
            folders.emplace_back(line);
        }
    }
    return true;
}

#ifndef _WIN32

namespace {

constexpr char kFolderList[] = "/etc/pelmudf/delfile-folders";
constexpr char kFolderListVariable[] = "PELMUDF_DELFILE_FOLDERS";

// Closes a descriptor when the scope ends.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

// Whether no one but root and owner can change what st describes: theirs, and neither group
// nor others may write it, unless it is a sticky folder (as /tmp), where no one may rename or
// remove another's entries.
bool OnlyTheirs(const struct stat& st, unsigned owner) {
    if (st.st_uid != 0 && st.st_uid != owner) {
        return false;
    }
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersWrite || (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The list the administrator wrote (or the one the server's environment names) and the account
// besides root that may own it.
const char* FolderListPath(unsigned* owner) {
    const char* named = secure_getenv(kFolderListVariable);
    if (named != nullptr && *named != '\0') {
        *owner = static_cast<unsigned>(geteuid());
        return named;
    }
    *owner = 0;
    return kFolderList;
}

// The file and inode of each listed folder that exists, as it is now.
std::vector<struct stat> FolderIdentities(const std::vector<Text>& folders) {
    std::vector<struct stat> found;
    for (const Text& folder : folders) {
        struct stat st = {};
        if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            found.push_back(st);
        }
    }
    return found;
}

// Whether the open folder fd, or a folder above it, is one of folders: the folder's own `..`
// is followed up to the root, so that what counts is where the folder is, not how it was named.
bool LiesUnder(int fd, const std::vector<struct stat>& folders) {
    Descriptor at(dup(fd));
    for (int depth = 0; at.Get() >= 0 && depth < 4096; ++depth) {
        struct stat here = {};
        if (fstat(at.Get(), &here) != 0) {
            return false;
        }
        for (const struct stat& folder : folders) {
            if (SameFile(here, folder)) {
                return true;
            }
        }
        Descriptor up(openat(at.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above = {};
        if (up.Get() < 0 || fstat(up.Get(), &above) != 0 || SameFile(here, above)) {
            return false;  // the root, whose .. is itself
        }
        at.Reset(up.Release());
    }
    return false;
}

bool RemoveEntry(int directory, const Text& last) {
    // unlinkat without AT_REMOVEDIR refuses a directory (EISDIR on Linux) and removes a link
    // itself.
    return unlinkat(directory, last.c_str(), 0) == 0;
}

}  // namespace

bool ReadFolderList(const char* path, unsigned owner, std::vector<Text>& folders) {
    folders.clear();
    const std::string_view name(path);
    if (name.empty() || name.front() != '/') {
        return false;
    }
    // Every folder on the way, not followed if it is a link, so that no one else can put
    // another list in its place.
    for (std::size_t slash = name.find('/', 1); slash != std::string_view::npos;
         slash = name.find('/', slash + 1)) {
        const std::string folder(name.substr(0, slash));
        struct stat st = {};
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !OnlyTheirs(st, owner)) {
            return false;
        }
    }
    struct stat root = {};
    if (lstat("/", &root) != 0 || !OnlyTheirs(root, owner)) {
        return false;
    }
    const Descriptor file(open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st = {};
    if (file.Get() < 0 || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !OnlyTheirs(st, owner) || static_cast<std::size_t>(st.st_size) > kMaxListBytes) {
        return false;
    }
    std::string list(kMaxListBytes + 1, '\0');
    std::size_t got = 0;
    while (got < list.size()) {
        const ssize_t n = read(file.Get(), list.data() + got, list.size() - got);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    list.resize(got);
    return ParseFolderList(list, folders);
}

bool ResolveUnderFolders(std::string_view path, const std::vector<Text>& folders, int* directory,
                         Text* last) {
    // A NUL anywhere, even among the blanks trimmed, means the name is not the one the system
    // would read.
    const std::string_view name = TrimText(path);
    if (name.empty() || path.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::vector<struct stat> listed = FolderIdentities(folders);
    if (listed.empty()) {
        return false;
    }
    const std::size_t slash = name.rfind('/');
    const std::string parent = slash == std::string_view::npos ? std::string(".")
                               : slash == 0                    ? std::string("/")
                                                               : std::string(name.substr(0, slash));
    const std::string_view entry = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (entry.empty() || entry == "." || entry == "..") {
        return false;
    }
    // The folder part is resolved by the system, `..` and links included, and held open: the
    // check and the removal both see this folder, whatever is renamed meanwhile.
    Descriptor folder(open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0 || !LiesUnder(folder.Get(), listed)) {
        return false;
    }
    last->assign(entry);
    *directory = folder.Release();
    return true;
}

bool DeleteNamedFile(std::string_view path) {
    unsigned owner = 0;
    const char* list = FolderListPath(&owner);
    std::vector<Text> folders;
    if (!ReadFolderList(list, owner, folders)) {
        return false;
    }
    int directory = -1;
    Text last;
    if (!ResolveUnderFolders(path, folders, &directory, &last)) {
        return false;
    }
    const Descriptor held(directory);
    return RemoveEntry(held.Get(), last);
}

bool DeleteUtf8NamedFile(std::string_view utf8) {
    return DeleteNamedFile(utf8);  // Linux names are bytes: UTF-8 goes as it is
}

bool DeleteFileAsUser(std::string_view path) {
    const Text name(TrimText(path));
    if (name.empty() || path.find('\0') != std::string_view::npos) {
        return false;
    }
    return unlink(name.c_str()) == 0;
}

#else  // _WIN32

namespace {

constexpr wchar_t kListKey[] = L"SOFTWARE\\PelmUdf";
constexpr wchar_t kListValue[] = L"DelFileFolders";

using WideText = std::wstring;

// The registry lives in advapi32, which the module does not import (it needs KERNEL32 and
// msvcrt only): it is loaded from the system folder for the read, and released after it.
class Advapi {
  public:
    Advapi() : module_(LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
    ~Advapi() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    Advapi(const Advapi&) = delete;
    Advapi& operator=(const Advapi&) = delete;

    template <typename Function>
    Function Find(const char* name) const {
        if (module_ == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<Function>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    }

  private:
    HMODULE module_;
};

// The listed folders, from the 64-bit view of the registry also in the 32-bit DLL, so that one
// setting serves both widths.
bool ReadListedFolders(std::vector<WideText>& folders) {
    using Open = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
    using Query = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
    using Close = LONG(WINAPI*)(HKEY);
    const Advapi advapi;
    const auto open = advapi.Find<Open>("RegOpenKeyExW");
    const auto query = advapi.Find<Query>("RegQueryValueExW");
    const auto close = advapi.Find<Close>("RegCloseKey");
    if (open == nullptr || query == nullptr || close == nullptr) {
        return false;
    }
    HKEY key = nullptr;
    if (open(HKEY_LOCAL_MACHINE, kListKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD bytes = 0;
    LONG status = query(key, kListValue, nullptr, &type, nullptr, &bytes);
    WideText value;
    if (status == ERROR_SUCCESS && type == REG_MULTI_SZ && bytes <= kMaxListBytes * 2) {
        value.assign(bytes / sizeof(wchar_t) + 1, L'\0');
        status =
            query(key, kListValue, nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &bytes);
        value.resize(bytes / sizeof(wchar_t));
    } else {
        status = ERROR_INVALID_DATA;
    }
    close(key);
    if (status != ERROR_SUCCESS || type != REG_MULTI_SZ) {
        return false;
    }
    for (std::size_t at = 0; at < value.size();) {
        std::size_t end = value.find(L'\0', at);
        if (end == WideText::npos) {
            end = value.size();
        }
        const std::wstring_view folder(value.data() + at, end - at);
        at = end + 1;
        if (IsAbsoluteFolder(folder)) {
            folders.emplace_back(folder);
        }
    }
    return !folders.empty();
}

// The name the system resolved for an open handle, \\?\C:\... with links and `..` resolved.
bool FinalName(HANDLE handle, WideText& name) {
    name.assign(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= name.size()) {
        name.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= name.size()) {
        return false;
    }
    name.resize(length);
    return true;
}

bool FinalFolderName(const WideText& folder, WideText& name) {
    const HANDLE handle =
        CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool ok = FinalName(handle, name);
    CloseHandle(handle);
    return ok;
}

bool SameIgnoringCase(const wchar_t* a, const wchar_t* b, std::size_t length) {
    return CompareStringOrdinal(a, static_cast<int>(length), b, static_cast<int>(length), TRUE) ==
           CSTR_EQUAL;
}

// Whether the resolved name of a file lies inside the resolved folder.
bool Inside(const WideText& file, WideText folder) {
    while (!folder.empty() && folder.back() == L'\\') {
        folder.pop_back();
    }
    return file.size() > folder.size() + 1 && file[folder.size()] == L'\\' &&
           SameIgnoringCase(file.data(), folder.data(), folder.size());
}

// A full name of a file on a drive, or nothing: shares, devices (\\.\, \\?\, and the reserved
// names such as NUL, which resolve to \\.\NUL), streams and a trailing separator are refused.
bool DriveFileName(const WideText& name, WideText& full) {
    if (name.empty() || name.find(L'\0') != WideText::npos) {
        return false;
    }
    DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return false;
    }
    full.assign(length, L'\0');
    length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) {
        return false;
    }
    full.resize(length);
    if (full.size() < 4 || full[1] != L':' || full[2] != L'\\' || full.back() == L'\\') {
        return false;
    }
    return full.find(L':', 2) == WideText::npos;  // a stream (file:name) is no file of its own
}

// Deletes a wide name that lies under a listed folder: the file is opened without following a
// link in its last part, the system's resolved name of what was opened is checked, and the file
// is deleted through that same handle, so nothing renamed meanwhile is deleted in its stead.
bool DeleteListedWide(const WideText& name) {
    WideText full;
    if (!DriveFileName(name, full)) {
        return false;
    }
    std::vector<WideText> folders;
    if (!ReadListedFolders(folders)) {
        return false;
    }
    // No FILE_FLAG_BACKUP_SEMANTICS: a directory cannot be opened, so it is never deleted.
    const HANDLE file = CreateFileW(full.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool deleted = false;
    BY_HANDLE_FILE_INFORMATION info{};
    WideText resolved;
    if (GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0 && FinalName(file, resolved)) {
        for (const WideText& folder : folders) {
            WideText listed;
            if (FinalFolderName(folder, listed) && Inside(resolved, listed)) {
                FILE_DISPOSITION_INFO disposition{};
                disposition.DeleteFile = TRUE;
                deleted = SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                                     sizeof disposition) != 0;
                break;
            }
        }
    }
    CloseHandle(file);
    return deleted;
}

bool Widen(UINT codePage, std::string_view text, WideText& wide) {
    wide.clear();
    if (text.empty()) {
        return true;
    }
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide.assign(static_cast<std::size_t>(length), L'\0');
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), wide.data(), length) == length;
}

// Whether every character of a wide name has its own byte sequence in the ANSI code page, as a
// name the legacy form could pass: a character it lacks would otherwise name a best-fit file.
bool FitsAnsiCodePage(const WideText& wide) {
    BOOL defaulted = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, &defaulted);
    return length > 0 && !defaulted;
}

}  // namespace

bool DeleteNamedFile(std::string_view path) {
    const std::string_view name = TrimText(path);
    WideText wide;
    return !name.empty() && path.find('\0') == std::string_view::npos &&
           Widen(CP_ACP, name, wide) && DeleteListedWide(wide);
}

bool DeleteUtf8NamedFile(std::string_view utf8) {
    const std::string_view name = TrimText(utf8);
    WideText wide;
    return !name.empty() && utf8.find('\0') == std::string_view::npos &&
           Widen(CP_UTF8, name, wide) && FitsAnsiCodePage(wide) && DeleteListedWide(wide);
}

bool DeleteFileAsUser(std::string_view path) {
    const Text name(TrimText(path));
    if (name.empty() || path.find('\0') != std::string_view::npos) {
        return false;
    }
    return DeleteFileA(name.c_str()) != 0;
}

#endif

}  // namespace pelmudf
