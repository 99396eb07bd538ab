#!/bin/sh
# Checks every tracked C++ source and header of the checkout (or of the git
# checkout given as the one argument) against its .clang-format, and fails
# listing the files that differ. It never rewrites a file: to format one, run
# `clang-format -i FILE`.
set -eu
cd "${1:-$(dirname "$0")/..}"

FORMAT="${CLANG_FORMAT:-clang-format}"
if ! command -v "$FORMAT" >/dev/null 2>&1; then
  echo "format: $FORMAT is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
if [ ! -f .clang-format ]; then
  echo "format: no .clang-format in $(pwd)" >&2
  exit 1
fi
# The list comes from git before anything is formatted, so a failing git fails the check.
files="$(git ls-files -- '*.cpp' '*.cc' '*.cxx' '*.h' '*.hh' '*.hpp' '*.inl')"

formatted="$(mktemp "${TMPDIR:-/tmp}/kelformat.XXXXXX")"
trap 'rm -f "$formatted"' EXIT INT TERM

checked=0
differ=""
count=0
while IFS= read -r f; do
  [ -n "$f" ] || continue
  checked=$((checked + 1))
  if ! "$FORMAT" --style=file "$f" >"$formatted"; then
    echo "format: $FORMAT failed on $f" >&2
    exit 1
  fi
  if ! cmp -s "$formatted" "$f"; then
    differ="$differ
  $f"
    count=$((count + 1))
  fi
done <<EOF
$files
EOF

if [ "$count" -ne 0 ]; then
  echo "format: $count of $checked files differ from .clang-format ($("$FORMAT" --version)):$differ"
  echo "format: run 'clang-format -i' on them"
  exit 1
fi
echo "format: $checked files match .clang-format"
