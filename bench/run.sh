#!/usr/bin/env bash
# Builds the benchmark (preset `bench`) and runs it: every path of the
# plug-in next to memcpy, read(2), write(2), stb_image, Pillow and
# ImageMagick on 4096 x 4096 images. Arguments go to the program (--size N,
# --repetitions N, --only TEXT).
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
exec build/bench/bench/tgaiff_bench "$@"
