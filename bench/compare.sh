#!/usr/bin/env bash
# Times the four korvel programs with the fastest sweep kernel the CPU
# supports against the plain kernel (KORVEL_SWEEP_KERNEL=plain), all from one
# Release build tree. A tool for people: the full mode takes many minutes and
# the numbers only mean something on an otherwise quiet machine.
set -euo pipefail

usage() {
    cat <<'EOF_USAGE'
Usage: bench/compare.sh [-q|--quick] [-r RUNS|--runs RUNS] [--update]
  -q, --quick      smaller sizes, for a check that it all works
  -r, --runs RUNS  runs per binary and size (default 3)
  --update         write bench/results.md, bench/results.tsv and
                   bench/time_vs_n.png, the committed figures; without it
                   everything goes to bench/out/, which git ignores
Environment: KORVEL_BENCH_RUNS (as --runs), KORVEL_BENCH_QUICK=1 (as
--quick), KORVEL_BENCH_JOBS (parallel build jobs, default 8).
Needs cmake, a C++20 compiler, GNU time (/usr/bin/time) and, for the plot,
gnuplot (Debian: gnuplot-nox).
EOF_USAGE
}

runs=${KORVEL_BENCH_RUNS:-3}
quick=${KORVEL_BENCH_QUICK:-0}
jobs=${KORVEL_BENCH_JOBS:-8}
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
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "compare.sh: runs must be a positive integer, not '$runs'" >&2; exit 2; }

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=$root/bench
out=$bench/out # ignored by git: per-run measurements and plot inputs
build_dir=$root/build-bench-compare
mkdir -p "$out"
# The committed figures change only when asked for.
results=$out
((update)) && results=$bench

[[ -x /usr/bin/time ]] || { echo "compare.sh: needs GNU time at /usr/bin/time (apt-get install -y time)" >&2; exit 1; }

B=2147483647
P_BIG=1000000007
P_SMALL=5

# program, build-relative binary, sizes, moduli
if ((quick)); then
    cases=(
        "korvel-colsplit colsplit/korvel-colsplit 1024,4096,16384 $P_BIG,$P_SMALL"
        "korvel-rowsplit rowsplit/korvel-rowsplit 1000,2048,4096 $P_BIG"
        "korvel-dummy fulltable/korvel-dummy 1000,2048,4096 $P_BIG"
        "korvel-slow walk/korvel-slow 100,200,300 $P_BIG"
    )
else
    cases=(
        "korvel-colsplit colsplit/korvel-colsplit 1024,4096,16384,65534 $P_BIG,$P_SMALL"
        "korvel-rowsplit rowsplit/korvel-rowsplit 1000,4096,10000 $P_BIG"
        "korvel-dummy fulltable/korvel-dummy 1000,4096,10001 $P_BIG"
        "korvel-slow walk/korvel-slow 100,300,1000 $P_BIG"
    )
fi

echo "== configuring and building $build_dir" >&2
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVEL_BENCH=OFF \
    -DKORVEL_SANITIZE= >"$out/build.cmake.log"
targets=()
for c in "${cases[@]}"; do
    read -r name _ <<<"$c"
    targets+=(--target "$name")
done
cmake --build "$build_dir" -j "$jobs" "${targets[@]}" >"$out/build.build.log"

median() { # values on stdin, one a line
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Prints "median-wall-seconds median-peak-KiB" over $runs runs.
measure() { # kernel, binary, N, P, raw-log tag
    local kernel=$1 bin=$2 n=$3 p=$4 tag=$5 k m
    local raw=$out/$tag.runs
    : >"$raw"
    for ((k = 0; k < runs; k++)); do
        m=$(mktemp)
        if ! echo "$n $B $p" | KORVEL_SWEEP_KERNEL=$kernel /usr/bin/time -f '%e %M' -o "$m" "$bin" >/dev/null; then
            echo "compare.sh: $bin failed on '$n $B $p'" >&2
            cat "$m" >&2
            rm -f "$m"
            exit 1
        fi
        tail -n 1 "$m" >>"$raw"
        rm -f "$m"
    done
    echo "$(cut -d' ' -f1 "$raw" | median) $(cut -d' ' -f2 "$raw" | median)"
}

tsv=$results/results.tsv
printf 'program\tN\tP\twall_fast_s\twall_plain_s\tpeak_fast_KiB\tpeak_plain_KiB\n' >"$tsv"
for c in "${cases[@]}"; do
    read -r name rel sizes moduli <<<"$c"
    for p in ${moduli//,/ }; do
        for n in ${sizes//,/ }; do
            echo "== $name N=$n P=$p ($runs runs each)" >&2
            fast=$(measure auto "$build_dir/$rel" "$n" "$p" "$name-$n-$p-fast")
            plain=$(measure plain "$build_dir/$rel" "$n" "$p" "$name-$n-$p-plain")
            read -r wf rf <<<"$fast"
            read -r wp rp <<<"$plain"
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$n" "$p" "$wf" "$wp" "$rf" "$rp" >>"$tsv"
        done
    done
done

md=$results/results.md
{
    echo "# korvel: fast sweep kernels against the plain kernel"
    echo
    echo "Median of $runs runs per cell$( ((quick)) && echo ', quick mode'); B = $B; wall time and peak resident set size from GNU time"
    echo "(wall time has a resolution of 0.01 s). CPU: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)."
    echo "korvel-dummy and korvel-slow do not sweep strips and ignore KORVEL_SWEEP_KERNEL, so both of their columns run the same code."
    echo "The plot (time_vs_n.png) leaves out sizes whose median wall time rounds to 0.00 s."
    echo
    echo "| program | N | P | wall fast (s) | wall plain (s) | speed-up plain/fast | peak MiB (fast) |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    awk -F'\t' 'NR > 1 {
        up = ($4 > 0) ? sprintf("%.2f", $5 / $4) : "n/a"
        printf "| %s | %s | %s | %.2f | %.2f | %s | %.1f |\n", $1, $2, $3, $4, $5, up, $6 / 1024
    }' "$tsv"
} >"$md"
cat "$md"

if ! command -v gnuplot >/dev/null; then
    echo "compare.sh: gnuplot not found, no plot (apt-get update && apt-get install -y gnuplot-nox)" >&2
    exit 0
fi
# Log scales cannot show a zero wall time, which the 0.01 s resolution gives
# for the smallest sizes, so such points are left out.
plot_args=()
for c in "${cases[@]}"; do
    read -r name _ <<<"$c"
    awk -F'\t' -v prog="$name" -v p="$P_BIG" 'NR > 1 && $1 == prog && $3 == p && $4 > 0 { print $2, $4 }' "$tsv" >"$out/$name.dat"
    if [[ -s $out/$name.dat ]]; then
        plot_args+=("'$out/$name.dat' using 1:2 with linespoints linewidth 2 pointsize 1.5 title '$name'")
    fi
done
if ((${#plot_args[@]} == 0)); then
    echo "compare.sh: no nonzero wall times to plot" >&2
    exit 0
fi
plots=$(IFS=,; echo "${plot_args[*]}")
gnuplot <<EOF
set terminal pngcairo size 1000,700 font 'Sans,13'
set output '$results/time_vs_n.png'
set title "korvel: wall time against N" font 'Sans,16'
set xlabel 'N (grid side)'
set ylabel 'wall time (s), median of $runs runs'
set logscale xy
set format x '%g'
set format y '%g'
set grid xtics ytics mxtics mytics
set key top left box opaque title 'fastest kernel, P = $P_BIG'
plot $plots
EOF
echo "== wrote $md, $tsv and $results/time_vs_n.png" >&2
