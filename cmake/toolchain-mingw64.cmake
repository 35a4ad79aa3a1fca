# Cross-building the 64-bit Windows module with Debian's mingw-w64 (g++-mingw-w64-x86-64), for
# 64-bit Firebird servers; its programs run under Wine's 64-bit loader (wine64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PELMUDF_MINGW_TRIPLE x86_64-w64-mingw32)
set(PELMUDF_WINE_NAMES wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
