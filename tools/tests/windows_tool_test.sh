#!/usr/bin/env bash
# The Windows tool end to end under Wine, loading the tgaiff.dll beside it:
# Netpbm (and PNG when the tool has it) to TGA and back, info, check, pipes,
# a cut file with --partial, files beyond 2 GiB, the failure messages, and
# the batch form over a folder tree on several threads. The caller provides the
# Wine prefix (WINEPREFIX) and keeps Wine's files in the test's folder.
# usage: windows_tool_test.sh TGAIFF_EXE VERSION HAS_PNG
set -euo pipefail
tool=$1 version=$2 has_png=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/tgaiff-windows-tool-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
    echo "windows tool test: $*" >&2
    exit 1
}

# Runs the tool; standard output and error without Windows line ends.
run() {
    local status=0
    wine "$tool" "$@" >out.txt 2>err.txt || status=$?
    tr -d '\r' <out.txt >out && tr -d '\r' <err.txt >err
    return "$status"
}

expect() {
    local want_status=$1 want_out=$2 want_err=$3
    shift 3
    local status=0
    run "$@" || status=$?
    [ "$status" = "$want_status" ] || fail "tgaiff $*: exit status $status, not $want_status: $(cat err)"
    [ "$(cat out)" = "$want_out" ] || fail "tgaiff $*: printed '$(cat out)', not '$want_out'"
    [ "$(cat err)" = "$want_err" ] || fail "tgaiff $*: said '$(cat err)', not '$want_err'"
}

# A 4 x 3 picture in the form the tool writes PPM, so the round trip compares byte for byte.
printf 'P6\n4 3\n255\n' >rgb.ppm
for value in $(seq 1 36); do printf "\\$(printf '%03o' $((value * 7 % 256)))" >>rgb.ppm; done

dll_path=$(winepath -w "$(dirname "$tool")/tgaiff.dll" 2>/dev/null)
expect 0 "tgaiff $version
plug-in $version: $dll_path" "" --version

for options in "" "--rle"; do
    # shellcheck disable=SC2086 # no options or one
    expect 0 "" "" convert rgb.ppm rgb.tga $options
    expect 0 "" "" convert rgb.tga back.ppm
    cmp -s rgb.ppm back.ppm || fail "PPM to TGA ${options:-uncompressed} and back changed the pixels"
done
expect 0 "rgb.tga: 4 x 3, RGB, 8 bits per sample, run-length compressed, stored top row first, origin top-left, 0 attribute bits" "" info rgb.tga
expect 0 "rgb.tga: OK" "" check rgb.tga
# Bottom row first with an ID field, and an extension area found from the
# file's end: its footer follows the 495-byte area appended to the pixels.
expect 0 "" "" convert rgb.ppm up.tga --bottom-up --id "made on Windows"
expect 0 "" "" convert up.tga up.ppm
cmp -s rgb.ppm up.ppm || fail "a bottom-up TGA file changed the picture"
offset=$(stat -c %s up.tga)
{
    cat up.tga
    printf '\357\001' && head -c 492 /dev/zero && printf '\003'
    printf "\\$(printf '%03o' $((offset % 256)))\\$(printf '%03o' $((offset / 256)))\\000\\000"
    printf '\000\000\000\000TRUEVISION-XFILE.\000'
} >extended.tga
expect 0 "extended.tga: 4 x 3, RGB, 8 bits per sample, uncompressed, stored bottom row first, origin bottom-left, 0 attribute bits, ID \"made on Windows\", extension area with attributes type 3 (alpha)" "" \
    info extended.tga

if [ "$has_png" = 1 ]; then
    expect 0 "" "" convert rgb.tga rgb.png
    expect 0 "" "" convert rgb.png from-png.tga
    expect 0 "" "" convert from-png.tga from-png.ppm
    cmp -s rgb.ppm from-png.ppm || fail "TGA to PNG and back changed the pixels"
else
    expect 1 "" "tgaiff convert: this tgaiff was built without libpng: it handles PNM and TGA only" \
        convert rgb.tga rgb.png
    [ ! -e rgb.png ] || fail "a refused PNG output was written"
fi

# Pipes: standard input and output in binary mode.
wine "$tool" convert - - --to tga <rgb.ppm 2>err.txt | wine "$tool" convert - - --to ppm >piped.ppm 2>>err.txt ||
    fail "the pipe failed: $(cat err.txt)"
cmp -s rgb.ppm piped.ppm || fail "PPM through two pipes changed the pixels"

# A cut file: told as such, and written in part with --partial.
head -c 50 rgb.tga >cut.tga
expect 1 "cut.tga: FAILED: the file ends before line 3 of 3 (truncated)" "tgaiff check: 1 of 1 files failed" \
    check cut.tga
expect 3 "" "tgaiff: cut.tga: the file ends before line 3 of 3 (truncated)
tgaiff: cut.ppm: partial image: lines 3 to 3 of 3 are missing and written as zero (rows 3 to 3 from the top)" \
    convert cut.tga cut.ppm --partial
# The PPM header (11 bytes) and the two whole lines (12 bytes each) are kept; the third line is zero.
cmp -s <(head -c 35 cut.ppm) <(head -c 35 rgb.ppm) || fail "--partial lost the lines the file has"
[ "$(tail -c 12 cut.ppm | od -An -tu1 | tr -s ' \n' ' ')" = " 0 0 0 0 0 0 0 0 0 0 0 0 " ] ||
    fail "--partial did not zero the missing line"

# Files beyond 2 GiB, sparse: zero bytes are black rows when uncompressed and
# one-pixel raw packets of black when run-length. Grey, 65535 pixels wide,
# top row first; the uncompressed one is cut by one byte in its last line and
# checked whole (a billion one-pixel packets take the 32-bit tool too long).
grey_header() { # image type, height
    printf "\\000\\000\\$(printf '%03o' "$1")\\000\\000\\000\\000\\000\\000\\000\\000\\000\\377\\377"
    printf "\\$(printf '%03o' $(($2 % 256)))\\$(printf '%03o' $(($2 / 256)))\\010\\040"
}
grey_header 11 16400 >large.tga
truncate -s $((18 + 2 * 65535 * 16400)) large.tga
grey_header 3 32800 >cut-large.tga
truncate -s $((18 + 65535 * 32800 - 1)) cut-large.tga
expect 0 "large.tga: 65535 x 16400, grey, 8 bits per sample, run-length compressed, stored top row first, origin top-left, 0 attribute bits" "" \
    info large.tga
expect 1 "cut-large.tga: FAILED: the file ends before line 32800 of 32800 (truncated)" \
    "tgaiff check: 1 of 1 files failed" check cut-large.tga
rm large.tga cut-large.tga
# A PPM beyond 4 GiB is measured in 64 bits: the 32-bit tool refuses it for
# its memory, not as a file that ends early.
if file "$tool" | grep -q 'PE32 executable'; then
    printf 'P6\n65535 22000\n255\n' >large.ppm
    truncate -s $((19 + 65535 * 22000 * 3)) large.ppm
    expect 1 "" "tgaiff: large.ppm: holding the image: it is larger than this system's memory can address" \
        convert large.ppm large.tga
    rm large.ppm
fi

expect 1 "" "tgaiff: missing.tga: opening for reading: opening the file failed (No such file or directory)" \
    convert missing.tga out.ppm
expect 2 "" "tgaiff convert: standard output needs --to FORMAT (see tgaiff convert --help)" convert rgb.tga -
# The batch form: a tree with a broken file and a file of another format, on
# three threads and on one, the same bytes as the one-file form.
mkdir -p tree/a tree/b/c
cp rgb.ppm tree/a/rgb.ppm
printf 'P5\n3 2\n255\nabcdef' >tree/b/c/grey.pgm
printf 'P6\n4 3\n255\nabc' >tree/b/cut.ppm
echo notes >tree/notes.txt
for jobs in 3 1; do
    status=0
    run convert --recursive tree --out-dir "out$jobs" --to tga --rle -j "$jobs" || status=$?
    [ "$status" = 1 ] || fail "batch -j $jobs: exit status $status, not 1: $(cat err)"
    [ "$(tail -1 err)" = "converted 2 of 3 files, 1 failed, 1 skipped" ] || fail "batch -j $jobs: $(cat err)"
    grep -q '^tgaiff: tree.b.cut\.ppm: reading the PPM pixels: the file ends early$' err ||
        fail "batch -j $jobs does not name the cut file: $(cat err)"
    [ "$(cd "out$jobs" && find . -type f | sort | tr '\n' ' ')" = "./a/rgb.tga ./b/c/grey.tga " ] ||
        fail "batch -j $jobs wrote $(cd "out$jobs" && find . -type f)"
done
for name in a/rgb b/c/grey; do
    cmp -s "out3/$name.tga" "out1/$name.tga" || fail "$name.tga differs between -j 3 and -j 1"
done
expect 0 "" "" convert tree/a/rgb.ppm one.tga --rle
cmp -s one.tga out3/a/rgb.tga || fail "the batch's rgb.tga is not the one-file form's"
status=0
run convert rgb.ppm tree/a/rgb.ppm --out-dir out9 --to tga || status=$?
[ "$status" = 2 ] && [ ! -e out9 ] && grep -q "^tgaiff convert: 'rgb.ppm' and 'tree/a/rgb.ppm' would both be" err ||
    fail "a clash in a batch: exit status $status, $(cat err)"
# Windows names the files below a folder with its own separator.
run check --recursive out3 -j 2 || fail "check --recursive: $(cat err)"
[ "$(tr '\\' / <out)" = "out3/a/rgb.tga: OK
out3/b/c/grey.tga: OK" ] || fail "check --recursive printed $(cat out)"

echo "windows tool test: tgaiff.exe converts, checks, pipes and reports under Wine"
