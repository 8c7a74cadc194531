#!/usr/bin/env bash
# Builds the libFuzzer target for Factorize / Solve / MultiSolve with clang
# (address and undefined-behaviour sanitizers) in its own build folder, runs
# it on the seed corpus for a bounded time and fails on any finding (crash,
# broken invariant, leak, timeout or memory blow-up).
#
#   .ci/fuzz.sh [seconds]      (default 60)
#
# Findings are written to build/fuzz/findings/; inputs that reach new code go
# to build/fuzz/corpus/ (kept between runs, never committed).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build/fuzz

missing=()
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
for package in cmake make; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEVRA_FUZZ=ON -DZEVRA_BUILD_TESTS=OFF -DZEVRA_BUILD_BENCH=OFF
cmake --build "$build" -j8 --target FactorizeSolveFuzzer

mkdir -p "$build/corpus"
rm -rf "$build/findings"
mkdir -p "$build/findings"

echo "== fuzzing Factorize / Solve / MultiSolve for ${seconds} s"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
"$build/tests/fuzz/FactorizeSolveFuzzer" \
  -max_total_time="$seconds" -max_len=32768 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/findings/" \
  "$build/corpus" tests/fuzz/corpus
echo "== fuzzing found nothing"
