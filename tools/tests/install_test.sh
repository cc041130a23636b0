#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a user of the
# installed tree relies on: the files, the library's SONAME, the installed
# tool finding its plug-in, and a consumer built with pkg-config, with
# CMake's find_package and with the source tree as its subproject.
# usage: install_test.sh BUILD_DIR LIBDIR SONAME CONSUMER_DIR SOURCE_DIR
set -euo pipefail
build=$1 libdir=$2 soname=$3 consumer=$4 source=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/tgaiff-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
    echo "install test: $*" >&2
    exit 1
}

for file in include/tgaiff.h bin/tgaiff "$libdir/$soname" "$libdir/libtgaiff.so" "$libdir/pkgconfig/tgaiff.pc" \
    "$libdir/cmake/tgaiff/tgaiffConfig.cmake" "$libdir/cmake/tgaiff/tgaiffConfigVersion.cmake" \
    "$libdir/cmake/tgaiff/tgaiffTargets.cmake"; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
recorded=$(objdump -p "$prefix/$libdir/$soname" | awk '$1 == "SONAME" { print $2 }')
[ "$recorded" = "$soname" ] || fail "the library's SONAME is '$recorded', not '$soname'"

# A sample made by the installed tool, which finds the installed plug-in by itself.
cd "$work"
printf 'P6\n3 2\n255\n' >sample.ppm
printf '\001\002\003\004\005\006\007\010\011\012\013\014\015\016\017\020\021\022' >>sample.ppm
"$prefix/bin/tgaiff" convert sample.ppm sample.tga --rle
info=$("$prefix/bin/tgaiff" info sample.tga)
[ "$info" = "sample.tga: 3 x 2, RGB, 8 bits per sample, run-length compressed, stored top row first, origin top-left, 0 attribute bits" ] ||
    fail "installed tool: $info"
expected="3 x 2, sum 171"

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# The .pc file finds its prefix from where it lies: it must lead into this tree.
[ "$(cd "$(pkg-config --variable=includedir tgaiff)" && pwd -P)" = "$(cd "$prefix/include" && pwd -P)" ] ||
    fail "pkg-config points elsewhere: $(pkg-config --cflags tgaiff)"
# shellcheck disable=SC2046 # the flags are words
cc -std=c99 -Wall -Werror "$consumer/consumer.c" $(pkg-config --cflags --libs tgaiff) \
    -Wl,-rpath,"$(pkg-config --variable=libdir tgaiff)" -o consumer-pkg-config
[ "$(./consumer-pkg-config sample.tga)" = "$expected" ] || fail "pkg-config consumer: $(./consumer-pkg-config sample.tga)"

cmake -S "$consumer" -B consumer-build -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build consumer-build >/dev/null
[ "$(consumer-build/consumer sample.tga)" = "$expected" ] || fail "find_package consumer: $(consumer-build/consumer sample.tga)"

# The same consumer with the source tree inside its own build: only the plug-in is built for it.
cmake -S "$consumer/../subdirectory_consumer" -B subdirectory-build -G Ninja -DTGAIFF_SOURCE_DIR="$source" >/dev/null
cmake --build subdirectory-build --target consumer >/dev/null
[ "$(subdirectory-build/consumer sample.tga)" = "$expected" ] ||
    fail "add_subdirectory consumer: $(subdirectory-build/consumer sample.tga)"
echo "install test: installed tree, tool, pkg-config, find_package and add_subdirectory consumers work"
