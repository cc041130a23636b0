#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest.
#
# Wine itself now and then fails to start a 64-bit program at all (seen about
# once in 5000 runs): the program prints nothing and Wine's launcher says
# "ShellExecuteEx failed". Only that failure, which happens before any code of
# the program runs, is tried once more. Whatever the program does once it has
# started, a crash included, is passed on unchanged.
set -u
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
    status=0
    wine "$@" >"$out" 2>"$err" || status=$?
    if [ "$status" -ne 0 ] && [ "$attempt" -eq 1 ] && [ ! -s "$out" ] &&
        grep -q "ShellExecuteEx failed" "$err"; then
        echo "wine-run: Wine could not start $1 ($(tr '\n' ' ' <"$err")); starting it once more" >&2
        continue
    fi
    break
done
cat "$out"
cat "$err" >&2
exit "$status"
