# Cross build for Windows with Debian's MinGW-w64 toolchain. Included by the
# per-architecture toolchain files, which set TGAIFF_MINGW_TRIPLET first.
#
# The posix thread-model compilers are the default here because the test
# suite uses std::thread and std::mutex; the library itself needs neither, so
# a build with Debian's default win32-model compilers (pass
# CMAKE_C_COMPILER/CMAKE_CXX_COMPILER) gives the same DLL.
set(CMAKE_SYSTEM_NAME Windows)

if(NOT CMAKE_C_COMPILER)
    set(CMAKE_C_COMPILER ${TGAIFF_MINGW_TRIPLET}-gcc-posix)
endif()
if(NOT CMAKE_CXX_COMPILER)
    set(CMAKE_CXX_COMPILER ${TGAIFF_MINGW_TRIPLET}-g++-posix)
endif()
set(CMAKE_RC_COMPILER ${TGAIFF_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TGAIFF_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine, through a launcher that tells Wine's own rare
# failure to start a program from a failure of the program; the caller
# provides WINEPREFIX.
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
