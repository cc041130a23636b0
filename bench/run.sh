#!/usr/bin/env bash
# Builds the benchmark (preset `bench`) and runs it: every path of the
# plug-in next to memcpy, read(2), write(2), stb_image, Pillow and
# ImageMagick on 4096 x 4096 images; then its Python part (the package
# against Pillow and imageio, bench/python_bench.py) against the library of
# the same build, which draws the ratios of both parts of this one run as
# docs/speed.png. Arguments go to the program (--size N, --repetitions N,
# --only TEXT); --size and --repetitions go to the Python part too, and a run
# narrowed by --only has no Python part and leaves the chart as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh

# Pillow and ImageMagick are optional: the benchmark names a peer it cannot run.
require_packages cmake ninja-build g++ libstb-dev valgrind

# Debian's own python3, whose Pillow is the system's: a python3 ahead in
# PATH may be another build with other packages, or none.
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    export TGAIFF_BENCH_PYTHON=/usr/bin/python3
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j "${TGAIFF_JOBS:-$(nproc)}" >/dev/null

python_arguments=()
narrowed=0
arguments=("$@")
for ((at = 0; at < ${#arguments[@]}; at++)); do
    case ${arguments[at]} in
        --only) narrowed=1 ;;
        --size | --repetitions) python_arguments+=("${arguments[at]}" "${arguments[at + 1]:-}") ;;
    esac
done
if [ "$narrowed" -eq 1 ]; then
    exec build/bench/bench/tgaiff_bench "$@"
fi

# The Python part needs Debian's numpy, cffi, Pillow, imageio and matplotlib.
require_packages python3-numpy python3-cffi python3-pil python3-imageio python3-matplotlib
c_output=$(mktemp)
trap 'rm -f "$c_output"' EXIT
build/bench/bench/tgaiff_bench "$@" | tee "$c_output"
echo
TGAIFF_LIBRARY="$PWD/build/bench/libtgaiff.so" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 bench/python_bench.py \
    "${python_arguments[@]}" --c-output "$c_output" --chart docs/speed.png
