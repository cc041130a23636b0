#!/usr/bin/env bash
# Hostile input: each fuzz target for a bounded time (all four at once),
# the concurrency tests under ThreadSanitizer, the unit tests of the GCC
# Release build under valgrind, and clang-tidy and cppcheck over the
# library's sources. Ends with a summary
# and fails when any part failed. A fuzz target's crashing input is left in
# build/fuzz/crashes/TARGET/; `build/fuzz/fuzz/TARGET_fuzzer FILE` replays it.
#
# TGAIFF_FUZZ_SECONDS sets the time of each fuzz target (60 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh
source scripts/release-builds.sh

require_packages cmake ninja-build g++ clang libclang-rt-14-dev llvm libgtest-dev libpng-dev clang-tidy cppcheck valgrind

jobs=${TGAIFF_JOBS:-$(nproc)}
seconds=${TGAIFF_FUZZ_SECONDS:-60}
targets=(read round_trip control index)
summary=()
passed=0
failed=0

# Adds a line to the summary; a result other than "passed" fails the run.
report() {
    summary+=("$(printf '  %-24s %s' "$1" "$2")")
    if [ "$2" = passed ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
}

echo "== fuzz: configure and build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]/%/_fuzzer}" make_seed_corpus

# The checked-in seeds must be what the seed program writes today.
build/fuzz/fuzz/make_seed_corpus build/fuzz/seeds
if diff -r build/fuzz/seeds fuzz/corpus >/dev/null; then
    report "seed corpus" passed
else
    echo "fuzz/corpus is not what make_seed_corpus writes: run build/fuzz/fuzz/make_seed_corpus fuzz/corpus" >&2
    report "seed corpus" "differs from make_seed_corpus"
fi

echo "== fuzz: ${targets[*]}, ${seconds} s each, at once"
declare -A pids
for target in "${targets[@]}"; do
    work=build/fuzz/work/$target
    crashes=build/fuzz/crashes/$target
    rm -rf "$crashes"
    mkdir -p "$work" "$crashes"
    dictionary=()
    if [ "$target" = read ]; then
        dictionary=(-dict=fuzz/tga.dict)
    fi
    # A slow input, or an allocation above 64 MiB, is a finding like a
    # crash: the plug-in's largest buffer is about 1 MiB whatever the input.
    "build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=64 \
        -max_len=16384 -print_final_stats=1 -artifact_prefix="$crashes/" "${dictionary[@]}" \
        "$work" "fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1 &
    pids[$target]=$!
done

echo "== tsan: configure, build and run the concurrency tests (the plug-in's handles, readers sharing a row index, the tool's batch forms)"
cmake --preset tsan >/dev/null
if cmake --build --preset tsan -j "$jobs" --target tgaiff_tests tgaiff_tool tgaiff_tool_tests &&
    ctest --preset tsan -j "$jobs"; then
    report "ThreadSanitizer" passed
else
    report "ThreadSanitizer" failed
fi

echo "== valgrind: every unit test of the GCC Release build"
# The plain GCC Release build that scripts/test.sh has built already.
release=$(configure_release_build gcc)
cmake --build "$release" -j "$jobs" --target tgaiff_tests
# valgrind runs one thread at a time; its default hand-over lets a thread that
# takes a lock in a loop starve the others (a close racing a reader's lines
# took from 2 s to minutes), so threads take turns in order.
if valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect --fair-sched=yes -q \
    "$release/tests/tgaiff_tests" --gtest_brief=1; then
    report "valgrind" passed
else
    report "valgrind" failed
fi

# Both analysers read the sources as the fuzz build compiles them (Clang,
# POSIX); the Windows platform files are not compiled on this machine.
echo "== clang-tidy: src/"
if run-clang-tidy -p build/fuzz -quiet -j "$jobs" "$PWD/src/" >build/fuzz/clang-tidy.log 2>&1; then
    report "clang-tidy" passed
else
    grep -E 'warning:|error:' build/fuzz/clang-tidy.log >&2 || cat build/fuzz/clang-tidy.log >&2
    report "clang-tidy" failed
fi

echo "== cppcheck: src/"
# cppcheck loses track of the record built by placement new in IFFOpen and
# reports it unread or unused, and IFFOpen's description, which it writes, as const.
if cppcheck --enable=warning,performance,portability,style --std=c++20 --language=c++ -q \
    --error-exitcode=1 -j "$jobs" -I include -I src --suppress=missingIncludeSystem \
    --suppress=unreadVariable:src/api/open_close.cpp --suppress=unusedAllocatedMemory:src/api/open_close.cpp \
    --suppress=constParameter:src/api/open_close.cpp \
    src/api src/frame src/read src/write src/platform/*.cpp src/platform/posix; then
    report "cppcheck" passed
else
    report "cppcheck" failed
fi

fuzz_lines=()
for target in "${targets[@]}"; do
    status=0
    wait "${pids[$target]}" || status=$?
    log=build/fuzz/$target.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ -z "$runs" ]; then
        runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    fi
    found=$(find "build/fuzz/crashes/$target" -type f | wc -l)
    fuzz_lines+=("$(printf '  %-12s %10s executions  %d new crashes' "$target" "${runs:-0}" "$found")")
    if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
        tail -n 60 "$log" >&2
        echo "fuzz target $target failed; its input is in build/fuzz/crashes/$target/" >&2
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
done

echo "== hostile input: summary"
echo "fuzz targets, ${seconds} s each:"
printf '%s\n' "${fuzz_lines[@]}"
echo "sanitizer and analyser runs:"
printf '%s\n' "${summary[@]}"
echo "hostile: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
