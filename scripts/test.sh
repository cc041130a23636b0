#!/usr/bin/env bash
# Runs every test of the project: the unit tests built with GCC, again with
# Clang under AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows
# DLLs (32-bit, the plug-in's own platform, and 64-bit) with their tests and a
# host program under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh

# Wine's 32-bit half comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Wine needs the i386 architecture: sudo dpkg --add-architecture i386" >&2
        exit 1
    fi
    dpkg --add-architecture i386
fi
require_packages cmake ninja-build g++ clang clang-format libclang-rt-14-dev libgtest-dev binutils python3-pil \
    googletest g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 \
    libpng-dev imagemagick netpbm pkg-config clang-tidy cppcheck valgrind llvm

bash scripts/check-format.sh

# Each Windows test run gets a fresh Wine prefix, without the prompts to
# install Wine's extras, and a server that stays up between the test
# processes. Making a prefix takes a while, so both are made in the
# background while the native stages build. Wine keeps its server sockets
# under TMPDIR, which is therefore in the same temporary folder.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_root=$(mktemp -d)
wine_tmp="$wine_root/tmp"
mkdir "$wine_tmp"
declare -A wine_boot
stop_wine() {
    local pid prefix
    for pid in "${wine_boot[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    for prefix in "$wine_root"/*/; do
        [ -d "$prefix/drive_c" ] && TMPDIR="$wine_tmp" WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    done
    rm -rf "$wine_root"
}
trap stop_wine EXIT
windows_presets=(mingw32:win32 mingw64:win64)
for entry in "${windows_presets[@]}"; do
    preset=${entry%:*}
    (
        export WINEPREFIX="$wine_root/$preset" WINEARCH="${entry#*:}" TMPDIR="$wine_tmp"
        mkdir -p "$WINEPREFIX"
        wineserver -p
        wineboot --init
    ) >"$wine_root/$preset.log" 2>&1 &
    wine_boot[$preset]=$!
done

jobs=$(nproc)
for preset in default asan; do
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: test"
    ctest --preset "$preset" -j "$jobs"
done

# The DLL alone, built by Debian's default (win32 thread model) compilers:
# the library needs nothing of the posix model that its tests use.
echo "== mingw32-dll: configure and build"
cmake --preset mingw32-dll >/dev/null
cmake --build --preset mingw32-dll -j "$jobs"
cmake -DLIBRARY=build/mingw32-dll/bin/tgaiff.dll -DEXPORTS=exports -DOBJDUMP=i686-w64-mingw32-objdump \
    -P tests/check_pe_tables.cmake

for entry in "${windows_presets[@]}"; do
    preset=${entry%:*}
    started=$SECONDS
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: test under Wine (${entry#*:} prefix)"
    if ! wait "${wine_boot[$preset]}"; then
        cat "$wine_root/$preset.log" >&2
        exit 1
    fi
    # On the plug-in's own platform no test is tried again: a crash fails the
    # stage. The crash once seen there after a test had passed came from
    # 32-bit Wine, which brings the whole process down with SIGSEGV when it
    # ends, at exit, a thread that has not finished starting; the test
    # programs therefore wait at exit until every thread they started is
    # running (tests/win32_settled_exit_test.cpp). A prefix fresh from
    # wineboot --init showed no other crash, so it needs no further settling.
    # 64-bit programs are started by Wine's 32-bit loader handing them to a
    # second process, and that hand-over failed about once in 8000 starts
    # ("ShellExecuteEx failed: Internal error") before the program ran any of
    # its code; until that is understood, a test there is tried once more.
    retry=()
    if [ "$preset" = mingw64 ]; then
        retry=(--repeat until-pass:2)
    fi
    WINEPREFIX="$wine_root/$preset" TMPDIR="$wine_tmp" ctest --preset "$preset" -j "$jobs" "${retry[@]}"
    echo "== $preset: done in $((SECONDS - started)) s"
done

bash scripts/test-hostile.sh
