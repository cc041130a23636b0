#!/usr/bin/env bash
# Tests the packages that scripts/package.sh made, as their users would use them:
#
# - The Debian packages hold exactly the files they should, and lintian finds
#   no error and no warning in them. As root, they are
#   installed with dpkg -i; the consumer and the two example hosts are built
#   against /usr and run, the installed tool converts and checks files and
#   its manual page is found; then the packages are purged and the test
#   checks that nothing of them is left. It refuses to start when packages of
#   these names are installed already, so it never replaces or removes a
#   user's own.
# - The Windows zip holds exactly its files; under Wine its tool converts
#   and checks files with the DLL beside it, and the example hosts, built by
#   MinGW against the zip's header and each import library (libtgaiff.dll.a,
#   tgaiff.lib), write and read an image. Wine keeps its prefix and every
#   file it writes in the test's temporary folder unless WINEPREFIX names one.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
repo=$PWD

require_packages cmake ninja-build gcc pkg-config dpkg-dev unzip man-db lintian g++-mingw-w64-i686 wine wine32:i386 \
    python3-numpy python3-cffi

version=$(sed -n 's/^project(tgaiff VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
major=${version%%.*}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
debs=(build/release/packages/{libtgaiff${major},libtgaiff-dev,tgaiff}_"${version}_${arch}".deb
    build/release/packages/python3-tgaiff_"${version}"_all.deb)
# The modules of the Python package, as the source tree holds them.
python_modules=$(cd python && ls tgaiff/*.py)
zip=build/mingw32-dll/packages/tgaiff-$version-win32.zip
for package in "${debs[@]}" "$zip"; do
    [ -f "$package" ] || { echo "test-packages: $package is missing: run scripts/package.sh" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tgaiff-packages-XXXXXX")
installed=0
cleanup() {
    if [ "$installed" = 1 ]; then
        dpkg --purge python3-tgaiff tgaiff libtgaiff-dev "libtgaiff$major" >/dev/null
    fi
    if [ -n "${own_prefix:-}" ]; then
        WINEPREFIX=$own_prefix wineserver -k 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "test-packages: $*" >&2
    exit 1
}

# Exactly these files (and the folders leading to them), in any order.
expect_contents() {
    local name=$1 listed=$2
    shift 2
    local expected
    expected=$(printf '%s\n' "$@" | sort)
    [ "$(sort <<<"$listed")" = "$expected" ] || {
        diff <(echo "$expected") <(sort <<<"$listed") >&2 || true
        fail "$name does not hold what it should (- expected, + found)"
    }
    echo "$name:"
    sed 's/^/  /' <<<"$expected"
}

# The files of a .deb, links as NAME -> TARGET, folders left out.
deb_files() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { name = $6; sub(/^\./, "", name); print name ($7 == "->" ? " -> " $8 : "") }'
}

lib=/usr/lib/$multiarch
# Each package's licence and changelog, in its own documentation folder.
docs() {
    echo "/usr/share/doc/$1/copyright" "/usr/share/doc/$1/changelog.gz"
}
# shellcheck disable=SC2046 # two file names
expect_contents "${debs[0]##*/}" "$(deb_files "${debs[0]}")" \
    "$lib/libtgaiff.so.$major -> libtgaiff.so.$version" "$lib/libtgaiff.so.$version" $(docs "libtgaiff$major")
# shellcheck disable=SC2046 # two file names
expect_contents "${debs[1]##*/}" "$(deb_files "${debs[1]}")" \
    /usr/include/tgaiff.h "$lib/libtgaiff.so -> libtgaiff.so.$major" "$lib/pkgconfig/tgaiff.pc" \
    "$lib/cmake/tgaiff/tgaiffConfig.cmake" "$lib/cmake/tgaiff/tgaiffConfigVersion.cmake" \
    "$lib/cmake/tgaiff/tgaiffTargets.cmake" "$lib/cmake/tgaiff/tgaiffTargets-release.cmake" $(docs libtgaiff-dev)
# shellcheck disable=SC2046 # two file names
expect_contents "${debs[2]##*/}" "$(deb_files "${debs[2]}")" /usr/bin/tgaiff /usr/share/man/man1/tgaiff.1.gz \
    $(docs tgaiff)
# shellcheck disable=SC2046 # file names
expect_contents "${debs[3]##*/}" "$(deb_files "${debs[3]}")" \
    $(sed 's|^|/usr/lib/python3/dist-packages/|' <<<"$python_modules") $(docs python3-tgaiff)
summaries=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Description | head -1; done)
[ "$(sort -u <<<"$summaries" | wc -l)" = 4 ] || fail "two packages share a summary: $summaries"
# Errors and warnings fail the test; lintian's informational tags do not.
if ! lintian --tag-display-limit 0 --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1; then
    # Root gets a note of its own about running lintian, which says nothing of the packages.
    grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" >&2
    fail "lintian finds errors or warnings in the Debian packages"
fi
echo "lintian: no error or warning in the four packages"
dpkg-deb -f "${debs[2]}" Depends | grep -qF "libtgaiff$major (= $version)" ||
    fail "the tool's package does not depend on the plug-in's"
[ "$(dpkg-deb -f "${debs[3]}" Depends)" = "libtgaiff$major (= $version), python3:any, python3-numpy, python3-cffi" ] &&
    [ "$(dpkg-deb -f "${debs[3]}" Suggests)" = "python3-pil, python3-dask, python3-distributed" ] ||
    fail "the Python package's relations: $(dpkg-deb -f "${debs[3]}" Depends Suggests)"
for deb in "${debs[@]}"; do
    echo "  ${deb##*/} depends on: $(dpkg-deb -f "$deb" Depends)"
done

top=tgaiff-$version-win32
expect_contents "${zip##*/}" "$(unzip -Z1 "$zip" | grep -v '/$')" \
    "$top/bin/tgaiff.dll" "$top/bin/tgaiff.exe" "$top/include/tgaiff.h" "$top/lib/libtgaiff.dll.a" \
    "$top/lib/tgaiff.lib" "$top/lib/tgaiff.def" "$top/lib/pkgconfig/tgaiff.pc" \
    "$top/lib/cmake/tgaiff/tgaiffConfig.cmake" "$top/lib/cmake/tgaiff/tgaiffConfigVersion.cmake" \
    "$top/lib/cmake/tgaiff/tgaiffTargets.cmake" "$top/lib/cmake/tgaiff/tgaiffTargets-release.cmake" \
    $(sed "s|^|$top/bin/|" <<<"$python_modules")

# A sample picture: 5 x 4, values that are not runs.
sample() {
    printf 'P6\n5 4\n255\n' >"$1"
    for value in $(seq 1 60); do printf "\\$(printf '%03o' $((value * 13 % 256)))" >>"$1"; done
}

# The example hosts with the tool as the judge: write_image's files check
# whole, and read_image gives the pixels the tool gives. $1 runs a program
# ("" natively, "wine" for Windows), $2 and $3 are the example programs, $4
# the tool.
run_examples() {
    local run=$1 writer=$2 reader=$3 tool=$4 kind options
    for kind in gray palette rgb rgb16; do
        for options in "" rle; do
            # shellcheck disable=SC2086 # a program runner and an option, or none
            $run "$writer" "$kind.tga" $kind $options
            [ "$($run "$tool" check "$kind.tga" | tr -d '\r')" = "$kind.tga: OK" ] ||
                fail "$writer $kind $options: the tool finds the file faulty"
            # 16-bit pixels come as 8-bit samples to the reader, as 5-bit ones to the tool.
            [ "$kind" = rgb16 ] && continue
            $run "$reader" "$kind.tga" >"$kind.pam"
            $run "$tool" convert "$kind.tga" "$kind-tool.pam"
            cmp -s "$kind.pam" "$kind-tool.pam" || fail "$reader $kind $options: not the pixels the tool reads"
        done
    done
}

echo "== Debian packages: install, use, purge"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing the Debian packages needs root"
else
    for name in python3-tgaiff tgaiff libtgaiff-dev "libtgaiff$major"; do
        if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed'; then
            fail "the package $name is installed on this machine already; this test installs and purges its own"
        fi
    done
    installed=1
    # Another installation may hold dpkg's lock for a while: wait for it, not for the test.
    for attempt in $(seq 1 60); do
        if dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1; then
            break
        fi
        grep -q 'lock' "$work/dpkg.log" && [ "$attempt" -lt 60 ] || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
        sleep 5
    done
    mkdir "$work/deb"
    cd "$work/deb"
    sample sample.ppm
    tgaiff convert sample.ppm sample.tga --rle
    [ "$(tgaiff check sample.tga)" = "sample.tga: OK" ] || fail "the installed tool cannot check its own file"
    [ "$(tgaiff --version | tail -1)" = "plug-in $version: $lib/libtgaiff.so.$major" ] ||
        fail "the installed tool does not take the installed plug-in: $(tgaiff --version)"
    [ "$(man -w tgaiff)" = /usr/share/man/man1/tgaiff.1.gz ] || fail "man does not find the manual page"
    consumer=$repo/tools/tests/consumer
    # The system's folders are the compiler's own: pkg-config names the library alone.
    [ "$(pkg-config --cflags --libs tgaiff | xargs)" = "-ltgaiff" ] ||
        fail "pkg-config --cflags --libs tgaiff prints '$(pkg-config --cflags --libs tgaiff)', not -ltgaiff"
    cc -std=c99 -Wall -Werror "$consumer/consumer.c" $(pkg-config --cflags --libs tgaiff) -o consumer-pkg-config
    cmake -S "$consumer" -B consumer-build -G Ninja >/dev/null
    cmake --build consumer-build >/dev/null
    for program in ./consumer-pkg-config consumer-build/consumer; do
        [ "$("$program" sample.tga)" = "5 x 4, sum 7662" ] || fail "$program: $("$program" sample.tga)"
    done
    cmake -S "$repo/examples" -B examples-build -G Ninja -DCMAKE_C_FLAGS=-Werror >/dev/null
    cmake --build examples-build >/dev/null
    run_examples "" examples-build/write_image examples-build/read_image tgaiff
    # The installed Python package, with the installed library and nothing of the source tree, reads
    # what the installed tool wrote and writes what the tool checks.
    env -u PYTHONPATH -u TGAIFF_LIBRARY /usr/bin/python3 -c '
import numpy, tgaiff
assert tgaiff.__file__ == "/usr/lib/python3/dist-packages/tgaiff/__init__.py", tgaiff.__file__
assert tgaiff.library_path == "libtgaiff.so.0", tgaiff.library_path
pixels = tgaiff.imread("sample.tga")
assert pixels.shape == (4, 5, 3) and int(pixels.sum(dtype=numpy.int64)) == 7662
tgaiff.imwrite("python.tga", pixels[::-1], compression="rle")
' || fail "the installed Python package does not read and write through the installed plug-in"
    [ "$(tgaiff check python.tga)" = "python.tga: OK" ] || fail "the tool finds the Python package's file faulty"
    cd "$repo"
    dpkg --purge python3-tgaiff tgaiff libtgaiff-dev "libtgaiff$major" >/dev/null
    installed=0
    for file in /usr/bin/tgaiff /usr/include/tgaiff.h "$lib/libtgaiff.so.$major" "$lib/cmake/tgaiff" \
        /usr/share/man/man1/tgaiff.1.gz /usr/lib/python3/dist-packages/tgaiff; do
        [ ! -e "$file" ] || fail "$file is left after the purge"
    done
    ! ldconfig -p | grep -q libtgaiff || fail "the loader's cache still names libtgaiff"
    echo "installed, used by the tool, the consumers, the examples and Python, and purged without a trace"
fi

echo "== Windows zip: the tool and the examples under Wine"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${WINEPREFIX:-}" ]; then
    own_prefix=$work/wine-prefix
    export WINEPREFIX=$own_prefix WINEARCH=win32 HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
        XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache TMPDIR=$work/tmp
    mkdir -p "$HOME" "$TMPDIR"
    wineboot --init >/dev/null 2>&1
fi
mkdir "$work/zip"
unzip -q "$zip" -d "$work/zip"
windows=$work/zip/$top
cd "$work/zip"
sample sample.ppm
wine "$windows/bin/tgaiff.exe" convert sample.ppm sample.tga
wine "$windows/bin/tgaiff.exe" convert sample.tga back.ppm
cmp -s sample.ppm back.ppm || fail "the zip's tool changed the pixels of a round trip"
for library in libtgaiff.dll.a tgaiff.lib; do
    for example in read_image write_image; do
        i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror -I "$windows/include" \
            "$repo/examples/$example.c" "$windows/lib/$library" -o "$windows/bin/$example.exe"
    done
    run_examples wine "$windows/bin/write_image.exe" "$windows/bin/read_image.exe" "$windows/bin/tgaiff.exe"
    echo "examples linked with $library: they write and read through the zip's DLL"
done
echo "test-packages: the Debian packages and the Windows zip work"
