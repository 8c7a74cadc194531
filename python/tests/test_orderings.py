"""Orderings: the given permutation is the one used (Factor.perm), every
ordering solves, and nnz(L) is that of a brute-force symbolic elimination."""

import numpy as np
import pytest
import scipy.sparse

import zevra
from conftest import assert_solves, dense_solution


def column_counts(A, perm):
    """Entries of each column of L (the diagonal included) for P A P^T, by
    elimination on a dense boolean pattern."""
    pattern = A.toarray()[np.ix_(perm, perm)] != 0
    n = pattern.shape[0]
    counts = np.empty(n, dtype=np.int64)
    for k in range(n):
        below = np.flatnonzero(pattern[k + 1:, k]) + k + 1
        counts[k] = 1 + below.size
        pattern[np.ix_(below, below)] = True
    return counts


def factor_entries(A, perm):
    return int(column_counts(A, perm).sum())


def factor_operations(A, perm):
    return int((column_counts(A, perm) ** 2).sum())


def orderings(n):
    rng = np.random.default_rng(17)
    return {"mmd": None, "nd": "nd", "auto": "auto", "natural": "natural", "reversed": np.arange(n)[::-1].copy(),
            "random": rng.permutation(n), "random uint32": rng.permutation(n).astype(np.uint32)}


@pytest.mark.parametrize("name", ["bcsstk01", "494_bus"])
@pytest.mark.parametrize("which", ["mmd", "nd", "auto", "natural", "reversed", "random", "random uint32"])
def test_ordering_is_used_and_solves(bundled, name, which):
    A = bundled[name]
    n = A.shape[0]
    ordering = orderings(n)[which]
    f = zevra.cholesky(A, ordering=ordering)
    perm = f.perm
    assert perm.dtype == np.intp
    np.testing.assert_array_equal(np.sort(perm), np.arange(n))
    if which == "natural":
        np.testing.assert_array_equal(perm, np.arange(n))
    elif not isinstance(ordering, (str, type(None))):
        np.testing.assert_array_equal(perm, ordering)
    assert f.nnz == factor_entries(A, perm)
    b = np.random.default_rng(2).standard_normal(n)
    assert_solves(A, f(b), b, dense_solution(A, b))


def test_given_mmd_permutation_gives_the_mmd_factor(bundled):
    A = bundled["bcsstk13"]
    f = zevra.cholesky(A)
    g = zevra.cholesky(A, ordering=f.perm)
    b = np.random.default_rng(4).standard_normal(A.shape[0])
    assert g.nnz == f.nnz
    np.testing.assert_array_equal(g(b), f(b))
    assert g.logdet() == f.logdet()


# auto keeps minimum degree where its factor shows no large 3D problem, as on
# the bundled matrices (nd has fewer operations on bcsstk13, but not enough
# to pay for itself), and is the default.
@pytest.mark.parametrize("name", ["494_bus", "bcsstk13"])
def test_auto_keeps_minimum_degree_on_small_problems(bundled, name):
    A = bundled[name]
    by_name = {which: zevra.cholesky(A, ordering=which) for which in ("mmd", "auto")}
    np.testing.assert_array_equal(by_name["auto"].perm, by_name["mmd"].perm)
    np.testing.assert_array_equal(zevra.cholesky(A).perm, by_name["mmd"].perm)
    b = np.random.default_rng(6).standard_normal(A.shape[0])
    np.testing.assert_array_equal(by_name["auto"](b), by_name["mmd"](b))


def grid_laplacian_3d(side):
    """The 7-point Laplacian of a side^3 grid plus the identity, CSC."""
    line = scipy.sparse.diags([-np.ones(side - 1), 2 * np.ones(side), -np.ones(side - 1)], [-1, 0, 1])
    eye = scipy.sparse.identity(side)
    A = (scipy.sparse.kron(scipy.sparse.kron(line, eye), eye) + scipy.sparse.kron(scipy.sparse.kron(eye, line), eye)
         + scipy.sparse.kron(scipy.sparse.kron(eye, eye), line) + scipy.sparse.identity(side ** 3))
    return scipy.sparse.csc_array(A)


# On a 3D grid of 35^3 points minimum degree's factor shows a large 3D
# problem: auto tries nested dissection, which takes fewer operations.
def test_auto_takes_nested_dissection_on_a_large_3d_grid():
    A = grid_laplacian_3d(35)
    auto = zevra.cholesky(A)
    nd = zevra.cholesky(A, ordering="nd")
    np.testing.assert_array_equal(auto.perm, nd.perm)
    assert nd.nnz < zevra.cholesky(A, ordering="mmd").nnz
    b = np.random.default_rng(8).standard_normal(A.shape[0])
    np.testing.assert_array_equal(auto(b), nd(b))



def test_nested_dissection_past_its_order_falls_back_to_minimum_degree(monkeypatch, bundled):
    A = bundled["494_bus"]
    monkeypatch.setattr(zevra._factor, "ND_MAX_ORDER", A.shape[0] - 1)
    with pytest.warns(RuntimeWarning, match="ordering by minimum degree"):
        f = zevra.cholesky(A, ordering="nd")
    assert np.array_equal(f.perm, zevra.cholesky(A).perm)
