#!/usr/bin/env bash
# Installs the project from a build folder (default build/release) into a
# temporary prefix and uses it the way a host application would: checks the
# installed files, runs the installed zevra-solve (with MUMPS too, when
# built), builds and runs examples/host with find_package(ZEVRASparseSolver
# CONFIG) through CMAKE_PREFIX_PATH, builds it once more through pkg-config,
# and once with the source tree inside the host's build (add_subdirectory)
# where GoogleTest cannot be found, checking that no test, benchmark or
# fuzzer comes along, and once more without a build type, checking that the
# library is built optimised while the host's flags stay its own, and that
# neither the tool nor the Python module is built or installed.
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

echo "== a host with add_subdirectory (all targets) and no build type: optimised, no tool, no Python module"
mkdir -p "$work/plain-host"
cat >"$work/plain-host/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(PlainHost LANGUAGES CXX)
add_subdirectory("$PWD" zevra)
add_executable(zevra-host "$PWD/examples/host/main.cpp")
target_link_libraries(zevra-host PRIVATE ZEVRA::SparseSolver)
install(TARGETS zevra-host)
EOF
cmake -S "$work/plain-host" -B "$work/host-plain" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  "-DCMAKE_IGNORE_PREFIX_PATH=/usr;/" >/dev/null
cmake --build "$work/host-plain" -j8 >/dev/null
"$work/host-plain/zevra-host"
commands="$work/host-plain/compile_commands.json"
for source in solver/Factorize.cpp kernels/NumericFactorize.cpp ordering/MinimumDegree.cpp; do
  if ! grep -F "$source" "$commands" | grep -q -- "-O3"; then
    echo "the subdirectory build compiles $source without -O3" >&2
    exit 1
  fi
done
if grep -F "examples/host/main.cpp" "$commands" | grep -q -- "-O3"; then
  echo "the subdirectory build changed the host's own flags" >&2
  exit 1
fi
cmake --install "$work/host-plain" --prefix "$work/host-plain-prefix" >/dev/null
test -x "$work/host-plain-prefix/bin/zevra-host"
for made in zevra/tools/zevra-solve zevra/python zevra/tests zevra/bench; do
  if [ -e "$work/host-plain/$made" ]; then
    echo "the subdirectory build made $made" >&2
    exit 1
  fi
done
if [ -e "$work/host-plain-prefix/bin/zevra-solve" ] || find "$work/host-plain-prefix" -name '_zevra*' | grep -q .; then
  echo "the host's install installed the tool or the Python module" >&2
  exit 1
fi

echo "== the installed pkg-config file names normalised paths"
for variable in prefix libdir includedir; do
  value="$(pkg-config --variable="$variable" zevra-sparse-solver)"
  case "$value" in
    */../* | */./* | */..) echo "pkg-config $variable is not normalised: $value" >&2; exit 1 ;;
  esac
done
test -f "$libdir/libZEVRASparseSolver.so"
