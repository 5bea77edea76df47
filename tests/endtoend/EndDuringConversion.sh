#!/usr/bin/env bash
# The whole program on a virtual screen, ended by the session (SIGTERM, then
# in a second run SIGINT) while it converts a recording's four channels
# merged into one picture, on a busy machine: the program runs on one core
# beside a busy loop, which starves the map's threads (they run at the
# lowest priority) while they load the map. It must end in order (status
# 0, not the watchdog's end, no crash, no sanitizer report) without waiting
# for them, and leave no output behind. Exit 77 (skipped) only when the
# virtual screen cannot start.
#
# The clicks go to the places of the controls in the maximised window on a
# 1280x800 screen and in the clip dialog; each step waits for what it
# should bring (a window, a file, a log line), never for a fixed time.
#
# Usage: EndDuringConversion.sh PROGRAM DEMO_WRITER WORK_FOLDER
set -euo pipefail
program=$1
writer=$2
work=$3

rm -rf "$work"
mkdir -p "$work"
# The same environment as the player session's.
export SDL_AUDIODRIVER=dummy QT_XCB_GL_INTEGRATION=none
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# shellcheck source=../support/VirtualScreen.sh
source "$(dirname "$0")/../support/VirtualScreen.sh"
xvfb=
player=
busy=
cleanup() {
  [ -n "$player" ] && kill -KILL "$player" 2> /dev/null || true
  [ -n "$busy" ] && kill "$busy" 2> /dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
}
trap cleanup EXIT
start_virtual_screen "$work"
"$writer" "$work/demo" > /dev/null

# The last core this test may use: the program and the busy loop share it.
core=$(taskset -cp $$ | sed 's/.*: //' | tr ',-' '\n\n' | tail -1)
taskset -c "$core" yes > /dev/null &
busy=$!

run=
fail() {
  echo "FAILED ($run): $*"
  echo "--- player output:"
  tail -40 "$run/player.log"
  echo "--- the program's own log:"
  tail -n 20 "$run"/home/data/ZorvanePlayer/Log/ZorvanePlayer----ZorvanePlayer*.log 2> /dev/null || true
  if [ -n "$player" ] && kill -0 "$player" 2> /dev/null && command -v gdb > /dev/null; then
    echo "--- the program's threads:"
    timeout 120 gdb -p "$player" -batch -nx -ex "set pagination off" -ex "thread apply all bt" 2>&1 |
      grep -E '^(Thread|#)' | head -600 || true
  fi
  exit 1
}

log() { cat "$run"/home/data/ZorvanePlayer/Log/ZorvanePlayer----ZorvanePlayer*.log 2> /dev/null || true; }
# Waits up to $1 tenths of a second for the command after it to succeed.
await() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    kill -0 "$player" 2> /dev/null || fail "the player ended early"
    sleep 0.1
  done
  return 1
}
map_made() { log | grep -q "The map is made"; }
# The merged output being written: its name reserved, its temporary file
# beside it holding pictures.
converting() {
  ls "$output"/*_merged.mp4 > /dev/null 2>&1 &&
    [ -n "$(find "$output" -type f -size +0 2> /dev/null | head -1)" ]
}
# The clip dialog: the program's window that is not the main one and is
# as large as a dialog (a tooltip of the control bar is a window too).
clip_dialog() {
  dialog=
  local window WIDTH
  for window in $(timeout 10 xdotool search --onlyvisible --class ZorvanePlayer | grep -vx "$main"); do
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")" || continue
    if [ "${WIDTH:-0}" -ge 400 ]; then
      dialog=$window
      return 0
    fi
  done
  return 1
}
# The clip dialog stays where it is and keeps its size: it is laid out and
# placed, so the clicks land on its controls. Sets X and Y.
dialog_settled() {
  local before
  before=$(timeout 10 xdotool getwindowgeometry --shell "$dialog") || return 1
  sleep 0.5
  [ "$(timeout 10 xdotool getwindowgeometry --shell "$dialog")" = "$before" ] || return 1
  eval "$before"
}

end_during_conversion() {
  local signal=$1
  run="$work/$signal"
  mkdir -p "$run/home" "$run/run"
  chmod 0700 "$run/run"
  export HOME="$run/home" XDG_CONFIG_HOME="$run/home/config" XDG_DATA_HOME="$run/home/data"
  export XDG_RUNTIME_DIR="$run/run"
  output="$run/home/data/ZorvanePlayer/Output"

  # The recording opened by itself plays at once.
  taskset -c "$core" "$program" "$work/demo/2024-03-01/R20240301-090000N_025_F.264" > "$run/player.log" 2>&1 &
  player=$!
  main=$(timeout 300 xdotool search --sync --onlyvisible --class ZorvanePlayer | head -1) || true
  [ -n "$main" ] || fail "no player window"
  # The map is made once the first pictures show; its threads then load
  # it, starved by the busy loop.
  await 3000 map_made || fail "no map made"

  # The control bar's clip button, until the clip dialog shows.
  dialog=
  for _ in $(seq 30); do
    timeout 30 xdotool mousemove 258 541 click 1
    clip_dialog && break
  done
  [ -n "$dialog" ] || fail "no clip dialog"
  await 1200 dialog_settled || fail "the clip dialog did not settle"
  # "Merge the channels into one picture", then "Convert".
  timeout 30 xdotool mousemove $((X + 331)) $((Y + 292)) click 1
  # "Convert" again while no conversion starts: on a busy machine the
  # dialog may not yet take the first click.
  started=
  for _ in $(seq 4); do
    timeout 30 xdotool mousemove $((X + 553)) $((Y + 454)) click 1
    if await 300 converting; then
      started=1
      break
    fi
  done
  [ -n "$started" ] || fail "no merged conversion started"

  kill -"$signal" "$player"
  status=0
  for _ in $(seq 900); do
    kill -0 "$player" 2> /dev/null || break
    sleep 0.1
  done
  kill -0 "$player" 2> /dev/null && fail "the player did not end"
  wait "$player" || status=$?
  player=
  [ "$status" = 0 ] || fail "the player ended with status $status (not in order)"
  ! grep -q "Sanitizer" "$run/player.log" || fail "a sanitizer report"
  [ -z "$(ls -A "$output")" ] || fail "outputs left: $(ls -A "$output")"
  grep -q "not finished (stopped before its end), removed" "$run/home/data/ZorvanePlayer/Log/libtalvore.log" ||
    fail "the conversion was not stopped"
  # The busy loop starves the map's threads in nearly every run, but on an
  # idle machine they may end in time: then the usual end was shown.
  if log | grep -q "The map's threads did not end in time"; then
    echo "$signal: ended in order, the map's threads still running"
  else
    echo "$signal: ended in order, the map's threads had ended"
  fi
}

end_during_conversion TERM
end_during_conversion INT
