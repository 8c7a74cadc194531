#!/usr/bin/env bash
# Builds the wheel and the sdist the way the README says (offline, no build
# isolation, Debian's python3), checks that the wheel's extension links the
# library in (it needs nothing but the C++ runtime, libm and libc), that the
# sdist builds a wheel on its own, and installs the wheel into a fresh virtual
# environment on a PATH without a compiler or CMake, where the module's pytest
# suite then runs against the installed copy, from outside the tree.
#
#   python/install-check.sh [zevra-solve]   (for the comparison with the library)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${1:+$(realpath "$1")}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== wheel"
/usr/bin/python3 -m pip wheel --quiet --no-deps --no-build-isolation --no-index "$root/python" -w "$work/wheels"
wheel="$(ls "$work"/wheels/zevra-*.whl)"
echo "$(basename "$wheel")"
mkdir "$work/unpacked"
/usr/bin/python3 -m zipfile -e "$wheel" "$work/unpacked"
needed="$(readelf -d "$work"/unpacked/zevra/_zevra*.so | awk '/NEEDED/ { gsub(/[][]/, "", $5); print $5 }' | sort | tr '\n' ' ')"
echo "the extension needs: $needed"
for library in $needed; do
  case "$library" in
    libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.*) ;;
    *) echo "the extension depends on $library" >&2; exit 1 ;;
  esac
done
grep -q '^License: BSD-3-Clause' "$work"/unpacked/zevra-*.dist-info/METADATA
test -f "$work"/unpacked/zevra-*.dist-info/LICENSE

echo "== sdist, and a wheel built from it alone"
/usr/bin/python3 -m build --sdist --no-isolation "$root/python" -o "$work/sdist" >/dev/null
rm -rf "$root/python/zevra.egg-info"
sdist="$(ls "$work"/sdist/zevra-*.tar.gz)"
echo "$(basename "$sdist")"
mkdir "$work/from-sdist"
tar xzf "$sdist" -C "$work/from-sdist"
/usr/bin/python3 -m pip wheel --quiet --no-deps --no-build-isolation --no-index "$work"/from-sdist/zevra-* \
  -w "$work/sdist-wheels"
ls "$work"/sdist-wheels/zevra-*.whl >/dev/null

echo "== the wheel in a fresh virtual environment, no compiler or CMake on PATH"
/usr/bin/python3 -m venv --system-site-packages "$work/env"
bare_path="$work/env/bin"
for program in g++ c++ cc gcc clang++ cmake; do
  if PATH="$bare_path" command -v "$program" >/dev/null; then
    echo "$program is still on the test's PATH" >&2
    exit 1
  fi
done
PATH="$bare_path" "$work/env/bin/pip" install --quiet --no-index "$wheel"
cd "$work"
PATH="$bare_path" ZEVRA_SOLVE_TOOL="$tool" ZEVRA_TEST_DATA="$root/data" OPENBLAS_NUM_THREADS=1 \
  "$work/env/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
