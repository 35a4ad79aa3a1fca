#include "files/files.h"

#include "text/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pelmudf {

bool DeleteNamedFile(std::string_view path) {
    const Text name(TrimText(path));
    // The system reads the name up to its first NUL; a name with one inside would remove some
    // other file than the one named.
    if (name.empty() || name.find('\0') != Text::npos) {
        return false;
    }
#ifdef _WIN32
    return DeleteFileA(name.c_str()) != 0;
#else
    // unlink refuses directories (EISDIR on Linux), so one is never removed.
    return unlink(name.c_str()) == 0;
#endif
}

}  // namespace pelmudf
