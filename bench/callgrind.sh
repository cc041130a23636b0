#!/usr/bin/env bash
# Instructions per pixel of every path of the benchmark under callgrind: a
# figure that timing noise does not move. The images are 1024 x 1024 unless
# --size says otherwise; other arguments go to the program (--only TEXT).
# Instructions inside the kernel (read(2), write(2)) are not counted.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-packages.sh

require_packages cmake ninja-build g++ libstb-dev valgrind

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null

dumps=$(mktemp -d)
trap 'rm -rf "$dumps"' EXIT
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$dumps/out" \
    build/bench/bench/tgaiff_bench --callgrind --size 1024 "$@" >/dev/null 2>"$dumps/log" ||
    { cat "$dumps/log" >&2; exit 1; }

# Each dump is named path|column|pixels by the program and holds its count
# on the line `summary:`.
# Dumps in the order the program made them.
for dump in $(printf '%s\n' "$dumps"/out.* | sort -V); do
    awk '/^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); label = $0 }
         /^summary: / { print label "|" $2 }' "$dump"
done | awk -F'|' '
    { key = $1; if (!(key in seen)) { seen[key] = 1; order[++rows] = key }
      value[key, $2] = $4 / $3; columns[$2] = 1 }
    END {
        n = split("plug-in file|plug-in memory|stb|stb file|memcpy", wanted, "|")
        printf "%-62s", "instructions per pixel"
        for (i = 1; i <= n; i++) printf " %14s", wanted[i]
        printf "\n"
        for (r = 1; r <= rows; r++) {
            printf "%-62s", order[r]
            for (i = 1; i <= n; i++) {
                if ((order[r], wanted[i]) in value) printf " %14.1f", value[order[r], wanted[i]]
                else printf " %14s", "-"
            }
            printf "\n"
        }
    }'
