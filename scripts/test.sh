#!/usr/bin/env bash
# Runs every test of the project: the plain Release builds with GCC and with
# Clang (configured without a preset, as a packager would) and their tests,
# the Python package's tests against the GCC build, the tests again with
# Clang under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows DLLs (32-bit, the plug-in's own
# platform, and 64-bit) with their tests, a host program and the Windows tool
# under Wine, the Debian packages and the Windows zip (made, installed, used
# and removed), and then the hostile-input stages (scripts/test-hostile.sh).
# Ends with the time each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
source scripts/release-builds.sh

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
    libpng-dev imagemagick netpbm pkg-config clang-tidy cppcheck valgrind llvm \
    dpkg-dev file unzip groff-base man-db libstb-dev lintian python3-numpy python3-cffi python3-pytest \
    python3-dask python3-distributed python3-pip python3-setuptools python3-wheel python3-venv

timings=()
stage_started=$SECONDS
stage_name=""
# Starts a stage: prints its name and notes the time of the one before.
stage() {
    if [ -n "$stage_name" ]; then
        timings+=("$(printf '  %-58s %5d s' "$stage_name" $((SECONDS - stage_started)))")
    fi
    stage_name=$1
    stage_started=$SECONDS
    [ -z "$stage_name" ] || echo "== $stage_name"
}

stage "format"
bash scripts/check-format.sh

# Each Windows test run gets a fresh Wine prefix, without the prompts to
# install Wine's extras, and a server that stays up between the test
# processes. Making a prefix takes a while, so both are made in the
# background while the native stages build. Wine keeps its server sockets
# under TMPDIR, and writes folders and menu entries into the home folder
# (~/.config/menus, ~/.local/share/applications, ...): both are in the same
# temporary folder, named by every Wine run's environment.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_root=$(mktemp -d)
wine_tmp="$wine_root/tmp"
wine_home="$wine_root/home"
mkdir "$wine_tmp" "$wine_home"
wine_env=(HOME="$wine_home" XDG_CONFIG_HOME="$wine_home/.config" XDG_DATA_HOME="$wine_home/.local/share"
    XDG_CACHE_HOME="$wine_home/.cache" XDG_STATE_HOME="$wine_home/.local/state" TMPDIR="$wine_tmp")
declare -A wine_boot
stop_wine() {
    local pid prefix
    for pid in "${wine_boot[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    for prefix in "$wine_root"/*/; do
        [ -d "$prefix/drive_c" ] && env "${wine_env[@]}" WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    done
    rm -rf "$wine_root"
}
trap stop_wine EXIT
windows_presets=(mingw32:win32 mingw64:win64)
for entry in "${windows_presets[@]}"; do
    preset=${entry%:*}
    (
        export "${wine_env[@]}" WINEPREFIX="$wine_root/$preset" WINEARCH="${entry#*:}"
        mkdir -p "$WINEPREFIX"
        wineserver -p
        wineboot --init
    ) >"$wine_root/$preset.log" 2>&1 &
    wine_boot[$preset]=$!
done

jobs=${TGAIFF_JOBS:-$(nproc)}
for compiler in gcc clang; do
    stage "release ($compiler, plain Release build): configure and build"
    folder=$(configure_release_build "$compiler")
    cmake --build "$folder" -j "$jobs"
    stage "release ($compiler): test"
    ctest --test-dir "$folder" -j "$jobs" --output-on-failure --no-tests=error
    if [ "$compiler" = gcc ]; then
        # The Python package against the library just built, with Debian's own interpreter (never one
        # first on PATH); no bytecode or cache is written into the tree. Any exit but 0 fails the
        # stage, 5 (no tests collected) included.
        stage "python: the package's tests against the gcc build"
        TGAIFF_LIBRARY="$PWD/$folder/libtgaiff.so" PYTHONDONTWRITEBYTECODE=1 \
            /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests
    fi
done

stage "asan: configure and build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
stage "asan: test"
ctest --preset asan -j "$jobs"

# The DLL and the tool alone, built by Debian's default (win32 thread model)
# compilers, as the zip ships them: the library needs nothing of the posix
# model that its tests use.
stage "mingw32-dll: configure and build"
cmake --preset mingw32-dll >/dev/null
cmake --build --preset mingw32-dll -j "$jobs"
cmake -DLIBRARY=build/mingw32-dll/bin/tgaiff.dll -DEXPORTS=exports -DOBJDUMP=i686-w64-mingw32-objdump \
    -P tests/check_pe_tables.cmake

for entry in "${windows_presets[@]}"; do
    preset=${entry%:*}
    stage "$preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    stage "$preset: test under Wine (${entry#*:} prefix)"
    if ! wait "${wine_boot[$preset]}"; then
        cat "$wine_root/$preset.log" >&2
        exit 1
    fi
    # No test is tried again: a crash fails the stage. The crash once seen there after a test had passed came from
    # 32-bit Wine, which brings the whole process down with SIGSEGV when it
    # ends, at exit, a thread that has not finished starting; the test
    # programs therefore wait at exit until every thread they started is
    # running (tests/win32_settled_exit_test.cpp). A prefix fresh from
    # wineboot --init showed no other crash, so it needs no further settling.
    # A 64-bit test program failed to start about once in 5000 runs, with no
    # output of its own and Wine's launcher saying "ShellExecuteEx failed";
    # cmake/wine-run.sh starts such a program once more and passes on every
    # other result, so nothing a test program does is retried.
    env "${wine_env[@]}" WINEPREFIX="$wine_root/$preset" ctest --preset "$preset" -j "$jobs"
done

stage "packages: make, install, use and remove"
bash scripts/package.sh
env "${wine_env[@]}" WINEPREFIX="$wine_root/mingw32" bash scripts/test-packages.sh

stage "hostile input (scripts/test-hostile.sh)"
bash scripts/test-hostile.sh
stage ""
echo "== time of each stage ($jobs jobs on $(nproc) processors)"
printf '%s\n' "${timings[@]}"
printf '  %-58s %5d s\n' "all" "$SECONDS"
