#!/usr/bin/env bash
# Builds the tests that need no window (store, web client, platform, the
# retrieval worker and its thread class, the command line) with
# ThreadSanitizer in build/tsan and runs them. The GUI tests stay out: Qt
# Widgets is not built with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPAVOKE_TSAN=ON -DPAVOKE_WERROR=ON -DPAVOKE_GUI=OFF -DPAVOKE_BENCH=OFF
cmake --build build/tsan -j "$jobs"

# A race fails the test that shows it (exit 66), with both stacks printed.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
# GLib (under GMime, for the mail exports) hands memory between threads
# through its own slice allocator, whose locking ThreadSanitizer cannot see
# in the uninstrumented library; plain malloc it can.
export G_SLICE=always-malloc
# The tests that end pavoke-cli by a signal at its password prompt run in the
# ASan build only. ThreadSanitizer runs a program's signal handlers itself and
# holds back signals that arrive meanwhile; the prompt's handler puts echo
# back and raises its signal again to end the process, and under it the
# program now and then stayed waiting in its read instead (one hang in some
# ten runs, never without ThreadSanitizer). The program has one thread there:
# the race detector has nothing to find in them.
ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 600 -E '^Signals/TerminalSignalTest\.'

