#!/usr/bin/env bash
# Installs the module the way the README says, with pip into a virtual
# environment made from Debian's python3 (offline, no build isolation), and
# runs the pytest suite against the installed copy, from outside the tree.
#
#   python/install-check.sh [zevra-solve]   (for the comparison with the library)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${1:+$(realpath "$1")}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$work/env"
"$work/env/bin/pip" install --quiet --no-build-isolation --no-index "$root/python"
cd "$work"
ZEVRA_SOLVE_TOOL="$tool" ZEVRA_TEST_DATA="$root/data" OPENBLAS_NUM_THREADS=1 \
  "$work/env/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
