#!/usr/bin/env bash
# Cells swept per N^2 by korvel-colsplit's grid cache, against the
# column-split recursion it replaced, on several grids. Builds its own tree
# with the counting switch KORVEL_COUNT_CELLS=ON (which times nothing); the
# counting tool needs no Google Benchmark.
set -euo pipefail

usage() {
    cat <<'TXT'
Usage: bench/cells.sh [N ...]
  N ...   grid sides (default: 1024 4096 16384 65534)
Environment: KORVEL_BENCH_JOBS (parallel build jobs, default: all processors,
as nproc counts them). Builds a Release tree in build-bench-cells/.
TXT
}

for n in "$@"; do
    case $n in
    -h | --help) usage; exit 0 ;;
    *) [[ $n =~ ^[1-9][0-9]*$ ]] || { usage >&2; exit 2; } ;;
    esac
done
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench-cells
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVEL_COUNT_CELLS=ON >/dev/null
cmake --build "$build" -j "${KORVEL_BENCH_JOBS:-$(nproc)}" --target korvel_split_cells >/dev/null
sizes=("$@")
((${#sizes[@]})) || sizes=(1024 4096 16384 65534)
echo "| N | B | P | recursion cells/N² | grid cache cells/N² |"
echo "|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
    for bp in "2147483647 1000000007" "1 2" "0 1" "12345 1000" "-7 5"; do
        read -r b p <<<"$bp"
        "$build/bench/korvel_split_cells" "$n" "$b" "$p" | awk -F'\t' '{printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5}'
    done
done
