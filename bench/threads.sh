#!/usr/bin/env bash
# Whole-program wall time of korvel-colsplit and korvel-rowsplit for several
# KORVEL_THREADS values, run in turn so that a drift of the machine's speed
# touches every value alike, with the speed-up of each value over one thread
# taken run by run. A tool for people: run it on an otherwise quiet machine,
# never in CI.
set -euo pipefail

usage() {
    cat <<'TXT'
Usage: bench/threads.sh [-q|--quick] [-r RUNS|--runs RUNS] [--update]
  -q, --quick    smaller grids and fewer thread counts, to check that it all works
  -r, --runs     runs of every program, size and thread count (default 5)
  --update       write bench/threads.md, bench/threads.tsv and
                 bench/speedup_vs_threads.png (the committed figures) instead
                 of bench/out/threads/
Needs GNU time at /usr/bin/time (package time) and, for the plot, gnuplot
(package gnuplot-nox). Builds a Release tree in build-bench-threads/.
TXT
}

runs=5
quick=0
update=0
while (($#)); do
    case $1 in
    -q | --quick) quick=1 ;;
    -r | --runs)
        (($# >= 2)) || { usage >&2; exit 2; }
        runs=$2
        shift
        ;;
    --update) update=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
    shift
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "threads.sh: runs must be a positive integer, not '$runs'" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "threads.sh: needs GNU time at /usr/bin/time (apt-get install -y time)" >&2; exit 1; }

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench-threads
raw=$root/bench/out/threads # ignored by git
mkdir -p "$raw"
if ((update)); then dest=$root/bench; else dest=$raw; fi

cores=$(nproc)
if ((quick)); then
    counts=(1 2 all)
    cases=("korvel-colsplit colsplit/korvel-colsplit 4096" "korvel-rowsplit rowsplit/korvel-rowsplit 4096")
else
    counts=(1 2 4 8 all)
    cases=("korvel-colsplit colsplit/korvel-colsplit 16384" "korvel-colsplit colsplit/korvel-colsplit 65534"
        "korvel-rowsplit rowsplit/korvel-rowsplit 10000")
fi
B=2147483647
P=1000000007

echo "== building $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVEL_TESTS=OFF >"$raw/cmake.log"
cmake --build "$build" -j "$cores" --target korvel-colsplit korvel-rowsplit >"$raw/build.log"

# One run: wall seconds from the shell's clock (GNU time rounds to 0.01 s),
# peak resident KiB from GNU time.
run_once() { # binary, N, threads
    local m start end
    m=$(mktemp)
    start=$EPOCHREALTIME
    if ! echo "$2 $B $P" | KORVEL_THREADS=$3 /usr/bin/time -f '%M' -o "$m" "$1" >/dev/null; then
        echo "threads.sh: $1 failed on '$2 $B $P' with KORVEL_THREADS=$3" >&2
        cat "$m" >&2
        exit 1
    fi
    end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$m")"
    rm -f "$m"
}

# What the machine gives when t cores each run their own single-threaded
# korvel-colsplit at once: t times one run's wall time over the wall time of
# t runs side by side. Shared cores, a common clock limit or a busy host keep
# it below t, and t threads sharing one grid meet the same limits.
side_by_side() { # binary, N, copies
    local start end k
    start=$EPOCHREALTIME
    for ((k = 0; k < $3; k++)); do
        echo "$2 $B $P" | KORVEL_THREADS=1 "$1" >/dev/null &
    done
    wait
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
read -r _ ceiling_rel ceiling_n <<<"${cases[0]}"
for c in "${cases[@]}"; do
    read -r name rel n <<<"$c"
    [[ $name == korvel-colsplit ]] && ceiling_rel=$rel && ceiling_n=$n
done

# Runs in turn: run k of every case and count before run k+1 of any.
: >"$raw/runs.tsv"
for ((k = 1; k <= runs; k++)); do
    echo "== round $k of $runs" >&2
    for c in "${cases[@]}"; do
        read -r name rel n <<<"$c"
        for t in "${counts[@]}"; do
            printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$n" "$t" "$k" "$(run_once "$build/$rel" "$n" "$t" | tr ' ' '\t')" >>"$raw/runs.tsv"
        done
    done
done
# The side-by-side runs load every core at once, so they come after all the
# thread counts' runs rather than between them.
for ((k = 1; k <= runs; k++)); do
    echo "== side by side, round $k of $runs" >&2
    for t in "${counts[@]}"; do
        copies=$t
        [[ $t == all ]] && copies=$cores
        printf 'side-by-side\t%s\t%s\t%s\t%s\t0\n' "$ceiling_n" "$t" "$k" "$(side_by_side "$build/$ceiling_rel" "$ceiling_n" "$copies")" >>"$raw/runs.tsv"
    done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The side-by-side runs' speed-up: copies times the one-copy time over theirs.
ceiling=$raw/ceiling.tsv
: >"$ceiling"
for t in "${counts[@]}"; do
    copies=$t
    [[ $t == all ]] && copies=$cores
    up=$(awk -F'\t' -v t="$t" -v c="$copies" '
        $1 == "side-by-side" && $3 == 1 { one[$4] = $5 }
        $1 == "side-by-side" && $3 == t { these[$4] = $5 }
        END { for (k in these) print c * one[k] / these[k] }' "$raw/runs.tsv" | median)
    printf '%s\t%s\n' "$copies" "$up" >>"$ceiling"
done

tsv=$dest/threads.tsv
printf 'program\tN\tthreads\tmedian_wall_s\tmedian_speedup\tmedian_peak_KiB\n' >"$tsv"
for c in "${cases[@]}"; do
    read -r name _ n <<<"$c"
    for t in "${counts[@]}"; do
        wall=$(awk -F'\t' -v p="$name" -v n="$n" -v t="$t" '$1 == p && $2 == n && $3 == t { print $5 }' "$raw/runs.tsv" | median)
        peak=$(awk -F'\t' -v p="$name" -v n="$n" -v t="$t" '$1 == p && $2 == n && $3 == t { print $6 }' "$raw/runs.tsv" | median)
        # The speed-up of run k is run k of one thread over run k of t threads.
        up=$(awk -F'\t' -v p="$name" -v n="$n" -v t="$t" '
            $1 == p && $2 == n && $3 == 1 { one[$4] = $5 }
            $1 == p && $2 == n && $3 == t { these[$4] = $5 }
            END { for (k in these) print one[k] / these[k] }' "$raw/runs.tsv" | median)
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$n" "$t" "$wall" "$up" "$peak" >>"$tsv"
    done
done

md=$dest/threads.md
{
    echo "# korvel: whole-program speed-up against threads"
    echo
    echo "KORVEL_THREADS = 1 is the default single-threaded program; \`all\` is $cores threads here."
    echo "Median of $runs runs taken in turn; the speed-up is the median of the run-by-run ratios"
    echo "to one thread. B = $B, P = $P. CPU: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo),"
    echo "$cores cores$(grep -q avx512f /proc/cpuinfo && echo ', AVX-512' || (grep -q avx2 /proc/cpuinfo && echo ', AVX2'))."
    echo
    echo "| program | N | KORVEL_THREADS | wall (s) | speed-up | peak MiB |"
    echo "|---|---:|---:|---:|---:|---:|"
    awk -F'\t' 'NR > 1 { printf "| %s | %s | %s | %.3f | %.2f | %.1f |\n", $1, $2, $3, $4, $5, $6 / 1024 }' "$tsv"
    echo
    echo "What this machine gives t single-threaded runs of korvel-colsplit at N = $ceiling_n side by side"
    echo "(t times one run's wall time over theirs, median of $runs): what t threads on one grid compete with, too."
    echo
    echo "| runs side by side | combined speed-up |"
    echo "|---:|---:|"
    awk -F'\t' '{ printf "| %s | %.2f |\n", $1, $2 }' "$ceiling"
} >"$md"
cat "$md"

if ! command -v gnuplot >/dev/null; then
    echo "threads.sh: gnuplot not found, no plot (apt-get install -y gnuplot-nox)" >&2
    exit 0
fi
plot_args=("x with lines dashtype 2 linecolor 'gray' title 'ideal'"
    "'$ceiling' using 1:2 with linespoints dashtype 3 linewidth 2 linecolor 'black' title 'that many single-threaded runs side by side'")
for c in "${cases[@]}"; do
    read -r name _ n <<<"$c"
    awk -F'\t' -v p="$name" -v n="$n" -v all="$cores" 'NR > 1 && $1 == p && $2 == n { print ($3 == "all" ? all : $3), $5 }' "$tsv" | sort -g >"$raw/$name-$n.dat"
    plot_args+=("'$raw/$name-$n.dat' using 1:2 with linespoints linewidth 2 pointsize 1.5 title '$name, N = $n'")
done
plots=$(IFS=,; echo "${plot_args[*]}")
gnuplot <<EOF
set terminal pngcairo size 1000,700 font 'Sans,13'
set output '$dest/speedup_vs_threads.png'
set title "korvel: speed-up over one thread" font 'Sans,16'
set xlabel 'KORVEL\_THREADS'
set ylabel 'speed-up, median of $runs run-by-run ratios'
set logscale x 2
set xrange [1:$cores]
set yrange [0:*]
set grid xtics ytics
set key top left box opaque
plot $plots
EOF
echo "== wrote $md, $tsv and $dest/speedup_vs_threads.png" >&2
