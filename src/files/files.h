// File removal on the host's request.
//
// The library runs inside a database server with the server's rights over the machine's files,
// and anyone who may declare a function can name its entry point. So a database reaches the
// deletion only where the machine's administrator has allowed it: in folders named by a list
// that only the administrator can write, and that no install makes. Without the list every
// deletion answers "not deleted".
//
//   Linux:   /etc/pelmudf/delfile-folders, one absolute folder a line, owned by root and
//            writable by no one else, in folders of the same kind. The server's own
//            environment may name another list in PELMUDF_DELFILE_FOLDERS (for test servers);
//            it must pass the same checks, but may also belong to the server's own account.
//   Windows: HKEY_LOCAL_MACHINE\SOFTWARE\PelmUdf, value DelFileFolders (REG_MULTI_SZ, one
//            folder each), which only Administrators can write.
//
// A name is deleted only when its folder, with `..` and symbolic links resolved, lies under a
// listed folder; the last component is then removed from that resolved folder without being
// followed, so that a link swapped in meanwhile cannot send the removal elsewhere. One named
// file is removed with the system's single-file call: no shell, no pattern expansion, no
// recursion, and a directory is never removed. Whatever is refused is reported as not deleted,
// without a reason.
#pragma once

#include <string_view>
#include <vector>

#include "text/text.h"

namespace pelmudf {

// The deletion a database reaches: removes the file named by path (trimmed of surrounding
// blanks and control bytes, in the system's own encoding: bytes on Linux, the ANSI code page
// on Windows) when it lies under a folder of the administrator's list. A symbolic link is
// removed itself, not its target. No list, a name outside its folders, an empty name, a name
// holding a NUL byte, a directory, a missing file or a refusal by the system give false.
bool DeleteNamedFile(std::string_view path);

// The same for a name in UTF-8 (a UTF8 parameter). On Linux the bytes go to the system as they
// are; on Windows a name with a character the ANSI code page lacks gives false, never a
// best-fit file.
bool DeleteUtf8NamedFile(std::string_view utf8);

// The pelmudf command's deletion, with the rights of the user who runs it and no list: the
// command is never reached from a database. Otherwise as DeleteNamedFile.
bool DeleteFileAsUser(std::string_view path);

// The folders of a list's text: one a line, blank lines and lines starting with # left out,
// spaces, tabs and a CR around a line trimmed, a line that is not an absolute folder left out.
// False (and no folders) for a text that is too long or holds a NUL byte, which no list an
// administrator writes does.
bool ParseFolderList(std::string_view list, std::vector<Text>& folders);

#ifndef _WIN32
// The folders of the list file at path, an absolute name: false unless it is a regular file,
// owned by root or by owner, writable by no one else, and every folder on the way to it is
// owned by root or by owner and writable by no one else (or sticky, as /tmp is).
bool ReadFolderList(const char* path, unsigned owner, std::vector<Text>& folders);

// Whether path (as DeleteNamedFile takes it) names an entry lying under one of folders, its
// folder part resolved. On true, *directory holds the resolved folder open (the caller closes
// it) and *last the entry's name in it.
bool ResolveUnderFolders(std::string_view path, const std::vector<Text>& folders, int* directory,
                         Text* last);
#endif

}  // namespace pelmudf
