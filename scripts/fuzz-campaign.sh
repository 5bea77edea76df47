#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) with libFuzzer for a given time
# and prints, per target, the executions and their rate, the coverage reached
# and the findings (crashing, leaking, hanging or memory-hungry inputs).
#
# Usage: scripts/fuzz-campaign.sh [-t seconds] [-j runs at once] [-b build folder]
#                                 [-o output folder] [target...]
#   -t  time per target (default 600)
#   -j  targets fuzzed at the same time (default 4)
#   -b  the fuzz build (default build-fuzz beside this folder); configured with
#       clang, libFuzzer and the sanitizers if it is not yet
#   -o  where the runs go (default <build folder>/campaign)
#
# Each target grows its own corpus in <output>/<target>/corpus from its seeds
# (the seeds in the source tree are only read), saves findings in
# <output>/<target>/findings/ and its log in <output>/<target>/log. The exit
# status is 1 when any target found something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

seconds=600
jobs=4
build="$root/build-fuzz"
out=""
while getopts "t:j:b:o:" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    b) build="$OPTARG" ;;
    o) out="$OPTARG" ;;
    *) sed -n '/^# Usage/,/^#   -o/p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ "$seconds" =~ ^[1-9][0-9]*$ && "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "-t and -j take a positive whole number" >&2; exit 2; }
out="${out:-$build/campaign}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZV_FUZZ=ON -DZV_SANITIZE=ON >/dev/null
fi
grep -q '^ZV_FUZZ:BOOL=ON' "$build/CMakeCache.txt" || { echo "$build is not a fuzz build (ZV_FUZZ=ON)" >&2; exit 2; }

# The build lists each target with its seed corpus.
declare -A seeds
while read -r name corpus; do seeds[$name]="$corpus"; done <"$build/fuzz/targets.txt"
if (($# == 0)); then
  mapfile -t names < <(printf '%s\n' "${!seeds[@]}" | sort)
else
  names=("$@")
  for name in "${names[@]}"; do
    [[ -n "${seeds[$name]+set}" ]] || { echo "no fuzz target named $name" >&2; exit 2; }
  done
fi
nice -n 10 cmake --build "$build" -j "$jobs" --target "${names[@]/#/fuzz_}"

# One target's run. A reader's log goes to user folders inside the run.
fuzz_one() {
  local name="$1" run="$out/$1"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/findings" "$run/home"
  XDG_CONFIG_HOME="$run/home/config" XDG_DATA_HOME="$run/home/data" \
    nice -n 10 "$build/fuzz/fuzz_$name" "$run/corpus" "${seeds[$name]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -close_fd_mask=1 -artifact_prefix="$run/findings/" >"$run/log" 2>&1 || true
}

echo "fuzzing ${#names[@]} targets for $seconds s each, $jobs at a time, into $out"
running=0
for name in "${names[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
wait

# cov: the code edges reached; ft: libFuzzer's finer features (edges with hit
# counts, compared values); corpus: the inputs kept.
found=0
printf '%-16s %12s %9s %7s %7s %7s %9s\n' target executions exec/s cov ft corpus findings
for name in "${names[@]}"; do
  run="$out/$name"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$run/log")
  last=$(grep -E '^#[0-9]+.* cov: ' "$run/log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(find "$run/corpus" -type f | wc -l)
  findings=$(find "$run/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  found=$((found + findings))
  printf '%-16s %12s %9s %7s %7s %7s %9s\n' "$name" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}" "$corpus" "$findings"
done
if ((found > 0)); then
  echo "findings saved under $out/*/findings; the logs beside them say what happened" >&2
  exit 1
fi
