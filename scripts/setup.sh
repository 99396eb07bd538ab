#!/bin/sh
# Installs the Debian packages the project needs, when any is missing.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config binutils git tzdata
  libgtest-dev libgmock-dev libbenchmark-dev
  libjsoncpp-dev libcurl4-openssl-dev libcpp-httplib-dev zlib1g-dev libpugixml-dev
  clang libclang-rt-14-dev"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  echo "setup: installing$missing"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi
