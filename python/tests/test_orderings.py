"""Orderings: the given permutation is the one used (Factor.perm), every
ordering solves, and nnz(L) is that of a brute-force symbolic elimination."""

import numpy as np
import pytest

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


# mmd has fewer operations on 494_bus, nd on bcsstk13.
@pytest.mark.parametrize("name", ["494_bus", "bcsstk13"])
def test_auto_takes_the_ordering_with_fewer_operations(bundled, name):
    A = bundled[name]
    by_name = {which: zevra.cholesky(A, ordering=which) for which in ("mmd", "nd", "auto")}
    operations = {which: factor_operations(A, by_name[which].perm) for which in ("mmd", "nd")}
    chosen = "nd" if operations["nd"] < operations["mmd"] else "mmd"
    np.testing.assert_array_equal(by_name["auto"].perm, by_name[chosen].perm, err_msg=f"operations {operations}")
    b = np.random.default_rng(6).standard_normal(A.shape[0])
    np.testing.assert_array_equal(by_name["auto"](b), by_name[chosen](b))



def test_nested_dissection_past_its_order_falls_back_to_minimum_degree(monkeypatch, bundled):
    A = bundled["494_bus"]
    monkeypatch.setattr(zevra._factor, "ND_MAX_ORDER", A.shape[0] - 1)
    with pytest.warns(RuntimeWarning, match="ordering by minimum degree"):
        f = zevra.cholesky(A, ordering="nd")
    assert np.array_equal(f.perm, zevra.cholesky(A).perm)
