# What both Windows toolchains share: Debian's mingw-w64 for PELMUDF_MINGW_TRIPLE, the win32
# thread model (the DLL then needs no pthreads runtime of its own), and Wine, where installed,
# to run the programs built here so that CTest can run the Windows tests.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${PELMUDF_MINGW_TRIPLE}-gcc-win32 ${PELMUDF_MINGW_TRIPLE}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PELMUDF_MINGW_TRIPLE}-g++-win32
             ${PELMUDF_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PELMUDF_MINGW_TRIPLE}-windres)
find_program(PELMUDF_OBJDUMP NAMES ${PELMUDF_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${PELMUDF_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(PELMUDF_WINE NAMES ${PELMUDF_WINE_NAMES} PATHS /usr/lib/wine)
if(PELMUDF_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMUDF_WINE})
endif()
