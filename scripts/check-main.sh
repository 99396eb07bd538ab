#!/bin/sh
# Runs the main job (the host program) from a configured build folder, build/test by
# default (the sanitizer build), on the embedded settings with a temporary data folder
# and Documents folder, and checks what it did: exit status 0, no sanitizer report,
# "hostmain: session ok" as the last line it printed, and nothing written anywhere but
# the settings' folders (HOME and the XDG folders point into the temporary folder too,
# so the run never touches the user's home).
set -eu
cd "$(dirname "$0")/.."
BUILD="${1:-build/test}"
SETTINGS_SOURCE=platform/host/runtime/EmbeddedSettings.h
OK_LINE="hostmain: session ok"

cmake --build "$BUILD" --target host_program >/dev/null
bin="$BUILD/bin/hostmain"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/kelmain.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT INT TERM
mkdir -p "$WORK/data" "$WORK/documents" "$WORK/home" "$WORK/xdg-data"

# The settings are the embedded defaults with the two folders replaced.
sed -n '/R"json(/,/)json"/p' "$SETTINGS_SOURCE" | sed -e '1s/.*R"json(//' -e '$s/)json".*//' |
  sed -e "s|\"dataRoot\": *\"\"|\"dataRoot\": \"$WORK/data\"|" \
    -e "s|\"documentsFolder\": *\"\"|\"documentsFolder\": \"$WORK/documents\"|" \
    >"$WORK/settings.json"
if ! grep -q "\"dataRoot\": \"$WORK/data\"" "$WORK/settings.json" ||
  ! grep -q "\"documentsFolder\": \"$WORK/documents\"" "$WORK/settings.json"; then
  echo "main: cannot make settings from $SETTINGS_SOURCE: its embedded settings no longer" \
    "hold empty \"dataRoot\" and \"documentsFolder\" members" >&2
  exit 1
fi

: "${ASAN_OPTIONS:=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}"
: "${UBSAN_OPTIONS:=print_stacktrace=1:halt_on_error=1}"
: "${TSAN_OPTIONS:=halt_on_error=1 second_deadlock_stack=1}"
export ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS

status=0
HOME="$WORK/home" XDG_DATA_HOME="$WORK/xdg-data" XDG_DOCUMENTS_DIR="$WORK/documents" \
  "$bin" "$WORK/settings.json" >"$WORK/stdout" 2>"$WORK/stderr" </dev/null || status=$?

problems=""
if [ "$status" -ne 0 ]; then
  problems="$problems
  exit status $status"
fi
if grep -E -q 'ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:|SUMMARY: [A-Za-z]+Sanitizer' \
  "$WORK/stdout" "$WORK/stderr"; then
  problems="$problems
  a sanitizer report"
fi
last="$(tail -n 1 "$WORK/stdout")"
if [ "$last" != "$OK_LINE" ]; then
  problems="$problems
  last line is \"$last\", not \"$OK_LINE\""
fi
# Files in the fallback folders mean the settings' folders were not used.
stray="$(find "$WORK/home" "$WORK/xdg-data" -type f | head -n 5)"
if [ -n "$stray" ]; then
  problems="$problems
  files written outside the settings' folders: $(echo $stray)"
fi

if [ -n "$problems" ]; then
  echo "main: the main job failed:$problems"
  echo "main: its output:"
  tail -n 60 "$WORK/stdout" | sed 's/^/  | /'
  echo "main: its error output:"
  tail -n 60 "$WORK/stderr" | sed 's/^/  | /'
  exit 1
fi
echo "main: the main job ran cleanly ($(wc -l <"$WORK/stdout") lines, data in a temporary folder)"
