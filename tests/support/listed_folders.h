// The administrator's list of folders for the deletion, made private for a test: a list file in
// a scratch folder of the test's own, which the process's environment names for as long as the
// object lives. It passes the checks a shipped module makes: the test's user owns it and its
// folder and no one else may write them.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace pelmudf::test_support {

inline constexpr char kFolderListVariable[] = "PELMUDF_DELFILE_FOLDERS";

class ListedFolders {
  public:
    explicit ListedFolders(const std::vector<std::filesystem::path>& folders) {
        if (const char* before = getenv(kFolderListVariable)) {
            before_ = before;
        }
        Write(folders);
        setenv(kFolderListVariable, Path().c_str(), 1);
    }
    ~ListedFolders() {
        if (before_) {
            setenv(kFolderListVariable, before_->c_str(), 1);
        } else {
            unsetenv(kFolderListVariable);
        }
    }
    ListedFolders(const ListedFolders&) = delete;
    ListedFolders& operator=(const ListedFolders&) = delete;

    std::filesystem::path Path() const { return scratch_ / "delfile-folders"; }

    // Rewrites the list with other folders; it is read again at each deletion.
    void Write(const std::vector<std::filesystem::path>& folders) const {
        std::ofstream list(Path(), std::ios::trunc);
        list << "# folders under which the deletion may remove files\n";
        for (const auto& folder : folders) {
            list << folder.string() << "\n";
        }
        list.close();
        chmod(Path().c_str(), 0600);
    }

  private:
    const ScratchDir scratch_;
    std::optional<std::string> before_;
};

}  // namespace pelmudf::test_support
