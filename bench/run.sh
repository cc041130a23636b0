#!/usr/bin/env bash
# Builds the benchmark (preset `bench`) and runs it: every path of the
# plug-in next to memcpy, read(2), write(2) and stb_image on 4096 x 4096
# images. Arguments go to the program (--size N, --repetitions N, --only TEXT).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh

require_packages cmake ninja-build g++ libstb-dev valgrind

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
exec build/bench/bench/tgaiff_bench "$@"
