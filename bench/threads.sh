#!/usr/bin/env bash
# Whole-program wall time of korvel-colsplit and korvel-rowsplit for several
# KORVEL_THREADS values, run in turn so that a drift of the machine's speed
# touches every value alike, with the speed-up of each value over one thread
# both from the median wall times and run by run, and what the machine gives
# as many single-threaded runs side by side. A tool for people: run it on an
# otherwise quiet machine, never in CI; --replot redraws from threads.tsv.
set -euo pipefail

usage() {
    cat <<'TXT'
Usage: bench/threads.sh [-q|--quick] [-r RUNS|--runs RUNS] [--update] [--replot]
  -q, --quick    smaller grids and fewer thread counts, to check that it all works
  -r, --runs     rounds: runs of every program, size and thread count (default 5)
  --update       write bench/threads.md, bench/threads.tsv and
                 bench/speedup_vs_threads.png (the committed figures) instead
                 of bench/out/threads/
  --replot       measure nothing: redraw threads.md and speedup_vs_threads.png
                 from the threads.tsv already there (bench/ with --update,
                 bench/out/threads/ without)
Environment: KORVEL_BENCH_JOBS (parallel build jobs, default: all processors,
as nproc counts them).
Needs GNU time at /usr/bin/time (package time) and, for the plot, gnuplot
(package gnuplot-nox). Builds a Release tree in build-bench-threads/.
TXT
}

runs=5
quick=0
update=0
replot=0
while (($#)); do
    case $1 in
    -q | --quick) quick=1 ;;
    -r | --runs)
        (($# >= 2)) || { usage >&2; exit 2; }
        runs=$2
        shift
        ;;
    --update) update=1 ;;
    --replot) replot=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
    shift
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "threads.sh: runs must be a positive integer, not '$runs'" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
build=$root/build-bench-threads
raw=$root/bench/out/threads # ignored by git
mkdir -p "$raw"
if ((update)); then dest=$root/bench; else dest=$raw; fi
tsv=$dest/threads.tsv
md=$dest/threads.md
png=$dest/speedup_vs_threads.png

# A value from the "# key<TAB>value" lines at the top of threads.tsv.
meta() { awk -F'\t' -v k="# $1" '$1 == k { print $2; exit }' "$tsv"; }

# threads.md and the plot from threads.tsv alone, so that figures measured
# once can be redrawn.
report() {
    local runs cpu family commit hw usable vector B P ceiling rows top bottom xtics ytics plots name n colour colours
    runs=$(meta runs)
    cpu=$(meta cpu)
    family=$(meta "cpu family")
    commit=$(meta commit)
    hw=$(meta "hardware threads")
    # What `all` counted; figures from before it was recorded ran on every
    # hardware thread.
    usable=$(meta "usable CPUs")
    usable=${usable:-$hw}
    vector=$(meta vector)
    B=$(meta B)
    P=$(meta P)
    # The thread counts' rows with their one-thread wall time in front, for
    # the speed-up that follows from the wall column. Fields: 1 one-thread
    # wall, 2 kind, 3 program, 4 N, 5 KORVEL_THREADS, 6 threads, 7 wall,
    # 8 run-by-run speed-up, 9 peak KiB.
    ceiling=$(awk -F'\t' '$1 == "side-by-side" { print $2 " at N = " $3; exit }' "$tsv")
    rows=$raw/report-rows.tsv
    awk -F'\t' '$1 == "threads" && $4 == 1 { one[$2 " " $3] = $6 }
        $1 == "threads" { print one[$2 " " $3] "\t" $0 }' "$tsv" >"$rows"
    {
        echo "# korvel: whole-program speed-up against threads"
        echo
        echo "KORVEL_THREADS = 1 is the default single-threaded program; \`all\` is $usable threads here."
        echo "B = $B, P = $P. CPU: $cpu${family:+ (family $family)}, $hw hardware threads${vector:+, $vector}${commit:+; commit $commit}."
        echo "Each of $runs rounds runs every program, N and thread count once, in turn, so that a"
        echo "drift of the machine's speed touches them alike."
        echo
        echo "| program | N | KORVEL_THREADS | wall (s) | speed-up | speed-up, run by run | peak MiB |"
        echo "|---|---:|---:|---:|---:|---:|---:|"
        awk -F'\t' '{
            t = ($5 == "all") ? "all (" $6 ")" : $5
            printf "| %s | %s | %s | %.3f | %.2f | %.2f | %.1f |\n", $3, $4, t, $7, $1 / $7, $8, $9 / 1024
        }' "$rows"
        echo
        echo "- wall: the median of the $runs runs' wall times, from the shell's clock."
        echo "- speed-up: the wall time on one thread over this row's; it follows from the wall column."
        echo "- speed-up, run by run: the median over the rounds of the round's wall time on one thread"
        echo "  over its wall time on this row's threads. It leaves out the drift between rounds, so it"
        echo "  can differ from the speed-up where the runs spread."
        echo "- peak MiB: the median of GNU time's peak resident set size."
        echo
        echo "The machine's own ceiling: t single-threaded runs of $ceiling started together,"
        echo "each on its own core, after all the runs above (they load every core). The combined"
        echo "speed-up is t times one run's wall time over the wall time of the t runs, median over"
        echo "the rounds; t threads on one grid meet the same limits."
        echo
        echo "| runs side by side | combined speed-up |"
        echo "|---:|---:|"
        awk -F'\t' '$1 == "side-by-side" { printf "| %s | %.2f |\n", $5, $7 }' "$tsv"
    } >"$md"
    cat "$md"

    if ! command -v gnuplot >/dev/null; then
        echo "threads.sh: gnuplot not found, no plot (apt-get install -y gnuplot-nox)" >&2
        return 0
    fi
    # Both axes logarithmic over one range, so that the ideal line is the
    # diagonal, with a tick at every thread count measured.
    top=$(awk -F'\t' '$1 == "threads" && $5 > m { m = $5 } END { print m * 1.15 }' "$tsv")
    # Below 1 only when a count ran slower than one thread.
    bottom=$(awk -F'\t' 'BEGIN { m = 1 } $1 / $7 < m { m = $1 / $7 } END { print m * 0.9 }' "$rows")
    xtics=$(awk -F'\t' '$1 == "threads" && !seen[$5]++ {
        printf "%s\"%s\" %s", sep, ($4 == "all") ? $5 " (all)" : $5, $5; sep = ", " }' "$tsv")
    ytics=$(awk -F'\t' '$1 == "threads" && !seen[$5]++ { printf "%s%s", sep, $5; sep = ", " }' "$tsv")
    awk -F'\t' '$1 == "side-by-side" { print $5, $7 }' "$tsv" | sort -g >"$raw/side-by-side.dat"
    # The separate runs come close to the ideal on a machine that scales, so
    # the ideal is a broad pale band under them and they are thin and black
    # on top: both stay visible where they meet.
    plots="x with lines linewidth 14 linecolor '#dddddd' title 'ideal: n threads, n times as fast'"
    plots+=", '$raw/side-by-side.dat' using 1:2 with linespoints linewidth 1.5 pointtype 6 pointsize 1.8"
    plots+=" linecolor 'black' title 'n separate one-thread runs at once'"
    colours=("#0072b2" "#d55e00" "#009e73" "#cc79a7" "#e69f00" "#56b4e9")
    colour=0
    while read -r name n; do
        awk -F'\t' -v p="$name" -v n="$n" '$3 == p && $4 == n { print $6, $1 / $7 }' "$rows" | sort -g >"$raw/$name-$n.dat"
        plots+=", '$raw/$name-$n.dat' using 1:2 with linespoints linewidth 2 pointsize 1.5"
        plots+=" linecolor '${colours[colour++ % ${#colours[@]}]}' title '$name, N = $n'"
    done < <(awk -F'\t' '$1 == "threads" && !seen[$2 " " $3]++ { print $2, $3 }' "$tsv")
    gnuplot <<EOF
set terminal pngcairo size 900,860 font 'Sans,13'
set output '$png'
set title "korvel: speed-up over one thread (median of $runs rounds)\n{/*0.75 $cpu${family:+ (family $family)}, $usable CPUs${commit:+, commit $commit}}" font 'Sans,16'
set xlabel 'threads (KORVEL\_THREADS)'
set ylabel "speed-up: wall time on one thread over wall time"
set size square
set logscale xy 2
set xrange [$bottom:$top]
set yrange [$bottom:$top]
set xtics ($xtics)
set ytics ($ytics)
unset mxtics
unset mytics
set grid xtics ytics
set key top left box opaque Left reverse
plot $plots
EOF
    echo "== wrote $md and $png" >&2
}

if ((replot)); then
    [[ -s $tsv ]] || { echo "threads.sh: no $tsv to redraw from" >&2; exit 1; }
    report
    exit 0
fi

[[ -x /usr/bin/time ]] || { echo "threads.sh: needs GNU time at /usr/bin/time (apt-get install -y time)" >&2; exit 1; }
online=$(getconf _NPROCESSORS_ONLN)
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
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >"$raw/cmake.log"
cmake --build "$build" -j "${KORVEL_BENCH_JOBS:-$(nproc)}" --target korvel-colsplit korvel-rowsplit korvel_team_size \
    >"$raw/build.log"
# The threads KORVEL_THREADS=all starts, counted by the programs' own code:
# the CPUs of the affinity mask, fewer under a cgroup CPU quota, at most 256.
cores=$(KORVEL_THREADS=all "$build/bench/korvel_team_size")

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
read -r ceiling_name ceiling_rel ceiling_n <<<"${cases[0]}"
for c in "${cases[@]}"; do
    read -r name rel n <<<"$c"
    [[ $name == korvel-colsplit ]] && ceiling_name=$name && ceiling_rel=$rel && ceiling_n=$n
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

# threads.tsv: what was measured and on what, the medians, and the run-by-run
# speed-ups, which the rounds' raw times in runs.tsv are needed for.
{
    printf '# runs\t%s\n' "$runs"
    printf '# cpu\t%s\n' "$(cpu_model)"
    printf '# cpu family\t%s\n' "$(cpu_family_model)"
    printf '# commit\t%s\n' "$(source_commit "$root")"
    printf '# hardware threads\t%s\n' "$online"
    printf '# usable CPUs\t%s\n' "$cores"
    printf '# vector\t%s\n' "$(grep -q avx512f /proc/cpuinfo && echo AVX-512 || (grep -q avx2 /proc/cpuinfo && echo AVX2))"
    printf '# B\t%s\n# P\t%s\n' "$B" "$P"
    printf 'kind\tprogram\tN\tthreads\tthread_count\tmedian_wall_s\tmedian_run_by_run_speedup\tmedian_peak_KiB\n'
    for c in "${cases[@]}"; do
        read -r name _ n <<<"$c"
        for t in "${counts[@]}"; do
            count=$t
            [[ $t == all ]] && count=$cores
            wall=$(awk -F'\t' -v p="$name" -v n="$n" -v t="$t" '$1 == p && $2 == n && $3 == t { print $5 }' "$raw/runs.tsv" | median)
            peak=$(awk -F'\t' -v p="$name" -v n="$n" -v t="$t" '$1 == p && $2 == n && $3 == t { print $6 }' "$raw/runs.tsv" | median)
            # The speed-up of round k is round k's one-thread time over its time on t threads.
            up=$(awk -F'\t' -v p="$name" -v n="$n" -v t="$t" '
                $1 == p && $2 == n && $3 == 1 { one[$4] = $5 }
                $1 == p && $2 == n && $3 == t { these[$4] = $5 }
                END { for (k in these) print one[k] / these[k] }' "$raw/runs.tsv" | median)
            printf 'threads\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$n" "$t" "$count" "$wall" "$up" "$peak"
        done
    done
    # Side by side: copies times round k's time of one copy over its time of all of them.
    for t in "${counts[@]}"; do
        copies=$t
        [[ $t == all ]] && copies=$cores
        wall=$(awk -F'\t' -v t="$t" '$1 == "side-by-side" && $3 == t { print $5 }' "$raw/runs.tsv" | median)
        up=$(awk -F'\t' -v t="$t" -v c="$copies" '
            $1 == "side-by-side" && $3 == 1 { one[$4] = $5 }
            $1 == "side-by-side" && $3 == t { these[$4] = $5 }
            END { for (k in these) print c * one[k] / these[k] }' "$raw/runs.tsv" | median)
        printf 'side-by-side\t%s\t%s\t%s\t%s\t%s\t%s\tNA\n' "$ceiling_name" "$ceiling_n" "$t" "$copies" "$wall" "$up"
    done
} >"$tsv"
report
