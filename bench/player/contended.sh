#!/usr/bin/env bash
# player_bench on one core shared with busy loops: 16 camera-like channels
# (704x576 test pictures with temporal noise, x264 veryfast, main profile,
# no B-frames, a key frame every 25 pictures, 2 Mbit/s) played by the
# program held to CORE, beside LOOPS shell loops held to the same core, RUNS
# times (each program in turn with --baseline). Load of the rest of the
# machine (a parallel build, other benchmarks) is not made here: the load
# average is printed with each run.
#
#   bench/player/contended.sh BUILD [CORE (7)] [LOOPS (2)] [RUNS (3)] [player_bench options...]
#
# BUILD is a Release build folder (its bench/player_bench). The stream is
# encoded once into a temporary folder.
set -euo pipefail
build=$1
core=${2:-7}
loops=${3:-2}
runs=${4:-3}
shift $(($# < 4 ? $# : 4))

work=$(mktemp -d /tmp/zv-contended-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=704x576:rate=25" -vf "noise=alls=20:allf=t" -t 20 \
  -c:v libx264 -preset veryfast -profile:v main -bf 0 -g 25 -keyint_min 25 -sc_threshold 0 \
  -b:v 2M -maxrate 2M -bufsize 2M -f h264 "$work/camera.264"

for ((i = 0; i < loops; i++)); do
  taskset -c "$core" sh -c 'while :; do :; done' &
  pids+=($!)
done

"$build/bench/player_bench" --cores="$core" --stream="$work/camera.264" --runs="$runs" "$@"
