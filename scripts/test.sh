#!/bin/sh
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# every test, then the short fuzzing runs. Any failure or sanitizer report fails.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
JOBS="$(nproc)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON -DKEL_TESTS=ON >/dev/null
cmake --build build/test -j "$JOBS"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build/test --output-on-failure -j "$JOBS"
if [ -x scripts/fuzz.sh ]; then
  sh scripts/fuzz.sh
fi
echo "test: all passed"
