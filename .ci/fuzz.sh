#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) in their own build folder: Factorize / Solve / MultiSolve,
# Deserialize, and the Matrix Market readers of the tools. Runs each on its
# seed corpus for a bounded time and fails on any finding (crash, broken invariant, leak,
# timeout or memory blow-up).
#
#   .ci/fuzz.sh [seconds]      (default 60, for each target)
#
# Findings are written to build/fuzz/findings/; inputs that reach new code go
# to build/fuzz/corpus/, corpus-saved/ and corpus-mm/ (kept between runs,
# never committed). The readers' seeds are tests/fuzz/corpus-mm/ and the files of
# data/, each cut to 60 kB behind a first byte that picks the matrix reader.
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
cmake --build "$build" -j8 --target FactorizeSolveFuzzer DeserializeFuzzer MatrixMarketFuzzer

mkdir -p "$build/corpus" "$build/corpus-mm" "$build/corpus-saved"
rm -rf "$build/findings" "$build/data-seeds"
mkdir -p "$build/findings" "$build/data-seeds"
for file in data/*.mtx; do
  { printf '\000'; head -c 60000 "$file"; } >"$build/data-seeds/$(basename "$file" .mtx)"
done

# fuzz TARGET MAX_LEN CORPUS...: runs one target for the bounded time; new
# inputs go to the first corpus folder.
fuzz() {
  local target="$1" max_len="$2"
  shift 2
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$build/tests/fuzz/$target" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/" "$@"
}

echo "== fuzzing Factorize / Solve / MultiSolve for ${seconds} s"
fuzz FactorizeSolveFuzzer 32768 "$build/corpus" tests/fuzz/corpus
echo "== fuzzing found nothing"

echo "== fuzzing Deserialize for ${seconds} s"
fuzz DeserializeFuzzer 32768 "$build/corpus-saved" tests/fuzz/corpus-saved
echo "== fuzzing Deserialize found nothing"

echo "== fuzzing the Matrix Market readers for ${seconds} s"
fuzz MatrixMarketFuzzer 65536 "$build/corpus-mm" tests/fuzz/corpus-mm "$build/data-seeds"
echo "== fuzzing the readers found nothing"
