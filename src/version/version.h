// What a server's copy of the library is: its version and the generation of its key rules.
#pragma once

#include <string_view>

#include "text/text.h"

namespace pelmudf {

// "1.1.0 keys-1": the project's version, as `pelmudf --version` prints it, a space, and
// "keys-" with the generation of the key rules (phonetic/generation.h). The same for as long
// as the module is loaded.
std::string_view LibraryVersion();

// PL_VERSION(), which takes no argument: LibraryVersion() in result.
void WriteLibraryVersion(Text& result);

}  // namespace pelmudf
