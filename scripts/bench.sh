#!/bin/sh
# Builds the benchmark programs (optimised, no sanitizers) and runs each; every
# program prints the ratio of each measured operation to its plain baseline.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_TESTS=OFF -DKEL_BENCH=ON >/dev/null
cmake --build build/bench --target benches -j "$(nproc)"
for b in build/bench/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
