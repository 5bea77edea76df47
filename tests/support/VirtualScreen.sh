# Sourced by the tests that run on a virtual screen.
#
# start_virtual_screen WORK_FOLDER: starts Xvfb (1280x800) on a display it
# chooses, sets `xvfb` to its process id (the caller's EXIT trap ends it) and
# exports DISPLAY. Exit 77 (skipped) when Xvfb is missing or cannot start.
start_virtual_screen() {
  local work=$1
  if ! command -v Xvfb > /dev/null; then
    echo "SKIPPED: Xvfb is not installed"
    exit 77
  fi
  # Xvfb chooses a free display and writes its number.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2> /dev/null || break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "SKIPPED: Xvfb could not start: $(cat "$work/xvfb.log")"
    exit 77
  fi
  export DISPLAY=":$(cat "$work/display")"
}
