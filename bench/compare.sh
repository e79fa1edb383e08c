#!/usr/bin/env bash
# Times the four korvel programs with the fastest sweep kernel the CPU
# supports against the plain kernel (KORVEL_SWEEP_KERNEL=plain), all from one
# Release build tree. A tool for people: the full mode takes many minutes and
# the numbers only mean something on an otherwise quiet machine. --replot
# redraws the table and the plot from results.tsv.
set -euo pipefail

usage() {
    cat <<'EOF_USAGE'
Usage: bench/compare.sh [-q|--quick] [-r RUNS|--runs RUNS] [--update] [--replot]
  -q, --quick      smaller sizes, for a check that it all works
  -r, --runs RUNS  runs per binary and size (default 3)
  --update         write bench/results.md, bench/results.tsv and
                   bench/time_vs_n.png, the committed figures; without it
                   everything goes to bench/out/, which git ignores
  --replot         measure nothing: redraw results.md and time_vs_n.png from
                   the results.tsv already there (bench/ with --update,
                   bench/out/ without)
Environment: KORVEL_BENCH_RUNS (as --runs), KORVEL_BENCH_QUICK=1 (as
--quick), KORVEL_BENCH_JOBS (parallel build jobs, default: all processors,
as nproc counts them).
Needs cmake, a C++20 compiler, GNU time (/usr/bin/time) and, for the plot,
gnuplot (Debian: gnuplot-nox).
EOF_USAGE
}

runs=${KORVEL_BENCH_RUNS:-3}
quick=${KORVEL_BENCH_QUICK:-0}
jobs=${KORVEL_BENCH_JOBS:-$(nproc)}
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
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "compare.sh: runs must be a positive integer, not '$runs'" >&2; exit 2; }

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=$root/bench
# shellcheck source=bench/common.sh
source "$bench/common.sh"
out=$bench/out # ignored by git: per-run measurements and plot inputs
build_dir=$root/build-bench-compare
mkdir -p "$out"
# The committed figures change only when asked for.
results=$out
((update)) && results=$bench
tsv=$results/results.tsv
md=$results/results.md
png=$results/time_vs_n.png

# The programs whose sweeps KORVEL_SWEEP_KERNEL chooses; the other two run
# the same code whatever it says.
sweeping=" korvel-colsplit korvel-rowsplit "

# A value from the "# key<TAB>value" lines at the top of results.tsv.
meta() { awk -F'\t' -v k="# $1" '$1 == k { print $2; exit }' "$tsv"; }

# results.md and the plot from results.tsv alone, so that figures measured
# once can be redrawn.
report() {
    local runs quick cpu family cpus commit machine fast B resolution digits plots name colour colours p_big
    runs=$(meta runs)
    quick=$(meta quick)
    cpu=$(meta cpu)
    family=$(meta "cpu family")
    cpus=$(meta cpus)
    commit=$(meta commit)
    machine="$cpu${family:+ (family $family)}${cpus:+, $cpus CPUs}${commit:+; commit $commit}"
    fast=$(meta "fast kernel")
    B=$(meta B)
    resolution=$(meta "wall resolution s")
    digits=3
    [[ $resolution == 0.01 ]] && digits=2
    {
        echo "# korvel: the $fast sweep kernel against the plain kernel"
        echo
        echo "The fast kernel is $fast, the best the CPU below supports, which korvel-colsplit and"
        echo "korvel-rowsplit choose there by default; plain is the same build with"
        echo "KORVEL_SWEEP_KERNEL=plain, one cell at a time with the plain weight function."
        echo "korvel-dummy and korvel-slow use no sweep kernel, so both of their columns run the"
        echo "same code."
        echo
        echo "Median of $runs runs per cell$( ((quick)) && echo ', quick mode'); B = $B, one thread. CPU: $machine."
        echo
        echo "| program | N | P | wall, $fast (s) | wall, plain (s) | speed-up, plain over $fast | peak MiB ($fast) |"
        echo "|---|---:|---:|---:|---:|---:|---:|"
        awk -F'\t' -v sweeping="$sweeping" -v d="$digits" '!/^#/ && $1 != "program" {
            if (index(sweeping, " " $1 " ") == 0) up = "same code"
            else if ($4 > 0) up = sprintf("%.2f", $5 / $4)
            else up = "n/a"
            printf "| %s | %s | %s | %.*f | %.*f | %s | %.1f |\n", $1, $2, $3, d, $4, d, $5, up, $6 / 1024
        }' "$tsv"
        echo
        if [[ $resolution == 0.01 ]]; then
            echo "- wall: the median wall time of the runs, from GNU time, to 0.01 s; peak MiB: the median"
        else
            echo "- wall: the median wall time of the runs, from the shell's clock; peak MiB: the median"
        fi
        echo "  of GNU time's peak resident set size."
        echo "- speed-up: the plain kernel's wall over the $fast kernel's (n/a where the latter is 0 at this"
        echo "  resolution); \"same code\" where the program uses no sweep kernel."
        echo "- The plot (time_vs_n.png) shows P = $(meta "P plotted"), and leaves out wall times of 0."
    } >"$md"
    cat "$md"

    if ! command -v gnuplot >/dev/null; then
        echo "compare.sh: gnuplot not found, no plot (apt-get update && apt-get install -y gnuplot-nox)" >&2
        return 0
    fi
    # Log scales cannot show a zero wall time, so such points are left out.
    # The sweeping programs get the plain kernel too, dashed in their colour.
    p_big=$(meta "P plotted")
    colours=("#0072b2" "#d55e00" "#009e73" "#cc79a7")
    colour=0
    plots=()
    while read -r name; do
        awk -F'\t' -v prog="$name" -v p="$p_big" '$1 == prog && $3 == p && $4 > 0 { print $2, $4 }' "$tsv" >"$out/$name.dat"
        if [[ $sweeping == *" $name "* ]]; then
            awk -F'\t' -v prog="$name" -v p="$p_big" '$1 == prog && $3 == p && $5 > 0 { print $2, $5 }' "$tsv" >"$out/$name-plain.dat"
            [[ -s $out/$name.dat ]] && plots+=("'$out/$name.dat' using 1:2 with linespoints linewidth 2 pointtype 7 pointsize 1.5 linecolor '${colours[colour]}' title '$name, $fast kernel'")
            [[ -s $out/$name-plain.dat ]] && plots+=("'$out/$name-plain.dat' using 1:2 with linespoints dashtype 2 linewidth 2 pointsize 1.5 pointtype 6 linecolor '${colours[colour]}' title '$name, plain kernel'")
        else
            [[ -s $out/$name.dat ]] && plots+=("'$out/$name.dat' using 1:2 with linespoints linewidth 2 pointtype 5 pointsize 1.5 linecolor '${colours[colour]}' title '$name (no sweep kernel)'")
        fi
        colour=$(((colour + 1) % ${#colours[@]}))
    done < <(awk -F'\t' '!/^#/ && $1 != "program" && !seen[$1]++ { print $1 }' "$tsv")
    if ((${#plots[@]} == 0)); then
        echo "compare.sh: no nonzero wall times to plot" >&2
        return 0
    fi
    gnuplot <<EOF
set terminal pngcairo size 1250,700 font 'Sans,13'
set output '$png'
set title "korvel: wall time against N, one thread (median of $runs runs)\n{/*0.75 $machine}" font 'Sans,16'
set xlabel 'N (grid side)'
set ylabel 'wall time (s)'
set logscale xy
set format x '%g'
set format y '%g'
set grid xtics ytics mxtics mytics
set key outside right top box Left reverse title 'P = $p_big, B = $B'
plot $(IFS=,; echo "${plots[*]}")
EOF
    echo "== wrote $md and $png" >&2
}

if ((replot)); then
    [[ -s $tsv ]] || { echo "compare.sh: no $tsv to redraw from" >&2; exit 1; }
    report
    exit 0
fi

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

# The kernel that KORVEL_SWEEP_KERNEL=auto picks: the first of these that the
# program does not refuse.
fast=portable
for kernel in avx512 avx2; do
    if echo "1 1 1" | KORVEL_SWEEP_KERNEL=$kernel "$build_dir/colsplit/korvel-colsplit" >/dev/null 2>&1; then
        fast=$kernel
        break
    fi
done
echo "== the fast kernel here: $fast" >&2

# Prints "median-wall-seconds median-peak-KiB" over $runs runs: wall seconds
# from the shell's clock (GNU time rounds to 0.01 s), peak resident KiB from
# GNU time.
measure() { # kernel, binary, N, P, raw-log tag
    local kernel=$1 bin=$2 n=$3 p=$4 tag=$5 k m start end
    local raw=$out/$tag.runs
    : >"$raw"
    for ((k = 0; k < runs; k++)); do
        m=$(mktemp)
        start=$EPOCHREALTIME
        if ! echo "$n $B $p" | KORVEL_SWEEP_KERNEL=$kernel /usr/bin/time -f '%M' -o "$m" "$bin" >/dev/null; then
            echo "compare.sh: $bin failed on '$n $B $p'" >&2
            cat "$m" >&2
            rm -f "$m"
            exit 1
        fi
        end=$EPOCHREALTIME
        echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$m")" >>"$raw"
        rm -f "$m"
    done
    echo "$(cut -d' ' -f1 "$raw" | median) $(cut -d' ' -f2 "$raw" | median)"
}

rows=$out/results.rows
: >"$rows"
for c in "${cases[@]}"; do
    read -r name rel sizes moduli <<<"$c"
    for p in ${moduli//,/ }; do
        for n in ${sizes//,/ }; do
            echo "== $name N=$n P=$p ($runs runs each)" >&2
            fast_run=$(measure "$fast" "$build_dir/$rel" "$n" "$p" "$name-$n-$p-fast")
            plain_run=$(measure plain "$build_dir/$rel" "$n" "$p" "$name-$n-$p-plain")
            read -r wf rf <<<"$fast_run"
            read -r wp rp <<<"$plain_run"
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$n" "$p" "$wf" "$wp" "$rf" "$rp" >>"$rows"
        done
    done
done
{
    printf '# runs\t%s\n# quick\t%s\n' "$runs" "$quick"
    printf '# cpu\t%s\n' "$(cpu_model)"
    printf '# cpu family\t%s\n' "$(cpu_family_model)"
    printf '# cpus\t%s\n' "$(nproc --all)"
    printf '# commit\t%s\n' "$(source_commit "$root")"
    printf '# fast kernel\t%s\n# B\t%s\n# P plotted\t%s\n# wall resolution s\t0.0001\n' "$fast" "$B" "$P_BIG"
    printf 'program\tN\tP\twall_fast_s\twall_plain_s\tpeak_fast_KiB\tpeak_plain_KiB\n'
    cat "$rows"
} >"$tsv"
report
