#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while.
# FUZZ_SECONDS sets how long (default 15 s per target).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-15}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPAVOKE_FUZZ=ON -DPAVOKE_TESTS=OFF -DPAVOKE_BENCH=OFF -DPAVOKE_GUI=OFF
cmake --build build/fuzz -j "$(nproc)" --target pavoke_fuzz_all

for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" >"build/fuzz/$name.log" 2>&1 || {
    tail -n 40 "build/fuzz/$name.log"
    echo "fuzz target $name found a failure" >&2
    exit 1
  }
done
echo "fuzz smoke: all targets ran clean"
