#!/usr/bin/env bash
# Installs what the build needs, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test, the playback group's
# ThreadSanitizer run included.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON
cmake --build build-test
cd build-test
# The playback group's ThreadSanitizer run builds a tree of its own
# (build-tsan); it runs on its own so its build does not load the others.
ZV_RUN_TSAN=1 ctest --output-on-failure -R '^tsan[.]'
# Every test runs once: one that fails is a fault to find, not noise. A test
# that hangs is stopped after five minutes (the longest takes under one).
ctest --output-on-failure --timeout 300 -j"$(nproc)" -E '^tsan[.]'
