#!/bin/sh
# Runs the main job (the host program) from a configured build folder, build/test by
# default (the sanitizer build), on its embedded settings, with HOME and the XDG folders
# pointing into a temporary folder (so its data folder, $XDG_DATA_HOME/kelhost, and its
# Documents folder are temporary and the run never touches the user's home), and checks
# what it did: exit status 0, no sanitizer report, "hostmain: session ok" as the last
# line it printed, nothing written outside those two folders, and the temporary data
# folder the program makes for its session gone at the end.
set -eu
cd "$(dirname "$0")/.."
BUILD="${1:-build/test}"
OK_LINE="hostmain: session ok"

cmake --build "$BUILD" --target host_program >/dev/null
bin="$BUILD/bin/hostmain"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/kelmain.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT INT TERM
mkdir -p "$WORK/data" "$WORK/documents" "$WORK/home" "$WORK/xdg-data"

: "${ASAN_OPTIONS:=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}"
: "${UBSAN_OPTIONS:=print_stacktrace=1:halt_on_error=1}"
: "${TSAN_OPTIONS:=halt_on_error=1 second_deadlock_stack=1}"
export ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS

status=0
HOME="$WORK/home" XDG_DATA_HOME="$WORK/xdg-data" XDG_DOCUMENTS_DIR="$WORK/documents" \
  "$bin" >"$WORK/stdout" 2>"$WORK/stderr" </dev/null || status=$?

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
# The host keeps its files in $XDG_DATA_HOME/kelhost and the user's in Documents.
stray="$(find "$WORK/home" "$WORK/xdg-data" -type f ! -path "$WORK/xdg-data/kelhost/*" |
  head -n 5)"
if [ -n "$stray" ]; then
  problems="$problems
  files written outside the data and Documents folders: $(echo $stray)"
fi

# The session's own temporary data folder is gone once it ended.
data="$(sed -n 's/^hostmain: host started (data folder \(.*\), made for this session)$/\1/p' \
  "$WORK/stdout")"
if [ -z "$data" ]; then
  problems="$problems
  no temporary data folder was made for the session"
elif [ -e "$data" ]; then
  problems="$problems
  the session's data folder $data is left behind"
fi

if [ -n "$problems" ]; then
  echo "main: the main job failed:$problems"
  echo "main: its output:"
  tail -n 60 "$WORK/stdout" | sed 's/^/  | /'
  echo "main: its error output:"
  tail -n 60 "$WORK/stderr" | sed 's/^/  | /'
  exit 1
fi
echo "main: the main job ran cleanly ($(wc -l <"$WORK/stdout") lines, its folders temporary)"
