#!/usr/bin/env bash
# Runs every fuzz target of a KORVEL_FUZZ build for a while on its seed
# corpus, one after the other, and fails at the first finding: a crash, a
# sanitizer's report, a leak, a hang or a difference a target aborts on.
# Its last line says that it passed, and for which targets.
#
#   fuzz/quick_check.sh BUILD_DIR [SECONDS [TARGET...]]
#
# SECONDS is each target's time (default 20); TARGET names such as input or
# solvers pick targets (default: all). The corpus in the sources is only
# read: what the fuzzer adds goes to BUILD_DIR/fuzz-runs/<target>/corpus,
# a finding to BUILD_DIR/fuzz-runs/<target>/ as libFuzzer writes it
# (crash-..., leak-..., timeout-...), which the target reruns alone:
#   BUILD_DIR/fuzz/korvel_fuzz_<target> BUILD_DIR/fuzz-runs/<target>/crash-...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: fuzz/quick_check.sh BUILD_DIR [SECONDS [TARGET...]]}
seconds=${2:-20}
shift $(($# < 2 ? $# : 2))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(input environment command_line answer solvers)
fi
# Sanitizer reports end the run at once, with a stack of symbols.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  program="$build/fuzz/korvel_fuzz_$target"
  [ -x "$program" ] || { echo "no fuzz target $program: build with -DKORVEL_FUZZ=ON first" >&2; exit 1; }
  runs="$build/fuzz-runs/$target"
  rm -rf "$runs"
  mkdir -p "$runs/corpus"
  echo "+ korvel_fuzz_$target, $seconds s on fuzz/corpus/$target"
  # -timeout: a single input that takes this long is a hang; the solvers'
  # largest take a few hundred milliseconds under the sanitizers.
  if ! "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$runs/" "$runs/corpus" "$here/corpus/$target" >"$runs/log" 2>&1; then
    tail -n 60 "$runs/log" >&2
    echo "korvel_fuzz_$target found a fault; the input is in $runs/ and the log in $runs/log" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$runs/log" || true
done
echo "fuzz/quick_check.sh passed: ${targets[*]}, $seconds s each, no finding"
