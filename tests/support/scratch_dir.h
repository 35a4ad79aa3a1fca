// A fresh directory under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pelmudf::test_support {

// Ties a directory's life to an object's: the constructor makes it, the destructor deletes the
// tree.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = "/tmp/pelmudf-test-XXXXXX";
        // mkdtemp writes the real name over the X's, so pattern must be writable and is copied
        // only afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch directory");
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        // With an error_code a failed removal is dropped; an exception leaving a destructor would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace pelmudf::test_support
