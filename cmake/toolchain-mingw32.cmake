# Cross-building the 32-bit Windows module with Debian's mingw-w64 (g++-mingw-w64-i686), for
# 32-bit Firebird servers; its programs run under Wine's 32-bit loader (wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PELMUDF_MINGW_TRIPLE i686-w64-mingw32)
set(PELMUDF_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
