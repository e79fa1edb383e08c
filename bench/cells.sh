#!/usr/bin/env bash
# Cells swept per N^2 by korvel-colsplit's grid cache, against the
# column-split recursion it replaced, on several grids. Builds its own tree
# with the counting switch KORVEL_COUNT_CELLS=ON (which times nothing).
#   bench/cells.sh [N ...]      default: 1024 4096 16384 65534
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench-cells
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVEL_BENCH=ON \
    -DKORVEL_COUNT_CELLS=ON >/dev/null
cmake --build "$build" -j "${KORVEL_BENCH_JOBS:-8}" --target korvel_split_cells >/dev/null
sizes=("$@")
((${#sizes[@]})) || sizes=(1024 4096 16384 65534)
echo "| N | B | P | recursion cells/N² | grid cache cells/N² |"
echo "|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
    for bp in "2147483647 1000000007" "1 2" "0 1" "12345 1000" "-7 5"; do
        "$build/bench/korvel_split_cells" "$n" $bp | awk -F'\t' '{printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5}'
    done
done
