#!/usr/bin/env bash
# Runs every test of the project: the unit tests built with GCC, and again
# with Clang under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh

require_packages cmake ninja-build g++ clang clang-format libclang-rt-14-dev libgtest-dev binutils python3-pil \
    libpng-dev imagemagick netpbm pkg-config

bash scripts/check-format.sh

jobs=$(nproc)
for preset in default asan; do
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: test"
    ctest --preset "$preset" -j "$jobs"
done
