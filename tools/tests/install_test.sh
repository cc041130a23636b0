#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a user of the
# installed tree relies on: the files, the library's SONAME, the installed
# tool finding its plug-in, the Python package imported from the installed
# tree, and a consumer built with pkg-config, with CMake's find_package and
# with the source tree as its subproject.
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
for package in libtgaiff0 libtgaiff-dev tgaiff python3-tgaiff; do
    for file in copyright changelog.gz; do
        [ -e "$prefix/share/doc/$package/$file" ] || fail "share/doc/$package/$file is not installed"
    done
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

# The Python package: installed where Debian's python3 reads it for the prefix the build was
# configured with (/usr: the Debian package's folder; /usr/local: its local folder), and imported
# from the installed tree, reading through the installed library that the loader finds by its SONAME.
library=$(realpath "$prefix/$libdir/$soname")
check_python_package() { # configured-prefix install-prefix folder
    local configured=$1 installed=$2 folder=$3 read
    /usr/bin/python3 -c 'import site, sys; sys.exit(sys.argv[1] not in site.getsitepackages())' \
        "$configured/$folder" || fail "python3 does not read $configured/$folder"
    read=$(env -u TGAIFF_LIBRARY PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$installed/$folder" \
        LD_LIBRARY_PATH="$prefix/$libdir" /usr/bin/python3 -c '
import sys, tgaiff
image = tgaiff.imread("sample.tga")
loaded = {line.split()[-1] for line in open("/proc/self/maps") if "libtgaiff.so" in line}
print(image.shape, int(image.sum()), tgaiff.__file__.startswith(sys.argv[1]), *sorted(loaded))' "$installed/$folder")
    [ "$read" = "(2, 3, 3) 171 True $library" ] || fail "Python package installed for $configured: $read"
}
if ! /usr/bin/python3 -c 'import numpy, cffi' 2>/dev/null; then
    echo "install test: the Python package is not checked: python3-numpy and python3-cffi are missing"
    check_python_package() { :; }
fi
cached() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }
configured=$(cached "$build" CMAKE_INSTALL_PREFIX)
folder=$(cached "$build" TGAIFF_PYTHON_INSTALL_DIR)
case $configured in
    /usr | /usr/local) check_python_package "$configured" "$prefix" "$folder" ;;
    *) [ -e "$prefix/$folder/tgaiff/__init__.py" ] || fail "the Python package is not in $folder" ;;
esac
# The README's install under /usr/local, from the sources configured for it (the package alone, staged here).
cmake -S "$source" -B local-build -G Ninja -DCMAKE_INSTALL_PREFIX=/usr/local -DBUILD_TESTING=OFF >/dev/null
cmake --build local-build --target tgaiff_debian_changelog >/dev/null
cmake --install local-build --component python --prefix "$work/local" >/dev/null
check_python_package /usr/local "$work/local" "$(cached local-build TGAIFF_PYTHON_INSTALL_DIR)"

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
echo "install test: installed tree, tool, Python package, pkg-config, find_package and add_subdirectory consumers work"
