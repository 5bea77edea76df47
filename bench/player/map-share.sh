#!/usr/bin/env bash
# What the map takes from play on a busy core: contended.sh's 16 camera-like
# channels on CORE beside two busy loops, each program with its map library
# and without it (a copy of its folder without libtarrow.so, where the
# program says the map is unavailable), with the map shown and in full
# screen (the map hidden behind the panes), RUNS rounds; in each round this
# build and then, when given, another build's bin/ folder (BASELINE), each
# with and without the map, in turn (the map first in odd rounds, last in
# even ones, so that the order favours neither). The recording carries a GPS
# reading every second (--gps), so that the shown map also places the
# vehicle and opens its popup as in play. Every run prints the load average.
#
#   bench/player/map-share.sh BUILD [BASELINE_BIN] [CORE (7)] [RUNS (5)] [MODES ("shown full")]
#
# BUILD is a Release build folder. Prints each run's figures, then a table of
# the pictures shown per second per channel.
set -euo pipefail
build=$(realpath "$1")
baseline=${2:+$(realpath "$2")}
core=${3:-7}
runs=${4:-5}
modes=${5:-shown full}
here=$(dirname "$(realpath "$0")")

work=$(mktemp -d /tmp/zv-map-share-XXXXXX)
trap 'rm -rf "$work"' EXIT
copy() { # folder name: the program folder as it is and without the map
  cp -a "$1" "$work/$2"
  cp -a "$1" "$work/$2-nomap"
  rm -f "$work/$2-nomap/libtarrow.so"
}
copy "$build/bin" this
builds=(this)
if [[ -n "$baseline" ]]; then
  copy "$baseline" baseline
  builds+=(baseline)
fi

log=$work/runs.log
for ((run = 1; run <= runs; run++)); do
  for mode in $modes; do
    for name in "${builds[@]}"; do
      if ((run % 2 == 1)); then
        order="map first"
        options=(--program="$work/$name/ZorvanePlayer" --baseline="$work/$name-nomap/ZorvanePlayer")
      else
        order="no-map first"
        options=(--program="$work/$name-nomap/ZorvanePlayer" --baseline="$work/$name/ZorvanePlayer")
      fi
      options+=(--gps)
      [[ $mode == full ]] && options+=(--full-screen)
      echo "=== run $run, $mode, $name, $order" | tee -a "$log"
      "$here/contended.sh" "$build" "$core" 2 1 "${options[@]}" 2>&1 | tee -a "$log"
    done
  done
done

# One row per run and mode: shown/s/ch and load of each program in turn.
awk '
  /^=== run/ { run = $3; sub(",", "", run); mode = $4; sub(",", "", mode); name = $5; sub(",", "", name)
               mapFirst = $6 == "map"; n = 0 }
  /^load average before/ { load = $4 }
  /^pictures shown per second per channel/ {
    n++; key = run " " mode
    if (!(key in row)) { keys[++count] = key }
    row[key] = row[key] sprintf(" | %s %s: %s (load %s)", name, (n == 1) == mapFirst ? "map" : "no map", $7, load)
  }
  END { for (i = 1; i <= count; i++) print keys[i] row[keys[i]] }
' "$log"
