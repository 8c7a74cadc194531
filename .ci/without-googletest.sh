#!/usr/bin/env bash
# Runs the README's main-job command on a copy of the tree where GoogleTest
# cannot be found (every install prefix of the system is hidden from CMake's
# find commands), as on a machine with only cmake and a C++ compiler: the
# configure step must say that tests are off, the library, zevra-solve and
# the host example must build, and the main job must run.
set -euo pipefail
cd "$(dirname "$0")/.."

copy="$(mktemp -d)"
trap 'rm -rf "$copy"' EXIT
tar --exclude=./build -cf - . | tar -xf - -C "$copy"
cd "$copy"

# The first configure fills the cache that the workflow preset then uses.
cmake -S . -B build/release "-DCMAKE_IGNORE_PREFIX_PATH=/usr;/" >configure.log
cat configure.log
grep -qx -- "-- GoogleTest not found: tests are off (install libgtest-dev to build them)" configure.log
cmake --workflow --preset build && build/release/tools/zevra-solve data/bcsstk13.mtx
test -x build/release/examples/host/zevra-host
build/release/examples/host/zevra-host
test ! -e build/release/tests
echo "== built and ran without GoogleTest"
