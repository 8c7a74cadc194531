#!/usr/bin/env bash
# Runs the test programs under valgrind's memcheck on a plain build (no
# sanitizers): an invalid read or write, a jump on uninitialised memory or a
# leak fails the run. Left out, to keep the run to a few minutes: the limits
# test that scans gigabytes of mapped input. A test program may bring
# its own operator new and delete (NoManagerTest makes new throw on demand):
# they are left alone and the malloc and free beneath them are checked.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/valgrind
missing=()
for package in valgrind cmake make g++ libgtest-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVRA_SANITIZE=OFF -DZEVRA_BUILD_BENCH=OFF
cmake --build "$build" -j8

programs=("$build"/tests/*Test)
echo "== valgrind memcheck over ${#programs[@]} test programs"
printf '%s\n' "${programs[@]}" | xargs -P 8 -I{} sh -c '
  log="$1.valgrind.log"
  if valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
       --soname-synonyms=somalloc=nouserintercepts --quiet --log-file="$log" "$1" --gtest_brief=1 --gtest_filter=-Limits.FactorizeGraph* >"$1.out" 2>&1; then
    echo "ok   $(basename "$1")"
  else
    echo "FAIL $(basename "$1")"; cat "$1.out" "$log"; exit 255
  fi' _ {}
echo "== valgrind found nothing"
