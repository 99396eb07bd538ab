#!/bin/sh
# The test command (CI runs it). Each step says what it checks; the first step that
# fails stops the run with its name, and the command exits non-zero.
#   setup, self-test of the checks, format, fences, build (AddressSanitizer and
#   UBSan, warnings as errors), tests, main job, ThreadSanitizer build and run, fuzzing.
# KEL_JOBS limits the parallel build and test jobs (default: every core).
set -eu
cd "$(dirname "$0")/.."
JOBS="${KEL_JOBS:-$(nproc)}"
export KEL_JOBS="$JOBS"
started="$(date +%s)"

# step <name> <what it checks> <command>...: runs one step; its failure ends the run.
step() {
  name="$1"
  what="$2"
  shift 2
  echo "== test: $name: $what"
  t0="$(date +%s)"
  if "$@"; then
    echo "== test: $name passed ($(($(date +%s) - t0)) s)"
  else
    echo "== test: $name FAILED ($what)"
    exit 1
  fi
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

step setup "the Debian packages the build and checks need are installed" \
  sh scripts/setup.sh
step checks-selftest "the format and fence checks and the include fence catch what they are for" \
  sh scripts/test-checks.sh
step format "every tracked C++ file matches .clang-format" \
  sh scripts/check-format.sh
step fences "no system code includes a platform header" \
  sh scripts/check-fences.sh
step build "the whole tree builds with AddressSanitizer and UBSan, without a warning" \
  sh -euc 'cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON \
    -DKEL_TSAN=OFF -DKEL_TESTS=ON -DKEL_WERROR=ON >/dev/null
    cmake --build build/test -j "$1"' build "$JOBS"
step tests "every test passes, with no sanitizer report" \
  ctest --test-dir build/test --no-tests=error --output-on-failure -j "$JOBS"
step main "the main job runs a clean session on temporary folders" \
  sh scripts/check-main.sh build/test
step tsan "the threaded tests run without a ThreadSanitizer report" \
  sh scripts/tsan.sh
step fuzz "the fuzz targets find no crash, hang, leak or sanitizer report in their time" \
  sh scripts/fuzz.sh

echo "test: all passed ($(($(date +%s) - started)) s)"
