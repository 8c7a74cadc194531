#!/usr/bin/env bash
# zevra-solve --engine mumps as a user runs it, from a build folder (default
# build/release): every bundled matrix and a 3D 7-point grid of 20^3 points
# on 1, 2 and 4 ranks of this machine, the ranks talking TCP over the
# loopback as they would between machines. Each run must leave a relative
# residual below 1e-14 and agree with the library's own solution to 1e-8 in
# the largest entry (bcsstk13, whose condition number is near 10^10, agrees
# to 1e-11). The build must have found MUMPS and MPI.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
tool="$build/tools/zevra-solve"

if [ ! -x "$build/tools/zevra-mumps-worker" ]; then
  echo "zevra-mumps-worker was not built: MUMPS or MPI not found (libmumps-dev, libopenmpi-dev, openmpi-bin)" >&2
  exit 1
fi
options="--oversubscribe --mca btl self,tcp --mca btl_tcp_if_include lo --mca oob_tcp_if_include lo"
# mpirun refuses root unless told: CI runs as root.
if [ "$(id -u)" -eq 0 ]; then
  options="$options --allow-run-as-root"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$work/grid-3d-20.mtx" <<'PY'
import sys
side = 20
at = lambda x, y, z: 1 + x + side * (y + side * z)
lines = []
for z in range(side):
    for y in range(side):
        for x in range(side):
            lines.append(f"{at(x, y, z)} {at(x, y, z)} 6")
            lines += [f"{at(*p)} {at(x, y, z)} -1" for p in ((x + 1, y, z), (x, y + 1, z), (x, y, z + 1))
                      if max(p) < side]
with open(sys.argv[1], "w") as out:
    out.write("%%MatrixMarket matrix coordinate real symmetric\n")
    out.write(f"{side ** 3} {side ** 3} {len(lines)}\n" + "\n".join(lines) + "\n")
PY

for matrix in data/*.mtx "$work/grid-3d-20.mtx"; do
  "$tool" "$matrix" --quiet --out "$work/library.mtx"
  for ranks in 1 2 4; do
    "$tool" "$matrix" --engine mumps --ranks "$ranks" --mpirun-options "$options" --json \
      --out "$work/mumps.mtx" >"$work/report.json"
    python3 - "$work/report.json" "$work/mumps.mtx" "$work/library.mtx" "$(basename "$matrix")" "$ranks" <<'PY'
import json, sys
report, mumps, library, name, ranks = sys.argv[1:]
def solution(path):
    with open(path) as f:
        lines = [line for line in f if not line.startswith("%")]
    return [float(value) for value in lines[1:]]
x, y = solution(mumps), solution(library)
agreement = max(abs(a - b) for a, b in zip(x, y)) / max(abs(b) for b in y)
residual = json.load(open(report))["residual"]
print(f"{name:18} {ranks} ranks  residual {residual:.1e}  against the library {agreement:.1e}")
if not (len(x) == len(y) and residual < 1e-14 and agreement < 1e-8):
    sys.exit(f"{name} on {ranks} ranks: residual {residual}, agreement {agreement}")
PY
  done
done
echo "== MUMPS agrees with the library on every matrix and rank count"
