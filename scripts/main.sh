#!/bin/sh
# Sets up, builds and runs the main job: the host program on its embedded defaults.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEL_TESTS=OFF >/dev/null
cmake --build build/main --target host_program
exec build/main/bin/hostmain "$@"
