// File removal on the host's request.
//
// One named file is removed with the system's single-file call: no shell, no pattern expansion,
// no recursion, and a directory is never removed. Whatever the system refuses is reported as
// not deleted, without a reason.
#pragma once

#include <string_view>

namespace pelmudf {

// Removes the file named by path with its surrounding blanks trimmed; true when the system
// removed it. A symbolic link is removed itself, not its target. An empty name, a name holding a
// NUL byte, a directory, a missing file or a refusal by the system give false.
bool DeleteNamedFile(std::string_view path);

}  // namespace pelmudf
