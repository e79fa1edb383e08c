#!/usr/bin/env bash
# Times korvel-colsplit of this tree against korvel-colsplit built from
# another commit (default: 25ef37a, the last one with the column-split
# recursion as the program's method), the two run in turn, on the same
# inputs and thread counts. Prints a table of median wall times, the ratio
# of the medians and the median of the run-by-run ratios.
set -euo pipefail

usage() {
    cat <<'EOF_USAGE'
Usage: bench/against.sh [-c COMMIT] [-r RUNS] [-n "N ..."] [-t "THREADS ..."] [-p CPU]
  -c COMMIT   the commit to build and time against (default 25ef37a)
  -r RUNS     runs of each program per row, in turn (default 7)
  -n "N ..."  grid sides (default "1000 3000 8000 16384 65534")
  -t "T ..."  KORVEL_THREADS values (default "1 all")
  -p CPU      run the one-thread rows on that CPU alone (taskset): on a
              virtual machine an unpinned one-thread run drifts
B = 2147483647 and P = 1000000007 throughout. Needs git, cmake and a
C++20 compiler. Sources and builds go to build-bench-against/.
Environment: KORVEL_BENCH_JOBS (parallel build jobs, default: all processors,
as nproc counts them).
EOF_USAGE
}

commit=25ef37a
runs=7
sizes="1000 3000 8000 16384 65534"
threads="1 all"
pin=
while getopts "c:r:n:t:p:h" option; do
    case $option in
    c) commit=$OPTARG ;;
    r) runs=$OPTARG ;;
    n) sizes=$OPTARG ;;
    t) threads=$OPTARG ;;
    p) pin=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "against.sh: RUNS must be a positive integer, not '$runs'" >&2; exit 2; }

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
work=$root/build-bench-against
jobs=${KORVEL_BENCH_JOBS:-$(nproc)}
mkdir -p "$work"

build() { # source dir, build dir
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$2" -j "$jobs" --target korvel-colsplit >/dev/null
}

# The tree is extracted beside its place and renamed into it whole, so that
# an extraction cut short leaves nothing a later run would take for it.
old_src=$work/src-$commit
if [[ ! -d $old_src ]]; then
    partial=$(mktemp -d "$old_src.partial.XXXXXX")
    trap 'rm -rf "$partial"' EXIT
    git -C "$root" archive "$commit" | tar -x -C "$partial"
    mv -T "$partial" "$old_src"
    trap - EXIT
fi
build "$old_src" "$work/old-$commit"
build "$root" "$work/new"
old=$work/old-$commit/colsplit/korvel-colsplit
new=$work/new/colsplit/korvel-colsplit

wall() { # binary, threads, N: seconds, to the microsecond
    local run=("$1")
    if [[ -n $pin && $2 == 1 ]]; then run=(taskset -c "$pin" "$1"); fi
    local start=$EPOCHREALTIME
    echo "$3 2147483647 1000000007" | KORVEL_THREADS=$2 "${run[@]}" >/dev/null
    local end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f\n", e - s}'
}

echo "Machine: $(cpu_model), $(nproc) cores; against $commit, $runs runs each in turn${pin:+; one thread on CPU $pin}"
echo
echo "| N | threads | $commit median s | this tree median s | speed-up (medians) | median of run ratios |"
echo "|---:|---:|---:|---:|---:|---:|"
for n in $sizes; do
    for t in $threads; do
        wall "$new" "$t" "$n" >/dev/null # warm-up
        olds=() news=() ratios=()
        for ((r = 0; r < runs; ++r)); do
            o=$(wall "$old" "$t" "$n")
            w=$(wall "$new" "$t" "$n")
            olds+=("$o") news+=("$w")
            ratios+=("$(awk -v o="$o" -v w="$w" 'BEGIN {print (w > 0) ? o / w : 0}')")
        done
        mo=$(printf '%s\n' "${olds[@]}" | median)
        mn=$(printf '%s\n' "${news[@]}" | median)
        mr=$(printf '%s\n' "${ratios[@]}" | median)
        awk -v n="$n" -v t="$t" -v o="$mo" -v w="$mn" -v r="$mr" \
            'BEGIN {printf "| %s | %s | %.4f | %.4f | %.2f | %.2f |\n", n, t, o, w, (w > 0) ? o / w : 0, r}'
    done
done
