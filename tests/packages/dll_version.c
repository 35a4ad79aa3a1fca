/* Loads each DLL named as Windows does and prints its VERSIONINFO product version, read through
 * the version API as Explorer's Properties read it: "NAME VERSION", one line each. Exits 1 when
 * a DLL does not load or carries no version. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        HMODULE module = LoadLibraryA(argv[i]);
        if (module == NULL) {
            printf("%s does not load (error %lu)\n", argv[i], GetLastError());
            status = 1;
            continue;
        }
        FreeLibrary(module);
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeA(argv[i], &ignored);
        void* info = size ? malloc(size) : NULL;
        char* version = NULL;
        UINT length = 0;
        if (info == NULL || !GetFileVersionInfoA(argv[i], 0, size, info) ||
            !VerQueryValueA(info, "\\StringFileInfo\\040904B0\\ProductVersion", (void**)&version,
                            &length) ||
            length == 0) {
            printf("%s has no version\n", argv[i]);
            status = 1;
        } else {
            printf("%s %s\n", argv[i], version);
        }
        free(info);
    }
    return status;
}
