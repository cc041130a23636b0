# 32-bit x86 Windows: the plug-in's own platform.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TGAIFF_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
