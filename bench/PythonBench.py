#!/usr/bin/env python3
"""zevra against scipy's SuperLU, side by side in one run, on the grid
matrices of SolverBench: zevra.cholesky(A)(b) against
scipy.sparse.linalg.spsolve(A, b) and scipy.sparse.linalg.splu (its default
options, and its symmetric mode, which suits an SPD matrix), with the ratios
and the cost of the wrapper (the conversion of A to the library's format)
against the library's Factorize.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/PythonBench.py [--only NAME,...] [--repeats R]

Each time is the best of R runs (of one, for a run longer than 5 s). The conversion of A should stay below 10 %
of Factorize where L holds at least 10^5 entries (a MISSED line says where
it does not).
"""

import argparse
import time

import numpy as np
import scipy.sparse
import scipy.sparse.linalg

import zevra
from zevra import _convert, _zevra


def stencil(side, dims, axes_only):
    """The stencil matrix of SolverBench: -1 between neighbours, the number
    of neighbours of an interior point on the diagonal; point (x, y, z) is
    unknown x + side (y + side z)."""
    one = scipy.sparse.identity(side, format="csr")
    step = scipy.sparse.diags([1.0, 1.0], [-1, 1], shape=(side, side), format="csr")
    if axes_only:
        off = None
        for axis in range(dims):
            term = None
            for k in range(dims):
                factor = step if k == axis else one
                term = factor if term is None else scipy.sparse.kron(factor, term, format="csr")
            off = term if off is None else off + term
        neighbours = 2 * dims
    else:
        block = one + step
        off = block
        for _ in range(dims - 1):
            off = scipy.sparse.kron(block, off, format="csr")
        off = off - scipy.sparse.identity(side**dims, format="csr")
        neighbours = 3**dims - 1
    n = side**dims
    return (scipy.sparse.identity(n, format="csc") * float(neighbours) - off).tocsc()


GRIDS = {
    "grid2d-5pt-300^2": lambda: stencil(300, 2, True),
    "grid2d-5pt-1000^2": lambda: stencil(1000, 2, True),
    "grid2d-9pt-500^2": lambda: stencil(500, 2, False),
    "grid3d-7pt-30^3": lambda: stencil(30, 3, True),
    "grid3d-27pt-30^3": lambda: stencil(30, 3, False),
}


LONG_RUN = 5.0


def best(repeats, run):
    """(least seconds over `repeats` calls of run(), the last result); one
    call only when it takes longer than LONG_RUN seconds."""
    seconds, result = float("inf"), None
    for _ in range(repeats):
        start = time.perf_counter()
        result = run()
        seconds = min(seconds, time.perf_counter() - start)
        if seconds > LONG_RUN:
            break
    return seconds, result


def residual(A, x, b):
    return np.abs(A @ x - b).max() / np.abs(b).max()


def measure(A, repeats):
    b = A @ np.ones(A.shape[0])
    t = {}
    t["convert"], upper = best(repeats, lambda: _convert.upper_triangle(A))

    def library_factorize():
        solver = _zevra.Solver()
        assert solver.factorize(upper.colptr, upper.rowind, upper.values) == 0
        return solver

    t["factorize"], _ = best(repeats, library_factorize)
    t["cholesky"], f = best(repeats, lambda: zevra.cholesky(A))
    t["cholesky nd"], f_nd = best(repeats, lambda: zevra.cholesky(A, ordering="nd"))
    t["solve"], x = best(repeats, lambda: f(b))
    t["total"], _ = best(repeats, lambda: zevra.cholesky(A)(b))
    t["spsolve"], x_spsolve = best(repeats, lambda: scipy.sparse.linalg.spsolve(A, b))
    t["splu"], lu = best(repeats, lambda: scipy.sparse.linalg.splu(A))
    t["splu solve"], x_lu = best(repeats, lambda: lu.solve(b))
    symmetric = dict(permc_spec="MMD_AT_PLUS_A", diag_pivot_thresh=0.0, options=dict(SymmetricMode=True))
    t["splu-sym"], lu_sym = best(repeats, lambda: scipy.sparse.linalg.splu(A, **symmetric))
    t["splu-sym solve"], x_sym = best(repeats, lambda: lu_sym.solve(b))
    checks = {"zevra": residual(A, x, b), "spsolve": residual(A, x_spsolve, b), "splu": residual(A, x_lu, b),
              "splu-sym": residual(A, x_sym, b)}
    sizes = {"n": A.shape[0], "nnz(A)": A.nnz, "nnz(L)": f.nnz, "nnz(L) nd": f_nd.nnz, "nnz(L+U)": lu.L.nnz + lu.U.nnz,
             "nnz(L+U) sym": lu_sym.L.nnz + lu_sym.U.nnz}
    return t, checks, sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--only", default="", help="comma-separated parts of the grid names to run")
    parser.add_argument("--repeats", type=int, default=3)
    options = parser.parse_args()
    wanted = [part for part in options.only.split(",") if part]
    rows = []
    for name, make in GRIDS.items():
        if wanted and not any(part in name for part in wanted):
            continue
        A = make()
        t, checks, sizes = measure(A, options.repeats)
        rows.append((name, t, sizes))
        print(f"== {name}: n {sizes['n']}, nnz(A) {sizes['nnz(A)']}, nnz(L) {sizes['nnz(L)']}, nd {sizes['nnz(L) nd']}, "
              f"nnz(L+U) splu {sizes['nnz(L+U)']}, splu-sym {sizes['nnz(L+U) sym']}")
        print("   seconds: " + ", ".join(f"{key} {value:.4f}" for key, value in t.items()))
        print("   residuals: " + ", ".join(f"{key} {value:.1e}" for key, value in checks.items()))

    print("\nratios (zevra / peer; below 1: zevra faster), and the wrapper's cost against Factorize")
    print(f"  {'matrix':<20} {'tot/spsolve':>11} {'fac/splu':>9} {'fac/sym':>8} {'nd/sym':>7} {'sol/splu':>9} "
          f"{'sol/sym':>8} {'convert':>8}")
    for name, t, sizes in rows:
        print(f"  {name:<20} {t['total'] / t['spsolve']:>11.3f} {t['cholesky'] / t['splu']:>9.3f} "
              f"{t['cholesky'] / t['splu-sym']:>8.3f} {t['cholesky nd'] / t['splu-sym']:>7.3f} "
              f"{t['solve'] / t['splu solve']:>9.3f} {t['solve'] / t['splu-sym solve']:>8.3f} "
              f"{t['convert'] / t['factorize']:>8.1%}")
    print("  tot = cholesky(A)(b) against spsolve(A, b); fac = cholesky(A) against splu(A); nd = cholesky(A,\n"
          "  ordering='nd'); sol = one solve; sym = splu in symmetric mode (MMD on A^T+A, no pivoting);\n"
          "  convert = the conversion of A to the library's format (the wrapper's own work) as a share of\n"
          "  the library's Factorize")
    for name, t, sizes in rows:
        if sizes["nnz(L)"] >= 10**5 and t["convert"] > 0.1 * t["factorize"]:
            print(f"  MISSED  {name}: the conversion of A costs more than 10 % of Factorize")


if __name__ == "__main__":
    main()
