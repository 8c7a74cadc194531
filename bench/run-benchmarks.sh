#!/usr/bin/env bash
# Installs the solvers the benchmarks compare against when they are missing
# (bench/install-peers.sh: Eigen, SuiteSparse with CHOLMOD and AMD, METIS,
# OpenBLAS, MUMPS and Open MPI), configures a Release build with the
# benchmarks, builds them and runs them, printing the tables.
#
# Usage: bench/run-benchmarks.sh [SolverBench options]
#   e.g. bench/run-benchmarks.sh --only grid2d-5pt-300,bcsstk13 --repeats 5
# The build goes to build/bench (or $ZEVRA_BENCH_BUILD).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZEVRA_BENCH_BUILD:-$root/build/bench}"

sh "$root/bench/install-peers.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEVRA_BUILD_BENCH=ON -DZEVRA_BUILD_TESTS=OFF
cmake --build "$build" -j8

# The peers run single-threaded, like ours.
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1

echo "== PrimitiveCallBench"
"$build/bench/PrimitiveCallBench"
echo
if [ -x "$build/bench/OrderingBench" ]; then
  echo "== OrderingBench"
  "$build/bench/OrderingBench"
  echo
fi
echo "== InverseBench"
"$build/bench/InverseBench"
echo
if [ ! -x "$build/bench/SolverBench" ]; then
  echo "SolverBench was not built: Eigen, CHOLMOD or OpenBLAS not found (see the cmake output above)" >&2
  exit 1
fi
echo "== SolverBench"
"$build/bench/SolverBench" "$@"
if [ -x "$build/bench/RefactorBench" ]; then
  echo
  echo "== RefactorBench"
  "$build/bench/RefactorBench"
fi
if [ -x "$build/bench/MumpsBench" ]; then
  echo
  echo "== MumpsBench"
  # mpirun refuses root unless told.
  if [ "$(id -u)" -eq 0 ]; then
    "$build/bench/MumpsBench" --mpirun-options --allow-run-as-root
  else
    "$build/bench/MumpsBench"
  fi
fi
if [ -x "$build/bench/NumericBench" ]; then
  echo
  echo "== NumericBench"
  "$build/bench/NumericBench"
fi
