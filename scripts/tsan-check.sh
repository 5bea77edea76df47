#!/usr/bin/env bash
# Builds the playback group's tests with ThreadSanitizer in a build folder of
# their own and runs the group tests under it; fails on any report.
# Usage: scripts/tsan-check.sh [build folder]   (default: build-tsan beside this folder)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-tsan}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TSAN=ON -DZV_SANITIZE=OFF >/dev/null
ninja -C "$build" core_player_tests

# The environment ctest gives the tests: the user folders inside the build.
home="$build/test-home"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt ${TSAN_OPTIONS:-}"
cd "$build/tests"
exec ./core_player_tests --gtest_filter='GroupPlay.*'
