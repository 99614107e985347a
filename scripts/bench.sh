#!/usr/bin/env bash
# Builds pavoke-bench (Release) and runs the named groups (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAVOKE_TESTS=ON -DPAVOKE_BENCH=ON
cmake --build build/bench -j "$(nproc)" --target pavoke-bench
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(store parse reparse gui retrieval export)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for group in "${groups[@]}"; do
  build/bench/bench/pavoke-bench "$group"
done
