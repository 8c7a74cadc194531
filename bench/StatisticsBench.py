#!/usr/bin/env python3
"""zevra's statistics calls against its own solve and refactor, side by
side in one run: f.sample() (normals drawn by numpy, then P^T L^-T z)
against a solve f(b), f.inv_diag() and f.selinv() against f.refactor(A), on
bcsstk13 and the 2D 1000^2 and 3D 40^3 grids with nested dissection.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/StatisticsBench.py [--only NAME,...] [--repeats R]

Each time is the best of R rounds, the contenders taking turns in every
round. The aims: sample at most 1.2 solves, inv_diag at most 2 refactors,
selinv at most 2.5.
"""

import argparse
import pathlib
import time

import numpy as np
import scipy.io
import scipy.sparse

import zevra

from PythonBench import stencil

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"

MATRICES = {
    "bcsstk13": lambda: scipy.sparse.csc_matrix(scipy.io.mmread(str(DATA / "bcsstk13.mtx"))),
    "grid2d-5pt-1000^2": lambda: stencil(1000, 2, True),
    "grid3d-7pt-40^3": lambda: stencil(40, 3, True),
}


def best_of(repeats, steps):
    """The least seconds of each step over `repeats` rounds, the steps taking turns."""
    seconds = {name: float("inf") for name in steps}
    for _ in range(repeats):
        for name, step in steps.items():
            start = time.perf_counter()
            step()
            seconds[name] = min(seconds[name], time.perf_counter() - start)
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--only", default="", help="comma-separated parts of the matrix names to run")
    parser.add_argument("--repeats", type=int, default=3)
    options = parser.parse_args()
    wanted = [part for part in options.only.split(",") if part]
    print(f"{'matrix':<20} {'solve':>9} {'sample':>9} {'ratio':>6} {'refactor':>9} {'inv_diag':>9} {'ratio':>6} "
          f"{'selinv':>9} {'ratio':>6}   (seconds)")
    for name, make in MATRICES.items():
        if wanted and not any(part in name for part in wanted):
            continue
        A = make()
        f = zevra.cholesky(A, ordering="nd")
        b = A @ np.ones(A.shape[0])
        rng = np.random.default_rng(1)
        t = best_of(options.repeats, {
            "solve": lambda: f(b),
            "sample": lambda: f.sample(rng=rng),
            "refactor": lambda: f.refactor(A),
            "inv_diag": f.inv_diag,
            "selinv": f.selinv,
        })
        print(f"{name:<20} {t['solve']:>9.4f} {t['sample']:>9.4f} {t['sample'] / t['solve']:>6.2f} "
              f"{t['refactor']:>9.4f} {t['inv_diag']:>9.4f} {t['inv_diag'] / t['refactor']:>6.2f} "
              f"{t['selinv']:>9.4f} {t['selinv'] / t['refactor']:>6.2f}")


if __name__ == "__main__":
    main()
