#!/bin/sh
# Installs the Debian packages the project needs, when any is missing.
#   cmake ninja-build g++ pkg-config   the build (pkg-config finds jsoncpp and cpp-httplib)
#   binutils                           nm, which the plug-in export tests run
#   git                                the file lists of the format and fence checks
#   tzdata                             the time zones the date tests convert through
#   clang + its compiler runtime       the fuzz targets (libFuzzer and sanitizer runtimes)
#   clang-format                       the format check
#   libprotobuf-dev protobuf-compiler  the push SDK stand-in's messages and its schema file
#   libstb-dev                         scaling and encoding our own pictures (stb)
#   libjpeg62-turbo-dev libpng-dev     the picture decoder of pictures from outside
#   libgif-dev                         (JPEG, PNG and GIF)
#   uuid-dev                           libuuid, under the Windows stand-in's UuidCreate
#   libboost-dev                       Boost's property tree (the page bridge's picker answer)
#                                      and Boost.Beast (the local service's HTTP server)
#   nettle-dev                         MD5 under the Windows stand-in's CryptoAPI hashes
#   nodejs                             Node's test runner for the page scripts (node --test)
#   chromium                           the real headless browser behind the browser stand-in
#   fonts-liberation libgl1-mesa-dri   what chromium recommends for drawing pages, named here
#                                      because recommended packages are not installed
#   xvfb libx11-dev libxext-dev        the desktop-duplication stand-in: X under Xvfb, frames
#   libxdamage-dev libxfixes-dev       copied with XShm, changes seen through XDamage, sizes
#   libxrandr-dev                      changed through RandR
#   libzip-dev                         the call window's skin archive, read by the window toolkit
set -eu

PACKAGES="cmake ninja-build g++ pkg-config binutils git tzdata
  libgtest-dev libbenchmark-dev
  libjsoncpp-dev libcurl4-openssl-dev libcpp-httplib-dev zlib1g-dev libpugixml-dev
  libprotobuf-dev protobuf-compiler
  libstb-dev libjpeg62-turbo-dev libpng-dev libgif-dev uuid-dev libboost-dev nettle-dev nodejs
  chromium fonts-liberation libgl1-mesa-dri
  xvfb libx11-dev libxext-dev libxdamage-dev libxfixes-dev libxrandr-dev
  clang clang-format
  libzip-dev"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
updated=""

# install_missing <package>...: installs those of the packages that are not installed yet.
install_missing() {
  missing=""
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $p"
    fi
  done
  [ -n "$missing" ] || return 0
  echo "setup: installing$missing"
  if [ -z "$updated" ]; then
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    updated=1
  fi
  # shellcheck disable=SC2086
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

install_missing $PACKAGES

# The sanitizer and libFuzzer runtimes come in a package named after clang's major
# version, which is known only once clang is there.
major="$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n 1)"
if [ -z "$major" ]; then
  echo "setup: cannot tell the version of the installed clang from 'clang --version'" >&2
  exit 1
fi
install_missing "libclang-rt-$major-dev"
