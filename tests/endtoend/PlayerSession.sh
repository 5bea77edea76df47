#!/usr/bin/env bash
# The whole program on a virtual screen: it opens a demo recording, draws
# its pictures, takes Space (pause), F11 (full screen)
# and Esc (back) through the window system, and ends cleanly when closed
# (Esc, then OK to the question). Exit 77 (skipped) only when the virtual
# screen cannot start.
#
# Every wait on the window system is bounded, so a stalled screen fails the
# test instead of holding the test run.
#
# Usage: PlayerSession.sh PROGRAM DEMO_WRITER WORK_FOLDER
set -euo pipefail
program=$1
writer=$2
work=$3

rm -rf "$work"
mkdir -p "$work/home" "$work/run"
chmod 0700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy
# No OpenGL: the GL driver, loaded and unloaded by the window system
# library, keeps its option strings to the end, and the leak check cannot
# name a library that is gone.
export QT_XCB_GL_INTEGRATION=none
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# shellcheck source=../support/VirtualScreen.sh
source "$(dirname "$0")/../support/VirtualScreen.sh"
xvfb=
player=
cleanup() {
  [ -n "$player" ] && kill -KILL "$player" 2> /dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
}
trap cleanup EXIT
start_virtual_screen "$work"
"$writer" "$work/demo" > /dev/null

fail() {
  echo "FAILED: $*"
  echo "--- player output:"
  tail -40 "$work/player.log"
  echo "--- the program's own logs:"
  tail -n 20 "$work"/home/data/ZorvanePlayer/Log/*.log 2> /dev/null || true
  echo "--- Xvfb on $DISPLAY ($(kill -0 "$xvfb" 2> /dev/null && echo running || echo ended)):"
  tail -20 "$work/xvfb.log"
  # Where a program that still runs stands tells a stall from slowness.
  if [ -n "$player" ] && kill -0 "$player" 2> /dev/null && command -v gdb > /dev/null; then
    echo "--- the program's threads:"
    timeout 120 gdb -p "$player" -batch -nx -ex "set pagination off" -ex "thread apply all bt" 2>&1 |
      grep -E '^(Thread|#)' | head -600 || true
  fi
  exit 1
}

# A small picture of the screen (or of the part the crop filter names, as
# ffmpeg's crop=w:h:x:y) as raw RGB.
grab() {
  timeout 30 ffmpeg -loglevel error -f x11grab -video_size 1280x800 -i "$DISPLAY" -frames:v 1 \
    -vf "${1:+$1,}scale=64:40" -f rawvideo -pix_fmt rgb24 - 2> /dev/null | od -An -v -tu1 | tr -s ' \n' ' '
}
# The channel panes of the maximised window (the map and the curves beside
# them change on their own).
panes=crop=700:380:10:90
# The share (per cent) of strongly coloured pixels: the demo's colour bars.
coloured() {
  grab | awk '{ n = 0; c = 0
    for (i = 1; i + 2 <= NF; i += 3) { n++
      max = $i; min = $i
      for (j = 1; j < 3; j++) { if ($(i+j) > max) max = $(i+j); if ($(i+j) < min) min = $(i+j) }
      if (max - min > 120) c++ }
    print (n ? int(100 * c / n) : 0) }'
}
key() { timeout 30 xdotool key --window "$window" "$1"; sleep 1.5; }

# A recording opened by itself plays at once (a folder's groups wait for
# the user's choice).
"$program" "$work/demo/2024-03-01/R20240301-090000N_025_F.264" > "$work/player.log" 2>&1 &
player=$!

drawn=0
for _ in $(seq 60); do
  kill -0 "$player" 2> /dev/null || fail "the player ended early"
  if [ "$(coloured)" -ge 15 ]; then drawn=1; break; fi
  sleep 0.5
done
[ "$drawn" = 1 ] || fail "no pictures were drawn"
window=$(timeout 60 xdotool search --sync --onlyvisible --class ZorvanePlayer | head -1) || true
[ -n "$window" ] || fail "no player window"
timeout 30 xdotool windowfocus --sync "$window" || true

# The window may still be busy making its map: each check waits up to 10 s.
# True once the screen (or the crop) differs from the picture given.
changes_from() {
  for _ in $(seq 20); do
    [ "$(grab ${2:-})" != "$1" ] && return 0
    sleep 0.5
  done
  return 1
}
# True once the panes stand still for a second.
stands_still() {
  for _ in $(seq 10); do
    before=$(grab $panes)
    sleep 1
    [ "$(grab $panes)" = "$before" ] && return 0
  done
  return 1
}

key space
stands_still || fail "the picture moves on after Space"
normal=$(grab)
key F11
changes_from "$normal" || fail "F11 changed nothing"
sleep 1
full=$(grab)
key Escape
changes_from "$full" || fail "Esc did not leave full screen"

# Esc again asks whether to close; OK ends the program. The question takes
# the focus once it shows, which on a loaded machine can take seconds.
focused=$(timeout 30 xdotool getwindowfocus) || true
timeout 30 xdotool key --window "$window" Escape
asked=0
for _ in $(seq 120); do
  now=$(timeout 30 xdotool getwindowfocus) || true
  if [ -n "$now" ] && [ "$now" != "$focused" ]; then asked=1; break; fi
  sleep 0.25
done
[ "$asked" = 1 ] || fail "no question on closing"
timeout 30 xdotool key Return
# Ending closes every channel and, in the sanitized build, checks the whole
# heap for leaks: on a loaded machine that takes a while.
for _ in $(seq 600); do
  kill -0 "$player" 2> /dev/null || break
  sleep 0.2
done
if kill -0 "$player" 2> /dev/null; then fail "the player did not end after closing"; fi
status=0
wait "$player" || status=$?
player=
[ "$status" = 0 ] || fail "the player ended with status $status"
echo "The player played, took its keys and ended cleanly."
