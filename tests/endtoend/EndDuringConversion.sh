#!/usr/bin/env bash
# The whole program on a virtual screen, ended by the session (SIGTERM, then
# in a second run SIGINT) while it converts a recording's four channels
# merged into one picture with the map shown, on a starved core: the
# program runs on one core beside a busy loop while its map loads. It must
# end in order (status 0, no crash, no sanitizer report), with the map's
# threads ended, not through the end that leaves them running, and leave no
# output behind. Exit 77 (skipped) only when the virtual screen cannot
# start.
#
# The controls are found by what the window shows (their texts and tool
# tips, through the desktop's accessibility bus) and pressed once they show
# and take input; each step waits for what it should bring (a window's
# control, a file, a log line).
#
# Usage: EndDuringConversion.sh PROGRAM DEMO_WRITER WORK_FOLDER [SIGNALS]
# SIGNALS ("TERM INT" by default) names the ends in turn; ZV_END_FREE=1
# leaves out the busy loop (a free core).
set -euo pipefail
program=$1
writer=$2
work=$3
signals=${4:-TERM INT}

rm -rf "$work"
mkdir -p "$work"
# The same environment as the player session's, with the window's controls
# offered on the accessibility bus.
export SDL_AUDIODRIVER=dummy QT_XCB_GL_INTEGRATION=none QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
accessible="/usr/bin/python3 $(dirname "$0")/Accessible.py ZorvanePlayer"
text() { sed -n "s/^$1=//p" "$(dirname "$program")/language/english" | tr -d '\r'; }

# shellcheck source=../support/VirtualScreen.sh
source "$(dirname "$0")/../support/VirtualScreen.sh"
xvfb=
player=
busy=
bus=
cleanup() {
  [ -n "$player" ] && kill -KILL "$player" 2> /dev/null || true
  [ -n "$bus" ] && kill "$bus" 2> /dev/null || true
  [ -n "$busy" ] && kill "$busy" 2> /dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
}
trap cleanup EXIT
start_virtual_screen "$work"
"$writer" "$work/demo" > /dev/null

# The last core this test may use: the program and the busy loop share it.
core=$(taskset -cp $$ | sed 's/.*: //' | tr ',-' '\n\n' | tail -1)
if [ "${ZV_END_FREE:-0}" != 1 ]; then
  taskset -c "$core" yes > /dev/null &
  busy=$!
fi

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

end_during_conversion() {
  local signal=$1
  run="$work/$2-$signal"
  mkdir -p "$run/home" "$run/run"
  chmod 0700 "$run/run"
  export HOME="$run/home" XDG_CONFIG_HOME="$run/home/config" XDG_DATA_HOME="$run/home/data"
  export XDG_RUNTIME_DIR="$run/run"
  output="$run/home/data/ZorvanePlayer/Output"
  # A session bus of the run's own. The accessibility bus starts on it when
  # the test first asks for the window's controls, once the program watches
  # for it: a program started after it does not offer its windows there.
  local address
  { read -r address && read -r bus; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=$address

  # The recording opened by itself plays at once.
  taskset -c "$core" "$program" "$work/demo/2024-03-01/R20240301-090000N_025_F.264" > "$run/player.log" 2>&1 &
  player=$!
  # The map is made once the first pictures show; its threads then load
  # it, on a starved core beside the busy loop.
  await 3000 map_made || fail "no map made"

  # The control bar's clip button opens the clip dialog; in it "Merge the
  # channels into one picture", then "Convert".
  $accessible press "$(text 10619)" 300 || fail "no clip button"
  $accessible check "$(text 11077)" 300 || fail "no merge box in the clip dialog"
  $accessible press "$(text 11059)" 300 || fail "no convert button"
  await 3000 converting || fail "no merged conversion started"

  local signalled_at
  signalled_at=$(date +%s)
  kill -"$signal" "$player"
  local signalled=$SECONDS status=0
  # The sanitizers' leak check after the program closed takes up to a
  # minute on a starved core.
  for _ in $(seq 1800); do
    kill -0 "$player" 2> /dev/null || break
    sleep 0.1
  done
  kill -0 "$player" 2> /dev/null && fail "the player did not end"
  wait "$player" || status=$?
  player=
  [ "$status" = 0 ] || fail "the player ended with status $status (not in order)"
  ! grep -q "Sanitizer" "$run/player.log" || fail "a sanitizer report"
  ! log | grep -q "The map's threads did not end in time" || fail "the end left the map's threads running"
  [ -z "$(ls -A "$output")" ] || fail "outputs left: $(ls -A "$output")"
  grep -q "not finished (stopped before its end), removed" "$run/home/data/ZorvanePlayer/Log/libtalvore.log" ||
    fail "the conversion was not stopped"
  kill "$bus"
  bus=
  # The program's own end, to its log's last line.
  local closed
  closed=$(log | sed -n 's/^\([0-9-]*\) *\([0-9:]*\) *The program has closed.*/\1 \2/p' | tail -1)
  [ -n "$closed" ] || fail "the program did not close its log"
  echo "$signal: ended in order, the map's threads ended; closed $(($(date -d "$closed" +%s) - signalled_at)) s" \
    "after the signal, gone after $((SECONDS - signalled)) s"
}

round=0
for signal in $signals; do
  round=$((round + 1))
  end_during_conversion "$signal" "$round"
done
