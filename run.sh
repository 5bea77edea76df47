#!/usr/bin/env bash
# Installs what the build needs, makes a release build in build-release/bin
# and runs the program on PATH (a folder or a recording file), or on the
# bundled demo recordings when no path is given.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF
cmake --build build-release
echo "Built into build-release/bin. The player program is not part of the build yet, so there is nothing to open${1:+ for $1}."
