#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a bounded time
# (FUZZ_SECONDS, 30 by default) on its committed seed corpus plus a temporary work
# corpus. Any crash, hang, leak or sanitizer report fails the run.
set -eu
cd "$(dirname "$0")/.."

SECONDS_EACH="${FUZZ_SECONDS:-30}"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEL_FUZZ=ON -DKEL_TESTS=OFF -DKEL_SANITIZE=OFF -DKEL_WERROR=ON >/dev/null
cmake --build build-fuzz --target fuzzers -j "${KEL_JOBS:-$(nproc)}"

# Every target fuzz/CMakeLists.txt adds; each has its seed corpus in fuzz/corpus/<name>.
TARGETS="$(cd fuzz/corpus && ls -d */ | tr -d / | tr '\n' ' ')"
for t in $TARGETS; do
  [ -x "build-fuzz/bin/fuzz_$t" ] || { echo "fuzz: fuzz/corpus/$t has no target fuzz_$t"; exit 1; }
done
for b in build-fuzz/bin/fuzz_*; do
  [ -d "fuzz/corpus/${b##*/fuzz_}" ] || { echo "fuzz: $b has no seed corpus"; exit 1; }
done

WORK="$(mktemp -d "${TMPDIR:-/tmp}/kelfuzz.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT INT TERM

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The targets run side by side; each gets its own corpus, artifacts and log.
pids=""
for t in $TARGETS; do
  mkdir -p "$WORK/$t/corpus" "$WORK/$t/artifacts"
  ./build-fuzz/bin/fuzz_"$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$WORK/$t/artifacts/" \
    "$WORK/$t/corpus" "fuzz/corpus/$t" >"$WORK/$t/log" 2>&1 &
  pids="$pids $!:$t"
done

failed=""
for entry in $pids; do
  pid="${entry%%:*}"
  t="${entry#*:}"
  if wait "$pid"; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$WORK/$t/log" | grep -o '[0-9]*$' || true)"
    echo "fuzz: $t passed (${runs:-?} runs)"
  else
    echo "fuzz: $t FAILED; last lines of its log:"
    tail -n 40 "$WORK/$t/log"
    for a in "$WORK/$t/artifacts/"*; do
      [ -f "$a" ] && echo "fuzz: input that failed: $a ($(od -An -c "$a" | head -c 400))"
    done
    failed="$failed $t"
  fi
done

if [ -n "$failed" ]; then
  echo "fuzz: failures:$failed"
  exit 1
fi
echo "fuzz: all targets passed"
