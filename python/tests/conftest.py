"""Shared fixtures: the bundled matrices, random SPD matrices and the
references the tests compare against (a dense Cholesky, scipy's spsolve)."""

import os
import pathlib

import numpy as np
import pytest
import scipy.io
import scipy.linalg
import scipy.sparse

DATA = pathlib.Path(os.environ.get("ZEVRA_TEST_DATA", pathlib.Path(__file__).resolve().parents[2] / "data"))
BUNDLED = ["bcsstk01", "494_bus", "dwt_992", "jagmesh7", "bcsstk13"]


def read_bundled(name):
    """A bundled matrix as a full CSC matrix; a pattern matrix becomes its
    graph Laplacian plus the identity, as the command-line tool makes it."""
    A = scipy.sparse.csc_matrix(scipy.io.mmread(str(DATA / f"{name}.mtx")))
    with open(DATA / f"{name}.mtx") as header:
        if "pattern" in header.readline():
            A = A - scipy.sparse.diags(A.diagonal())
            A.data[:] = -1.0
            degree = -np.asarray(A.sum(axis=0)).ravel()
            A = (A + scipy.sparse.diags(degree + 1.0)).tocsc()
    return A


def random_spd(n, density, seed):
    """A random sparse SPD matrix: a symmetric pattern with values in
    [-1, 1] and a diagonal that dominates its rows by a random margin."""
    rng = np.random.default_rng(seed)
    B = scipy.sparse.random(n, n, density=density, random_state=rng, data_rvs=lambda k: rng.uniform(-1, 1, k))
    S = scipy.sparse.triu(B, 1)
    S = S + S.T
    dominance = np.asarray(abs(S).sum(axis=1)).ravel() + rng.uniform(0.1, 1.0, n)
    return (S + scipy.sparse.diags(dominance)).tocsc()


def dense_solution(A, b):
    """x from a dense Cholesky of A, the independent reference."""
    return scipy.linalg.cho_solve((np.linalg.cholesky(A.toarray()), True), b)


def assert_solves(A, x, b, reference):
    """x solves A x = b: its backward error is at rounding level, and it
    agrees with the reference solution to within what A's condition allows."""
    scale = abs(A).sum(axis=1).max() * np.abs(x).max() + np.abs(b).max()
    residual = np.abs(A @ x - b).max() / scale
    assert residual < 1e-13, f"relative residual {residual:.3g}"
    condition = np.linalg.cond(A.toarray()) if A.shape[0] <= 2500 else 1e8
    error = np.abs(x - reference).max() / np.abs(reference).max()
    assert error < 1e-14 * condition + 1e-13, f"relative error {error:.3g}, cond(A) {condition:.3g}"


@pytest.fixture(scope="session")
def bundled():
    return {name: read_bundled(name) for name in BUNDLED}


@pytest.fixture(params=[(30, 0.2, 1), (200, 0.02, 2), (500, 0.01, 3)], ids=lambda p: f"n{p[0]}-seed{p[2]}")
def random_matrix(request):
    n, density, seed = request.param
    return random_spd(n, density, seed)
