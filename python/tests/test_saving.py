"""Copies, pickles and saved files of factors: each is independent of the
original and solves with its bits; a refactor() of one never changes what
another solves; bytes that are no saved factorization are refused."""

import copy
import pickle

import numpy as np
import pytest
import scipy.sparse

import zevra
from conftest import random_spd


def scaled(A, factor):
    """A with its off-diagonal entries scaled, still SPD for factor <= 1."""
    D = scipy.sparse.diags(A.diagonal())
    return ((A - D) * factor + D).tocsc()


@pytest.fixture(params=[None, "nd", "natural"], ids=["mmd", "nd", "natural"])
def factored(request, bundled):
    A = bundled["494_bus"]
    return A, zevra.cholesky(A, ordering=request.param)


@pytest.mark.parametrize("make", [copy.copy, copy.deepcopy, lambda f: pickle.loads(pickle.dumps(f))],
                         ids=["copy", "deepcopy", "pickle"])
def test_copies_share_nothing_observable(factored, make):
    A, f = factored
    b = np.random.default_rng(3).standard_normal((A.shape[0], 3))
    x = f(b)
    g = make(f)
    assert g(b).tobytes() == x.tobytes()
    assert np.array_equal(g.perm, f.perm) and g.nnz == f.nnz and g.logdet() == f.logdet()
    g.refactor(scaled(A, 0.5))
    assert f(b).tobytes() == x.tobytes(), "a refactor of the copy changed the original"
    reference = zevra.cholesky(scaled(A, 0.5), ordering=None)
    assert np.allclose(g(b), reference(b), rtol=1e-12, atol=0)
    f.refactor(scaled(A, 0.25))
    assert not np.array_equal(f(b), x)
    h = make(f)
    assert h(b).tobytes() == f(b).tobytes()


def test_save_and_load_give_the_same_bits(tmp_path, bundled):
    A = bundled["bcsstk13"]
    b = np.random.default_rng(4).standard_normal(A.shape[0])
    for ordering in (None, "nd"):
        f = zevra.cholesky(A, ordering=ordering)
        path = tmp_path / f"factor-{ordering}.zevra"
        f.save(path)
        g = zevra.load(path)
        assert isinstance(g, zevra.Factor)
        assert g(b).tobytes() == f(b).tobytes()
        B = scaled(A, 0.5)
        f.refactor(B)
        g.refactor(B)
        assert g(b).tobytes() == f(b).tobytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["factor-None.zevra", "factor-nd.zevra"]


def test_an_analysis_travels_as_a_symbolic(tmp_path):
    A = random_spd(150, 0.03, seed=8)
    s = zevra.analyze(A, ordering="nd")
    s.save(tmp_path / "analysis")
    for t in (zevra.load(tmp_path / "analysis"), pickle.loads(pickle.dumps(s)), copy.copy(s)):
        assert isinstance(t, zevra.Symbolic)
        assert np.array_equal(t.perm, s.perm) and t.nnz == s.nnz
        b = np.arange(A.shape[0], dtype=float)
        assert t.cholesky(A)(b).tobytes() == s.cholesky(A)(b).tobytes()


def test_a_failed_factor_pickles_and_stays_unable_to_solve():
    A = random_spd(40, 0.1, seed=9)
    f = zevra.cholesky(A)
    with pytest.raises(zevra.NotPositiveDefiniteError):
        f.refactor(-A, rtol=0)
    g = pickle.loads(pickle.dumps(f))
    assert isinstance(g, zevra.Factor)
    with pytest.raises(ValueError, match="no factorization"):
        g(np.ones(40))
    g.refactor(A)
    assert g(np.ones(40)).tobytes() == zevra.cholesky(A)(np.ones(40)).tobytes()


@pytest.mark.parametrize("spoil", [
    lambda b: b[: len(b) // 2],
    lambda b: b[:-1],
    lambda b: b[:8] + bytes([b[8] + 1]) + b[9:],
    lambda b: b[:-1] + bytes([b[-1] ^ 1]),
    lambda b: b"not a factorization at all",
    lambda b: b"",
], ids=["half", "one byte short", "other version", "checksum", "text", "empty"])
def test_bytes_that_are_no_saved_factorization_are_refused(tmp_path, spoil):
    A = random_spd(30, 0.2, seed=10)
    f = zevra.cholesky(A)
    path = tmp_path / "good"
    f.save(path)
    bad = tmp_path / "bad"
    bad.write_bytes(spoil(path.read_bytes()))
    with pytest.raises(ValueError, match="no saved factorization"):
        zevra.load(bad)
