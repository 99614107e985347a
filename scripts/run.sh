#!/usr/bin/env bash
# Builds Pavoke (Release) and starts it in the current folder, where it keeps
# its archive mixi_001.db.
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAVOKE_TESTS=OFF -DPAVOKE_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target pavoke
program=$(pwd)/build/release/app/pavoke
cd "$here"
exec "$program" "$@"
