#!/bin/sh
# Builds the benchmark programs (optimised, no sanitizers) and runs each pinned to one
# core, repeated. For each measured operation a program prints the median ratio of its
# time to its plain baseline's over the repetitions, the range any two repetitions give,
# and which time it compares (bench/Ratio.h); the ratios are repeated at the end.
#
# KEL_JOBS limits the parallel build jobs (default: every core). KEL_BENCH_CORE names the
# core the programs run on (default: the last one this script may use) and
# KEL_BENCH_REPETITIONS how often each benchmark runs (default 5). Arguments go to every
# program after those (e.g. --benchmark_filter=NotifyParse).
set -eu
cd "$(dirname "$0")/.."
JOBS="${KEL_JOBS:-$(nproc)}"
allowed="$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)"
last="${allowed##*,}"
CORE="${KEL_BENCH_CORE:-${last##*-}}"
REPETITIONS="${KEL_BENCH_REPETITIONS:-5}"
sh scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_TESTS=OFF -DKEL_BENCH=ON >/dev/null
cmake --build build/bench --target benches -j "$JOBS"
ratios="$(mktemp)"
trap 'rm -f "$ratios"' EXIT
failed=""
for b in build/bench/bin/bench_*; do
  [ -x "$b" ] || continue
  name="$(basename "$b")"
  echo "== $name"
  out="$(mktemp)"
  {
    code=0
    taskset -c "$CORE" "$b" --benchmark_repetitions="$REPETITIONS" "$@" || code=$?
    echo "exit $code"
  } 2>&1 | tee "$out"
  tail -n 1 "$out" | grep -q '^exit 0$' || failed="$failed $name"
  sed -n "s/^ratio /$name /p" "$out" >>"$ratios"
  rm -f "$out"
done
echo "== ratios on core $CORE, $REPETITIONS repetitions: median [range] time"
cat "$ratios"
if [ -n "$failed" ]; then
  echo "failed:$failed" >&2
  exit 1
fi
