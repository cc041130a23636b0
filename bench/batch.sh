#!/usr/bin/env bash
# The batch form of the tool against the ways an asset pipeline converts many
# files today: COUNT PNG files of SIZE x SIZE to run-length TGA and those TGA
# files back to PNG, by `tgaiff convert --out-dir` at -j 1 and at -j N up to
# the processors, a shell loop of one-file `tgaiff convert` runs,
# ImageMagick's `mogrify` (as it comes, and held to one thread) and a Pillow
# loop in one Python process. Prints files a second, each the best of
# REPETITIONS runs (the machine's other work only ever slows a run down), and
# the ratios the batch form aims at. The files lie in a new folder below
# --folder (default: TMPDIR or /tmp); below /dev/shm the disk is out of the
# picture, and with it the one cost only tgaiff pays: it syncs each output to
# the disk before the output takes its name, where the peers write and go on.
# Run by hand, never by the tests.
# usage: bench/batch.sh [--count N] [--size N] [--repetitions N] [--jobs "1 2 4"] [--folder DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
source scripts/release-builds.sh

count=2000 size=256 repetitions=3 job_counts="" below=${TMPDIR:-/tmp}
while [ $# -gt 0 ]; do
    case $1 in
        --count) count=$2 ;;
        --size) size=$2 ;;
        --repetitions) repetitions=$2 ;;
        --jobs) job_counts=$2 ;;
        --folder) below=$2 ;;
        *)
            echo "usage: bench/batch.sh [--count N] [--size N] [--repetitions N] [--jobs \"1 2 4\"] [--folder DIR]" >&2
            exit 2
            ;;
    esac
    shift 2
done
processors=$(nproc)
if [ -z "$job_counts" ]; then
    job_counts=1
    for ((n = 2; n < processors; n *= 2)); do job_counts+=" $n"; done
    [ "$processors" -le 1 ] || job_counts+=" $processors"
fi

require_packages cmake ninja-build g++ libpng-dev imagemagick python3-pil python3-numpy
folder=$(configure_release_build gcc)
cmake --build "$folder" -j "${TGAIFF_JOBS:-$processors}" --target tgaiff tgaiff_tool >/dev/null
tool=$PWD/$folder/tgaiff
python=/usr/bin/python3
peers=$PWD/bench/batch_peers.py

work=$(mktemp -d "$below/tgaiff-batch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "making $count PNG files of $size x $size in $work" >&2
"$python" "$peers" make "$count" "$size" "$work/png"
"$tool" convert --quiet --rle -j "$processors" "$work"/png/*.png --out-dir "$work/tga" --to tga 2>/dev/null

# best_seconds OUT COMMAND...: runs COMMAND (which writes into OUT, made empty
# before each run) REPETITIONS times and prints the shortest wall time.
best_seconds() {
    local out=$1 best="" started ended seconds
    shift
    for ((run = 0; run < repetitions; ++run)); do
        rm -rf "$out" && mkdir -p "$out"
        started=$(date +%s%N)
        "$@" >/dev/null 2>"$work/said" || { cat "$work/said" >&2; echo "batch bench: $* failed" >&2; exit 1; }
        ended=$(date +%s%N)
        seconds=$(awk -v n=$((ended - started)) 'BEGIN { printf "%.3f", n / 1e9 }')
        if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
    done
    local made
    made=$(find "$out" -type f | wc -l)
    [ "$made" = "$count" ] || { echo "batch bench: $* made $made files, not $count" >&2; exit 1; }
    echo "$best"
}

# One file a process, as a shell loop over the one-file form does it.
shell_loop() {
    local in=$1 ending=$2 out=$3 file name
    shift 3
    for file in "$in"/*; do
        name=$(basename "$file")
        "$tool" convert "$file" "$out/${name%.*}.$ending" "$@"
    done
}

rate() { awk -v n="$count" -v s="$1" 'BEGIN { printf "%.0f", n / s }'; }

for direction in "png tga" "tga png"; do
    from=${direction% *} to=${direction#* }
    in=$work/$from out=$work/out
    options=()
    [ "$to" = tga ] && options=(--rle)
    magick_options=()
    [ "$to" = tga ] && magick_options=(-compress RLE)
    echo
    echo "$count files of $size x $size, $from to $to$([ "$to" = tga ] && echo " (run-length)"), files a second"
    echo "(best of $repetitions runs, $processors processors, in $(df --output=fstype "$work" | tail -1) at $below)"
    declare -A rates=()
    for jobs in $job_counts; do
        seconds=$(best_seconds "$out" "$tool" convert --quiet -j "$jobs" "${options[@]}" "$in"/*."$from" --out-dir "$out" --to "$to")
        rates[j$jobs]=$(rate "$seconds")
        if [ "$jobs" = 1 ]; then
            rm -rf "$work/j1" && mv "$out" "$work/j1"
        else
            diff -r -q "$work/j1" "$out" >/dev/null || { echo "batch bench: -j $jobs wrote other bytes than -j 1" >&2; exit 1; }
        fi
        printf '  %-44s %8s\n' "tgaiff convert --out-dir -j $jobs" "${rates[j$jobs]}"
    done
    seconds=$(best_seconds "$out" shell_loop "$in" "$to" "$out" "${options[@]}")
    printf '  %-44s %8s\n' "shell loop of tgaiff convert IN OUT" "$(rate "$seconds")"
    seconds=$(best_seconds "$out" mogrify -path "$out" -format "$to" "${magick_options[@]}" "$in"/*."$from")
    rates[mogrify]=$(rate "$seconds")
    printf '  %-44s %8s\n' "mogrify -format $to" "${rates[mogrify]}"
    seconds=$(best_seconds "$out" mogrify -limit thread 1 -path "$out" -format "$to" "${magick_options[@]}" "$in"/*."$from")
    rates[mogrify1]=$(rate "$seconds")
    printf '  %-44s %8s\n' "mogrify -limit thread 1 -format $to" "${rates[mogrify1]}"
    seconds=$(best_seconds "$out" "$python" "$peers" convert "$in" "$out" "$to")
    rates[pillow]=$(rate "$seconds")
    printf '  %-44s %8s\n' "Pillow loop in one Python process" "${rates[pillow]}"

    fastest=0
    for peer in mogrify mogrify1 pillow; do
        [ "${rates[$peer]}" -gt "$fastest" ] && fastest=${rates[$peer]}
    done
    awk -v t="${rates[j1]}" -v p="$fastest" \
        'BEGIN { printf "  -j 1 against the fastest one-process peer: %.2f x (aim: at least 3)\n", t / p }'
    for jobs in $job_counts; do
        [ "$jobs" = 1 ] && continue
        awk -v t="${rates[j$jobs]}" -v one="${rates[j1]}" -v n="$jobs" \
            'BEGIN { printf "  -j %d against -j 1: %.2f x (aim: at least %.1f)\n", n, t / one, 0.7 * n }'
    done
    unset rates
done
