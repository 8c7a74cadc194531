#!/usr/bin/env bash
# Builds the threads test with ThreadSanitizer in its own build folder and
# runs it: objects that share a factorization, each on a thread of its own,
# must show no data race. The test's own checks (every solve gives the serial
# bits) run too.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVRA_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build "$build" -j8 --target ThreadsTest
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" ctest --test-dir "$build" -L threads --output-on-failure
echo "== ThreadSanitizer found nothing"
