#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test (GUI tests on Qt's offscreen platform), then builds the tests
# that need no window (store, web client, platform, retrieval worker, command
# line) with ThreadSanitizer and runs them, then gives each fuzz target a
# short run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPAVOKE_SANITIZE=ON -DPAVOKE_WERROR=ON
cmake --build build/test -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600

bash scripts/tsan-tests.sh

bash scripts/fuzz-smoke.sh
