#!/usr/bin/env bash
# korvel-colsplit's whole-program wall time on inputs whose best paths have
# different shapes (the typical input, paths along the edges, the diagonal,
# ties everywhere), at two sizes and several KORVEL_THREADS values, each
# against the typical input's time at the same size and threads, and split
# into the sweep over the whole grid and the walk back by a build with
# -DKORVEL_PHASE_TIMES=ON. With --against, every run is paired with a run of
# another build's korvel-colsplit, in turn, and the ratio taken pair by pair.
# A tool for people: run it on an otherwise quiet machine, never in CI.
set -euo pipefail

usage() {
    cat <<'TXT'
Usage: bench/path_shapes.sh [-q|--quick] [-r RUNS|--runs RUNS] [--against BUILD] [--update]
  -q, --quick      N = 4096 and 16384 only, to check that it all works
  -r, --runs       rounds: runs of every input, size and thread count (default 5)
  --against BUILD  a build tree of another commit (BUILD/colsplit/korvel-colsplit),
                   timed in turn with this one
  --update         write bench/path_shapes.md (the committed figures) instead of
                   bench/out/path_shapes/path_shapes.md
Environment: KORVEL_BENCH_JOBS (parallel build jobs, default: all processors,
as nproc counts them). Builds Release trees in build-bench-shapes/ and, with
the phase times, build-bench-shapes-phases/.
TXT
}

runs=5
quick=0
update=0
against=
while (($#)); do
    case $1 in
    -q | --quick) quick=1 ;;
    -r | --runs)
        (($# >= 2)) || { usage >&2; exit 2; }
        runs=$2
        shift
        ;;
    --against)
        (($# >= 2)) || { usage >&2; exit 2; }
        against=$2
        shift
        ;;
    --update) update=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
    shift
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "path_shapes.sh: runs must be a positive integer, not '$runs'" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
other=
if [[ -n $against ]]; then
    other=$(cd "$against" && pwd)/colsplit/korvel-colsplit
    [[ -x $other ]] || { echo "path_shapes.sh: no korvel-colsplit in $against/colsplit" >&2; exit 1; }
fi
build=$root/build-bench-shapes
phases=$root/build-bench-shapes-phases
raw=$root/bench/out/path_shapes # ignored by git
mkdir -p "$raw"
if ((update)); then md=$root/bench/path_shapes.md; else md=$raw/path_shapes.md; fi

# B P and the shape of the best path it gives, the typical input first: the
# others are timed against it.
inputs=(
    "2147483647 1000000007|typical (the benchmark's input)"
    "1 2|along row 1, then down column N"
    "-3 1000000007|along row 1 for two thirds of the width, then inside"
    "-43 128|the diagonal, at most 2 cells off"
    "7 3|ties of three weights, turns everywhere"
    "1 1|every weight 0: along row 1, then down column N"
    "2147483647 3|along row 1, then down column N"
)
if ((quick)); then sizes=(4096 16384); else sizes=(16384 65534); fi
counts=(1 4 all)

echo "== building $build and $phases" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >"$raw/cmake.log"
cmake -S "$root" -B "$phases" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVEL_PHASE_TIMES=ON >>"$raw/cmake.log"
for tree in "$build" "$phases"; do
    cmake --build "$tree" -j "${KORVEL_BENCH_JOBS:-$(nproc)}" --target korvel-colsplit >>"$raw/build.log"
done

# One run's wall seconds, from the shell's clock.
wall_once() { # binary, input, threads
    local start end
    start=$EPOCHREALTIME
    if ! echo "$2" | KORVEL_THREADS=$3 "$1" >/dev/null; then
        echo "path_shapes.sh: $1 failed on '$2' with KORVEL_THREADS=$3" >&2
        exit 1
    fi
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.5f", b - a }'
}

# The phase build's sweep and walk, in milliseconds, from its line on
# standard error ("... whole-grid sweep S ms, walk back W ms").
phases_once() { # input, threads
    echo "$1" | KORVEL_THREADS=$2 "$phases/colsplit/korvel-colsplit" 2>&1 >/dev/null |
        awk '/whole-grid sweep/ { for (k = 1; k <= NF; ++k) { if ($k == "sweep") s = $(k + 1); if ($k == "back") w = $(k + 1) } }
             END { print s "\t" w }'
}

# Runs in turn: round k of every input, size and count before round k+1 of
# any, and within each the other build's run right after this one's.
load=$(cut -d' ' -f1-3 /proc/loadavg)
: >"$raw/runs.tsv"
for ((k = 1; k <= runs; k++)); do
    echo "== round $k of $runs" >&2
    for n in "${sizes[@]}"; do
        for t in "${counts[@]}"; do
            for entry in "${inputs[@]}"; do
                bp=${entry%%|*}
                mine=$(wall_once "$build/colsplit/korvel-colsplit" "$n $bp" "$t")
                theirs=NA
                [[ -n $other ]] && theirs=$(wall_once "$other" "$n $bp" "$t")
                printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$bp" "$t" "$k" "$mine" "$theirs" "$(phases_once "$n $bp" "$t")" \
                    >>"$raw/runs.tsv"
            done
        done
    done
done

# Fields of runs.tsv: 1 N, 2 B P, 3 threads, 4 round, 5 wall s, 6 the other
# build's wall s, 7 sweep ms, 8 walk ms.
column() { # N, B P, threads, field
    awk -F'\t' -v n="$1" -v bp="$2" -v t="$3" -v f="$4" '$1 == n && $2 == bp && $3 == t { print $f }' "$raw/runs.tsv"
}
typical=${inputs[0]%%|*}
{
    echo "# korvel-colsplit: the shape of the best path"
    echo
    echo "CPU: $(cpu_model) (family $(cpu_family_model)), $(getconf _NPROCESSORS_ONLN) hardware threads;"
    echo "commit $(source_commit "$root"). \`all\` is as many threads as the affinity mask allows. Load average"
    echo "before the runs: $load (1, 5 and 15 minutes), and after them: $(cut -d' ' -f1-3 /proc/loadavg)."
    echo "Made by \`bench/path_shapes.sh -r $runs${against:+ --against $against}\`: each of $runs rounds runs every"
    suffix=
    [[ -n $other ]] && suffix=", each run followed by one of the build in $against"
    echo "input, size and thread count once, in turn$suffix."
    echo
    echo "| N | B P | the best path | KORVEL_THREADS | wall (ms) | × typical | sweep (ms) | walk (ms) |${other:+ other build (ms) | this / other |}"
    echo "|---:|---|---|---:|---:|---:|---:|---:|${other:+---:|---:|}"
    for n in "${sizes[@]}"; do
        for t in "${counts[@]}"; do
            for entry in "${inputs[@]}"; do
                bp=${entry%%|*}
                shape=${entry#*|}
                wall=$(column "$n" "$bp" "$t" 5 | median)
                # Round by round: this input's wall time over the typical
                # input's in the same round.
                versus=$(awk -F'\t' -v n="$n" -v bp="$bp" -v ty="$typical" -v t="$t" '
                    $1 == n && $3 == t && $2 == ty { base[$4] = $5 }
                    $1 == n && $3 == t && $2 == bp { these[$4] = $5 }
                    END { for (k in these) print these[k] / base[k] }' "$raw/runs.tsv" | median)
                sweep=$(column "$n" "$bp" "$t" 7 | median)
                walk=$(column "$n" "$bp" "$t" 8 | median)
                printf '| %s | %s | %s | %s | %.1f | %.2f | %.1f | %.2f |' "$n" "$bp" "$shape" "$t" \
                    "$(awk -v w="$wall" 'BEGIN { print w * 1000 }')" "$versus" "$sweep" "$walk"
                if [[ -n $other ]]; then
                    theirs=$(column "$n" "$bp" "$t" 6 | median)
                    ratio=$(awk -F'\t' -v n="$n" -v bp="$bp" -v t="$t" '$1 == n && $2 == bp && $3 == t { print $5 / $6 }' \
                        "$raw/runs.tsv" | median)
                    printf ' %.1f | %.2f |' "$(awk -v w="$theirs" 'BEGIN { print w * 1000 }')" "$ratio"
                fi
                echo
            done
        done
    done
    echo
    echo "- wall: the median of the runs' wall times, from the shell's clock, process start included."
    echo "- × typical: the median over the rounds of this input's wall time over the typical input's"
    echo "  (the first row of its N and threads) in the same round."
    echo "- sweep, walk: the medians of what the build with -DKORVEL_PHASE_TIMES=ON prints on standard"
    echo "  error, its own runs beside the timed ones: the one sweep over the whole grid, and the walk"
    echo "  back after it."
    if [[ -n $other ]]; then
        echo "- this / other: the median over the rounds of this build's wall time over the other's,"
        echo "  run right after it."
    fi
} >"$md"
cat "$md"
