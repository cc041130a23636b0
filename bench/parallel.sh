#!/usr/bin/env bash
# Builds the benchmark (preset `bench`) and runs the parallel-reading one:
# 8 readers on threads, one handle each, of disjoint row blocks of one
# 8192 x 8192 run-length photo, with and without the row index, against one
# forward read. Arguments go to the program (--size N, --readers N,
# --lines N, --repetitions N).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
require_packages cmake ninja-build g++ libstb-dev valgrind

cmake --preset bench >/dev/null
cmake --build --preset bench -j "${TGAIFF_JOBS:-$(nproc)}" --target tgaiff_parallel_bench >/dev/null
exec build/bench/bench/tgaiff_parallel_bench "$@"
