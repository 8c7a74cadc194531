#!/usr/bin/env bash
# Installs the project from a build folder (default build/release) into a
# temporary prefix and uses it the way a host application would: checks the
# installed files, runs the installed zevra-solve (with MUMPS too, when
# built), builds and runs examples/host with find_package(ZEVRASparseSolver
# CONFIG) through CMAKE_PREFIX_PATH, builds it once more through pkg-config,
# and once with the source tree inside the host's build (add_subdirectory)
# where GoogleTest cannot be found, checking that no test, benchmark or
# fuzzer comes along.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"

if ! command -v pkg-config >/dev/null 2>&1; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y pkg-config
fi

prefix="$(mktemp -d)"
work="$(mktemp -d)"
trap 'rm -rf "$prefix" "$work"' EXIT

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix"

pc="$(find "$prefix" -name zevra-sparse-solver.pc)"
export PKG_CONFIG_PATH="$(dirname "$pc")"
libdir="$(pkg-config --variable=libdir zevra-sparse-solver)"
soname="$(objdump -p "$libdir/libZEVRASparseSolver.so" | awk '$1 == "SONAME" { print $2 }')"
if [ "$soname" != "libZEVRASparseSolver.so.1" ]; then
  echo "unexpected SONAME '$soname'" >&2
  exit 1
fi
test -f "$prefix/include/ZEVRASparseSolver/ZevraSparse.h"

echo "== installed zevra-solve"
"$prefix/bin/zevra-solve" data/bcsstk01.mtx
if [ -x "$build/tools/zevra-mumps-worker" ]; then
  echo "== installed zevra-solve --engine mumps, its worker found in libexec"
  test -x "$prefix/libexec/zevra/zevra-mumps-worker"
  root=""
  if [ "$(id -u)" -eq 0 ]; then root="--allow-run-as-root"; fi
  "$prefix/bin/zevra-solve" data/bcsstk01.mtx --engine mumps --ranks 2 --mpirun-options "--oversubscribe $root"
fi

echo "== examples/host with find_package"
cmake -S examples/host -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
cmake --build "$work/host"
"$work/host/zevra-host"

echo "== examples/host with pkg-config $(pkg-config --modversion zevra-sparse-solver)"
# shellcheck disable=SC2046 # the flags are meant to be split into words
c++ -std=c++17 -O2 examples/host/main.cpp -o "$work/zevra-host-pc" $(pkg-config --cflags --libs zevra-sparse-solver)
LD_LIBRARY_PATH="$libdir" "$work/zevra-host-pc"

echo "== examples/host with add_subdirectory, GoogleTest hidden"
cmake -S examples/host -B "$work/host-subdirectory" -DZEVRA_SOURCE_DIR="$PWD" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_IGNORE_PREFIX_PATH=/usr;/"
cmake --build "$work/host-subdirectory" -j8
for folder in tests bench tests/fuzz; do
  if [ -e "$work/host-subdirectory/zevra/$folder" ]; then
    echo "the subdirectory build made $folder/" >&2
    exit 1
  fi
done
"$work/host-subdirectory/zevra-host"
