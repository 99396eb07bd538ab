#!/bin/sh
# Fails when system code includes a header of the platform stand-ins. System code is
# every tracked C++ file outside platform/, fuzz/, bench/ and the tests/ folders, so a
# new top-level module is covered as soon as it is added. Checks the checkout, or the
# git checkout given as the one argument.
#
# An include names a platform header when its text starts with "platform/" (found
# through the project root on the include path) or when, taken relative to the
# including file's folder, it leads into platform/ ("../platform/..."). Headers reached
# through a platform folder put on a target's include path are kept out by the
# target's include fence (kel_fence_includes in cmake/Kel.cmake).
set -eu
cd "${1:-$(dirname "$0")/..}"

tracked="$(git ls-files -- '*.cpp' '*.cc' '*.cxx' '*.h' '*.hh' '*.hpp' '*.inl')"
files="$(printf '%s\n' "$tracked" | grep -v -E '^(platform|fuzz|bench)/|(^|/)tests/' || true)"

if [ -z "$files" ]; then
  echo "fences: no system code found" >&2
  exit 1
fi

# Prints "file:line: text" for every include that reaches into platform/.
report="$(printf '%s\n' "$files" | while IFS= read -r f; do
  awk -v file="$f" '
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
    /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
      line = $0
      sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", line)
      sub(/[>"].*$/, "", line)
      dir = file
      if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
      if (normal(line) ~ /^platform\// || normal(dir "/" line) ~ /^platform\//)
        printf "%s:%d: %s\n", file, FNR, $0
    }
  ' "$f"
done)"

if [ -n "$report" ]; then
  echo "fences: system code includes platform headers:"
  printf '%s\n' "$report" | sed 's/^/  /'
  exit 1
fi
echo "fences: $(printf '%s\n' "$files" | wc -l) system files include no platform header"
