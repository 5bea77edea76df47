#!/usr/bin/env bash
# Installs what the build needs, makes a release build in build-release/bin
# and opens the player on PATH (a folder of recordings or a recording), or on
# the demo recordings when no path is given (written once into
# build-release/demo/). Without a display the player runs on a virtual one
# for a few seconds; a screenshot of it is saved and its path printed.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF
cmake --build build-release

target="${1:-}"
if [ -z "$target" ]; then
  target=build-release/demo
  if [ ! -d "$target" ]; then
    # Written aside and moved in whole, so an interrupted run is redone.
    rm -rf "$target.partial"
    echo "Writing the demo recordings into $target:"
    build-release/tools/zorvane-demo-writer "$target.partial"
    mv "$target.partial" "$target"
  else
    echo "Demo recordings in $target (written before):"
    find "$target" -type f \( -name '*.264' -o -name '*.grec' -o -name '*.hdt' \) | sort
  fi
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build-release/bin/ZorvanePlayer "$target"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): the player runs on a virtual screen for a few seconds."
# The screenshot goes into the user's data folder, as the player's own files do.
data="${XDG_DATA_HOME:-$HOME/.local/share}/ZorvanePlayer"
mkdir -p -m 0700 "$data/screenshots"
shot="$data/screenshots/player-$(date +%Y%m%d-%H%M%S).png"
# The player searches, plays the first group and is asked to end (SIGTERM
# closes it in order) once the screen is taken.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  build-release/bin/ZorvanePlayer "$1" &
  player=$!
  sleep 8
  ffmpeg -loglevel error -y -f x11grab -video_size 1280x800 -i "$DISPLAY" -frames:v 1 "$2"
  kill -TERM "$player"
  wait "$player" || true
' run "$target" "$shot"
if [ -f "$shot" ]; then
  echo "Screenshot of the player: $shot"
else
  echo "No screenshot was taken" >&2
  exit 1
fi
