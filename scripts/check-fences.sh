#!/bin/sh
# Fails when system code includes a header of the platform stand-ins, or includes
# against a library direction of cmake/FenceDirections.txt (code under a lower folder,
# such as toolkit/, including anything under its upper one, such as messaging/). System
# code is every tracked C++ file outside platform/, fuzz/, bench/ and the tests/
# folders, so a new top-level module is covered as soon as it is added. Checks the
# checkout, or the git checkout given as the one argument, against this checkout's
# directions.
#
# An include names a platform header when its text starts with "platform/" (found
# through the project root on the include path) or when, taken relative to the
# including file's folder, it leads into platform/ ("../platform/..."). Headers reached
# through a platform folder put on a target's include path are kept out by the
# target's include fence (kel_fence_includes in cmake/Kel.cmake).
set -eu
directions="$(cd "$(dirname "$0")/.." && pwd)/cmake/FenceDirections.txt"
cd "${1:-$(dirname "$0")/..}"
# "lower upper" pairs, one a line.
rules="$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$directions")"

tracked="$(git ls-files -- '*.cpp' '*.cc' '*.cxx' '*.h' '*.hh' '*.hpp' '*.inl')"
files="$(printf '%s\n' "$tracked" | grep -v -E '^(platform|fuzz|bench)/|(^|/)tests/' || true)"

if [ -z "$files" ]; then
  echo "fences: no system code found" >&2
  exit 1
fi

# Prints "platform file:line: text" for every include that reaches into platform/ and
# "direction file:line: text" for every include against a direction.
report="$(printf '%s\n' "$files" | while IFS= read -r f; do
  awk -v file="$f" -v rules="$rules" '
    # Normalises a relative path: drops "." parts and resolves ".." parts; a path
    # that climbs above the root comes back starting with "../".
    function normal(path,    n, parts, out, i, k) {
      n = split(path, parts, "/")
      k = 0
      for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
        out[++k] = parts[i]
      }
      path = ""
      for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
      return path
    }
    # True when `path` is `folder` or lies inside it.
    function within(path, folder) {
      return path == folder || index(path, folder "/") == 1
    }
    BEGIN {
      n = split(rules, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (split(lines[i], pair, /[ \t]+/) < 2) continue
        # Leading blanks give an empty first part.
        if (pair[1] == "") { pair[1] = pair[2]; pair[2] = pair[3] }
        if (within(file, pair[1])) upper[pair[2]] = pair[1]
      }
    }
    /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
      line = $0
      sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", line)
      sub(/[>"].*$/, "", line)
      dir = file
      if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
      spelled = normal(line)
      relative = normal(dir "/" line)
      if (spelled ~ /^platform\// || relative ~ /^platform\//)
        printf "platform %s:%d: %s\n", file, FNR, $0
      for (u in upper) {
        if (within(spelled, u) || within(relative, u)) {
          printf "direction %s:%d: %s (%s never includes %s)\n", file, FNR, $0, upper[u], u
          break
        }
      }
    }
  ' "$f"
done)"

failed=0
if printf '%s\n' "$report" | grep -q '^platform '; then
  echo "fences: system code includes platform headers:"
  printf '%s\n' "$report" | sed -n 's/^platform /  /p'
  failed=1
fi
if printf '%s\n' "$report" | grep -q '^direction '; then
  echo "fences: includes against the library directions (cmake/FenceDirections.txt):"
  printf '%s\n' "$report" | sed -n 's/^direction /  /p'
  failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "fences: $(printf '%s\n' "$files" | wc -l) system files include no platform header and" \
  "keep the library directions"
