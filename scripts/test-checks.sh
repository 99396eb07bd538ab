#!/bin/sh
# Checks the checks: the fence script flags exactly the system files that reach into
# platform/ or include against a library direction (cmake/FenceDirections.txt), the
# format script fails on a file that differs without rewriting it, and
# kel_fence_includes keeps a fenced target from including anything but hostapi/, its
# own folder and its declared public folders, and from declaring a folder or linking a
# library against a direction. Each runs on a small tree made here.
set -eu
cd "$(dirname "$0")/.."
WORK="$(mktemp -d "${TMPDIR:-/tmp}/kelchecks.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT INT TERM
failures=0

fail() {
  echo "checks: FAILED: $*"
  failures=$((failures + 1))
}

# --- fences: one file per case; "flag" cases must be reported, "pass" cases not.
fences="$WORK/fences"
mkdir -p "$fences"
while read -r expect path include; do
  [ -n "$expect" ] || continue
  mkdir -p "$fences/$(dirname "$path")"
  printf '#include %s\n' "$include" >>"$fences/$path"
  echo "$expect $path $include" >>"$WORK/fence-cases"
done <<'EOF'
flag toolkit/Root.cpp "platform/host/control/HostControl.h"
flag toolkit/Angle.h <platform/win32/Win32Internal.h>
flag newmodule/sub/Climb.h "../../platform/testkit/HostFixture.h"
flag newmodule/Dotted.cpp "./platform/host/runtime/Clock.h"
flag newmodule/Around.cpp "toolkit/../platform/host/runtime/Clock.h"
pass toolkit/Plain.cpp "toolkit/Base64.h"
pass hostapi/Api.h "basekit/KelString.h"
pass mainwindow/contacts/Sibling.cpp "../platform/Frame.h"
pass mainwindow/Nested.cpp "mainwindow/platform/Frame.h"
pass toolkit/tests/Fixture.cpp "platform/testkit/HostFixture.h"
pass messaging/transport/tests/Fixture.cpp "platform/testkit/HostFixture.h"
pass platform/host/Own.cpp "platform/host/runtime/Clock.h"
pass fuzz/Target.cpp "platform/xmlscan/Xmlscan.cpp"
pass bench/Bench.cpp "platform/host/control/HostControl.h"
flag toolkit/Callback.h "messaging/transport/public/IKelMqttClient.h"
flag toolkit/sub/Deep.cpp "../../messaging/content/public/IChatMsgContentData.h"
flag toolkit/Record.h <messaging/content/public/INotifyContentData.h>
flag messaging/content/public/Record.h "messaging/transport/public/RecvMessageInfo.h"
flag messaging/content/msg_parsers/Climb.cpp "../../transport/public/MsgHandler.h"
flag messaging/content/Whole.cpp "messaging/transport/KelRCSClient.h"
pass messaging/transport/Client.cpp "messaging/content/public/IChatMsgContentData.h"
pass messaging/transport/Kit.cpp "toolkit/MqttCallback.h"
pass messaging/content/Own.cpp "messaging/content/public/INotifyContentData.h"
pass messaging/content/Kit.cpp "toolkit/TransportFileUtil.h"
pass messaging/content/tests/ParserTest.cpp "messaging/transport/public/RecvMessageInfo.h"
pass toolkit/tests/CallbackTest.cpp "messaging/transport/public/IKelMqttClient.h"
pass toolkit/Nested.cpp "toolkit/messaging/Frame.h"
pass toolkit/Similar.cpp "messagingkit/Frame.h"
pass messaging/contentkit/Near.cpp "messaging/transport/public/MsgHandler.h"
EOF
(cd "$fences" && git init -q . && git add -A)
if sh scripts/check-fences.sh "$fences" >"$WORK/fences.out" 2>&1; then
  fail "fences: the check passed a tree with platform includes"
fi
while read -r expect path include; do
  if grep -q "^  $path:" "$WORK/fences.out"; then
    [ "$expect" = flag ] || fail "fences: $path ($include) was reported but is allowed"
  else
    [ "$expect" = pass ] || fail "fences: $path ($include) was not reported"
  fi
done <"$WORK/fence-cases"
# Without the flagged files the same tree passes.
(cd "$fences" && grep '^flag' "$WORK/fence-cases" | while read -r _ path _; do
  git rm -q -f "$path"
done)
sh scripts/check-fences.sh "$fences" >"$WORK/fences.out" 2>&1 ||
  fail "fences: the check failed a clean tree: $(cat "$WORK/fences.out")"

# --- format: a tracked file that differs fails the check and stays as it was.
format="$WORK/format"
mkdir -p "$format/module"
cp .clang-format "$format/"
printf 'int Good(int a) {\n  return a;\n}\n' >"$format/module/Good.cpp"
printf 'int  Bad( int a ){return a;}\n' >"$format/module/Bad.h"
printf 'int  Untracked( int a ){return a;}\n' >"$format/module/Untracked.cpp"
(cd "$format" && git init -q . && git add .clang-format module/Good.cpp module/Bad.h)
before="$(cksum <"$format/module/Bad.h")"
if sh scripts/check-format.sh "$format" >"$WORK/format.out" 2>&1; then
  fail "format: the check passed a misformatted file"
fi
grep -q "^  module/Bad.h$" "$WORK/format.out" || fail "format: module/Bad.h was not listed"
grep -q "Good.cpp\|Untracked.cpp" "$WORK/format.out" &&
  fail "format: a formatted or untracked file was listed"
[ "$(cksum <"$format/module/Bad.h")" = "$before" ] || fail "format: the check rewrote module/Bad.h"
(cd "$format" && git rm -q -f --cached module/Bad.h)
sh scripts/check-format.sh "$format" >"$WORK/format.out" 2>&1 ||
  fail "format: the check failed formatted files: $(cat "$WORK/format.out")"

# --- include fence: a small tree built with the project's helpers (cmake/tests/fence).
build="$WORK/fence-build"
if ! cmake -S cmake/tests/fence -B "$build" -G Ninja >"$WORK/cmake.out" 2>&1; then
  fail "include fence: the tree does not configure: $(tail -n 20 "$WORK/cmake.out")"
else
  while read -r expect target; do
    if cmake --build "$build" --target "$target" >"$WORK/$target.out" 2>&1; then
      [ "$expect" = builds ] || fail "include fence: $target built, its include is outside the fence"
    elif [ "$expect" = builds ]; then
      fail "include fence: $target does not build: $(grep -m 3 -E 'error' "$WORK/$target.out")"
    elif ! grep -q 'No such file' "$WORK/$target.out"; then
      fail "include fence: $target failed for another reason: $(grep -m 3 -E 'error' "$WORK/$target.out")"
    fi
  done <<'EOF'
builds fenced_allowed
builds lower_allowed
builds unfenced_platform
fails fenced_platform
fails fenced_undeclared
EOF
  [ ! -x "$build/module/fenced_allowed" ] || "$build/module/fenced_allowed" ||
    fail "include fence: fenced_allowed does not run with what it links"
fi

# --- library directions: a lower module's target that declares its upper module's
# folder, or links a library built there, fails the configuration.
for case in declared linked; do
  out="$WORK/direction-$case.out"
  if cmake -S cmake/tests/fence -B "$WORK/direction-$case" -G Ninja \
    -DFENCE_DIRECTION_CASE="$case" >"$out" 2>&1; then
    fail "library directions: a lower target that has its upper folder $case configures"
  elif ! grep -q "lower never reaches into module" "$out"; then
    fail "library directions: the $case case failed for another reason: $(grep -m 3 -i error "$out")"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "checks: $failures failure(s)"
  exit 1
fi
echo "checks: the fence, format and include fence checks catch what they are for"
