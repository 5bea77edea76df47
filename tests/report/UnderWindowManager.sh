#!/usr/bin/env bash
# Runs the report tests named by FILTER on a virtual screen (Xvfb) under a
# real window manager (openbox), where windows stack as the user sees them.
# Exit 77 (skipped) when Xvfb or openbox is missing or cannot start.
#
# Usage: UnderWindowManager.sh TEST_PROGRAM FILTER WORK_FOLDER
set -euo pipefail
program=$1
filter=$2
work=$3

for tool in openbox xprop; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work/run"
chmod 0700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
export QT_XCB_GL_INTEGRATION=none
unset WAYLAND_DISPLAY

# shellcheck source=../support/VirtualScreen.sh
source "$(dirname "$0")/../support/VirtualScreen.sh"
xvfb=
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2> /dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
}
trap cleanup EXIT
start_virtual_screen "$work"
openbox --sm-disable > "$work/openbox.log" 2>&1 &
wm=$!
# The window manager is up once it names itself on the root window.
for _ in $(seq 100); do
  timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q '#' && break
  sleep 0.1
done
if ! timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q '#'; then
  echo "SKIPPED: openbox could not start: $(cat "$work/openbox.log")"
  exit 77
fi
QT_QPA_PLATFORM=xcb "$program" --gtest_filter="$filter"
