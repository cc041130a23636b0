# The plain Release builds, configured as a packager or a distribution would
# (no preset): GCC in build/release, which the packages are made from and
# whose unit tests run under valgrind, and Clang in build/release-clang.
# Warnings stop these builds, as they stop every build the tests use.
# Sourced by test.sh, test-hostile.sh and package.sh.

# configure_release_build gcc|clang: configures the build and prints its folder.
configure_release_build() {
    local compiler=$1 folder c cxx
    case $compiler in
        gcc) folder=build/release c=gcc cxx=g++ ;;
        clang) folder=build/release-clang c=clang cxx=clang++ ;;
        *) echo "configure_release_build: gcc or clang, not '$compiler'" >&2; return 1 ;;
    esac
    CC=$c CXX=$cxx cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DTGAIFF_WARNINGS_AS_ERRORS=ON >/dev/null
    echo "$folder"
}
