#!/usr/bin/env bash
# The figures behind korvel-colsplit's rules (colsplit/solve_rules.cpp):
# whole-program wall time of each choice against the other, in one program
# built with the benchmark switch KORVEL_RULE_SWITCHES, run in turn so that a
# drift of the machine's speed touches both alike. Prints, for every kernel,
# N and thread count asked for, the median of the run-by-run ratios
# staged/plain (KORVEL_BENCH_WALK) or with-sweep/before
# (KORVEL_BENCH_TEAM_START), with their smallest and largest. Below 1 the
# first choice is the faster. A tool for people: run it on an otherwise
# quiet machine, never in CI.
set -euo pipefail

usage() {
    cat <<'TXT'
Usage: bench/solve_rules.sh [-r RUNS] [--choice walk|team-start] [-k KERNELS] [-n SIZES] [-t THREADS]
  -r RUNS        pairs of runs per point (default 9)
  --choice       walk: staged against plain (default); team-start: the team
                 started by the whole-grid sweep against before it
  -k KERNELS     kernels, as KORVEL_SWEEP_KERNEL names them (default: auto)
  -n SIZES       grid sides (default: 5000 8000 16384 32768 65534)
  -t THREADS     KORVEL_THREADS values (default: 2 4 6 8 11 15)
Lists are one quoted argument: -t "4 8 all". B = 2147483647, P = 1000000007.
Environment: KORVEL_BENCH_JOBS (parallel build jobs, default: all processors,
as nproc counts them).
Builds a Release tree in build-bench-rules/.
TXT
}

runs=9
choice=walk
kernels=auto
sizes="5000 8000 16384 32768 65534"
threads="2 4 6 8 11 15"
while (($#)); do
    case $1 in
    -r) runs=${2:?}; shift ;;
    --choice) choice=${2:?}; shift ;;
    -k) kernels=${2:?}; shift ;;
    -n) sizes=${2:?}; shift ;;
    -t) threads=${2:?}; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
    shift
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "solve_rules.sh: runs must be a positive integer, not '$runs'" >&2; exit 2; }
case $choice in
walk) variable=KORVEL_BENCH_WALK first=staged second=plain ;;
team-start) variable=KORVEL_BENCH_TEAM_START first=with-sweep second=before ;;
*) usage >&2; exit 2 ;;
esac
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
build=$root/build-bench-rules
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVEL_RULE_SWITCHES=ON >/dev/null
cmake --build "$build" -j "${KORVEL_BENCH_JOBS:-$(nproc)}" --target korvel-colsplit >/dev/null
program=$build/colsplit/korvel-colsplit
input=$(mktemp)
trap 'rm -f "$input"' EXIT

# Wall seconds of one run, with the choice forced to $1.
timed() {
    local start end
    start=$EPOCHREALTIME
    env "$variable=$1" KORVEL_SWEEP_KERNEL="$kernel" KORVEL_THREADS="$t" "$program" <"$input" >/dev/null
    end=$EPOCHREALTIME
    echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }'
}

echo "# $(cpu_model), $(nproc) CPUs usable, commit $(source_commit "$root")"
echo "# $variable: $first/$second, median (min, max) of $runs run-by-run ratios"
printf '%s\t%s\t%s\t%s\t%s\t%s\n' kernel N threads median min max
for kernel in $kernels; do
    for n in $sizes; do
        echo "$n 2147483647 1000000007" >"$input"
        for t in $threads; do
            # One run of each first, uncounted: the page cache and the clock.
            timed "$first" >/dev/null
            timed "$second" >/dev/null
            ratios=()
            for ((r = 0; r < runs; ++r)); do
                a=$(timed "$first")
                b=$(timed "$second")
                ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / b }')")
            done
            printf '%s\n' "${ratios[@]}" | sort -g | awk -v k="$kernel" -v n="$n" -v t="$t" '
                { v[NR] = $1 }
                END {
                    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                    printf "%s\t%s\t%s\t%.3f\t%.3f\t%.3f\n", k, n, t, m, v[1], v[NR]
                }'
        done
    done
done
