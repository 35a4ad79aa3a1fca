# Cross-building the 32-bit Windows module with Debian's mingw-w64 (g++-mingw-w64-i686).
# Programs built here run under Wine where it is installed, so CTest can run the Windows tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The win32 thread model: the DLL then needs no pthreads runtime of its own.
find_program(CMAKE_C_COMPILER NAMES i686-w64-mingw32-gcc-win32 i686-w64-mingw32-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES i686-w64-mingw32-g++-win32 i686-w64-mingw32-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES i686-w64-mingw32-windres)
find_program(PELMUDF_OBJDUMP NAMES i686-w64-mingw32-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(PELMUDF_WINE NAMES wine)
if(PELMUDF_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMUDF_WINE})
endif()
