#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) with libFuzzer for a given time
# and prints, per target, the executions and their rate, the coverage reached
# and the number of distinct findings, then every distinct finding (crashing,
# leaking, hanging or memory-hungry inputs). libFuzzer runs in fork mode with
# crashes, timeouts and running out of memory ignored, so a target goes on
# past its findings for the whole time.
#
# Usage: scripts/fuzz-campaign.sh [-t seconds] [-j runs at once] [-b build folder]
#                                 [-o output folder] [-r] [target...]
#   -t  time per target (default 600)
#   -j  targets fuzzed at the same time (default 4)
#   -b  the fuzz build (default build-fuzz beside this folder); configured with
#       clang, libFuzzer and the sanitizers if it is not yet
#   -o  where the runs go (default <build folder>/campaign)
#   -r  fuzz nothing: print the tables of the runs already in the output
#       folder (a campaign cut short, or one whose tables were lost)
#
# Each target grows its own corpus in <output>/<target>/corpus from its seeds
# (the seeds in the source tree are only read), saves findings in
# <output>/<target>/findings/ and its log in <output>/<target>/log. Each
# finding is replayed once afterwards (its output beside it, .txt) to tell
# its kind and the first place in the project's code it stopped at; findings
# of one kind and place are one distinct finding. The exit status is 1 when
# any target found something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

seconds=600
jobs=4
build="$root/build-fuzz"
out=""
report_only=0
while getopts "t:j:b:o:r" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    b) build="$OPTARG" ;;
    o) out="$OPTARG" ;;
    r) report_only=1 ;;
    *) sed -n '/^# Usage/,/^#       folder/p' "$0" >&2; exit 2 ;;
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
if ((report_only)); then
  mapfile -t names < <(for name in "${names[@]}"; do [[ -f "$out/$name/log" ]] && echo "$name"; done)
  ((${#names[@]} > 0)) || { echo "no runs in $out" >&2; exit 2; }
else
  nice -n 10 cmake --build "$build" -j "$jobs" --target "${names[@]/#/fuzz_}"
fi

# One target's run. A reader's log goes to user folders inside the run.
fuzz_one() {
  local name="$1" run="$out/$1"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/findings" "$run/home"
  XDG_CONFIG_HOME="$run/home/config" XDG_DATA_HOME="$run/home/data" \
    nice -n 10 "$build/fuzz/fuzz_$name" "$run/corpus" "${seeds[$name]}" \
    -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=1 -artifact_prefix="$run/findings/" >"$run/log" 2>&1 || true
}

# The finding's kind and place: "<kind>\t<place>". The kind comes from the
# file's name (crash, leak, timeout, oom) and, for a crash or leak, the
# sanitizer's summary; the place is the first frame of the replay's stack in
# the project's sources outside the fuzz targets, else the first one outside
# the system's and the sanitizers' code.
classify() {
  local name="$1" finding="$2" run="$out/$1" kind place
  kind="$(basename "$finding")"
  kind="${kind%%-*}"
  XDG_CONFIG_HOME="$run/home/config" XDG_DATA_HOME="$run/home/data" \
    timeout 60 "$build/fuzz/fuzz_$name" -timeout=10 -rss_limit_mb=2048 "$finding" 2>&1 |
    sed -E 's#/[^/ ]+/\.\./#/#g' >"$finding.txt" || true
  if [[ "$kind" == crash || "$kind" == leak ]]; then
    local summary
    summary="$(sed -n 's/^SUMMARY: [A-Za-z]*Sanitizer: \([a-z-]*\).*/\1/p; s/^SUMMARY: libFuzzer: \(.*\)/\1/p' "$finding.txt" | head -n 1)"
    [[ -n "$summary" ]] && kind="$kind: $summary"
  fi
  place="$(grep -E '^ *#[0-9]+ 0x[0-9a-f]+ in .* '"$root"'/' "$finding.txt" | grep -vE "$root/tests/(fuzz|search)/|$root/fixtures/" | head -n 1 || true)"
  [[ -n "$place" ]] || place="$(grep -E '^ *#[0-9]+ 0x[0-9a-f]+ in .* /[^ ]+:[0-9]+' "$finding.txt" |
    grep -vE ' /usr/| in (__sanitizer|__asan|__ubsan|__interceptor|fuzzer::)' | head -n 1 || true)"
  place="$(sed -E 's/^ *#[0-9]+ 0x[0-9a-f]+ in //; s|'"$root"'/||; s/:[0-9]+$//' <<<"$place")"
  printf '%s\t%s\n' "$kind" "${place:--}"
}

if ((!report_only)); then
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
fi

# cov: the code edges reached; ft: libFuzzer's finer features (edges with hit
# counts, compared values); corpus: the inputs kept; findings: distinct ones.
declare -A distinct
found=0
printf '%-18s %12s %9s %7s %7s %7s %9s\n' target executions exec/s cov ft corpus findings
for name in "${names[@]}"; do
  run="$out/$name"
  # The fork mode's status lines: "#<executions>: cov: <n> ft: <n> corp: <n>
  # exec/s <n> ... time: <seconds>s ...". Their exec/s is the last job's
  # alone; the run's rate is its executions over its time.
  last=$(grep -E '^#[0-9]+: cov: ' "$run/log" | tail -n 1 || true)
  execs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$last")
  elapsed=$(sed -n 's/.* time: \([0-9]*\)s.*/\1/p' <<<"$last")
  rate=""
  ((${elapsed:-0} > 0)) && rate=$((execs / elapsed))
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(find "$run/corpus" -type f | wc -l)
  table=""
  while IFS= read -r finding; do
    table+="$(classify "$name" "$finding")"$'\t'"$finding"$'\n'
  done < <(find "$run/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) ! -name '*.txt' | sort)
  # One line per kind and place: how many inputs, and the first of them.
  distinct[$name]="$(awk -F'\t' 'NF == 3 { key = $1 "\t" $2; if (!(key in first)) { first[key] = $3; order[++n] = key } count[key]++ }
    END { for (i = 1; i <= n; i++) print order[i] "\t" count[order[i]] "\t" first[order[i]] }' <<<"$table")"
  count=$(grep -c . <<<"${distinct[$name]}" || true)
  found=$((found + count))
  printf '%-18s %12s %9s %7s %7s %7s %9s\n' "$name" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}" "$corpus" "$count"
done
if ((found > 0)); then
  echo
  printf '%-18s %-30s %-60s %6s  %s\n' target kind where inputs "one input"
  for name in "${names[@]}"; do
    [[ -n "${distinct[$name]}" ]] || continue
    while IFS=$'\t' read -r kind place inputs first; do
      printf '%-18s %-30s %-60s %6s  %s\n' "$name" "$kind" "$place" "$inputs" "$first"
    done <<<"${distinct[$name]}"
  done
  echo "each finding's replay is beside it (.txt); the logs under $out/*/log say what happened" >&2
  exit 1
fi
