#!/usr/bin/env bash
# Makes the packages: the Debian packages libtgaiff0, libtgaiff-dev and
# tgaiff from the GCC Release build (build/release, installed under /usr),
# and the Windows zip from the 32-bit Windows Release build
# (build/mingw32-dll). Builds what is not built yet; prints where the
# packages are. As root it first installs the Debian packages that are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
source scripts/release-builds.sh

require_packages cmake ninja-build g++ libpng-dev libgtest-dev googletest dpkg-dev file g++-mingw-w64-i686 llvm

jobs=${TGAIFF_JOBS:-$(nproc)}
release=$(configure_release_build gcc)
cmake --build "$release" -j "$jobs"
rm -rf "$release/packages"
(cd "$release" && cpack -G DEB >/dev/null)

cmake --preset mingw32-dll >/dev/null
cmake --build --preset mingw32-dll -j "$jobs"
rm -rf build/mingw32-dll/packages
(cd build/mingw32-dll && cpack -G ZIP >/dev/null)

echo "packages:"
ls -1 "$PWD/$release"/packages/*.deb "$PWD"/build/mingw32-dll/packages/*.zip
