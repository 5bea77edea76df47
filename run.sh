#!/usr/bin/env bash
# Installs what the build needs, makes a release build in build-release/bin
# and plays PATH (a folder of recordings), or the demo recordings when no
# path is given (written once into build-release/demo/). Until the player
# program exists, the playback client without a window does the playing.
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
build-release/bin/zorvane-playclient "$target" 5
