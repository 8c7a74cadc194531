"""refactor(): new values in the analysed pattern give the factor of the new
matrix; wrong patterns and orders are refused with the factor kept."""

import numpy as np
import pytest
import scipy.sparse

import zevra
from conftest import assert_solves, dense_solution, random_spd


def same_pattern_new_values(A, seed):
    """A matrix with A's pattern and fresh values, still SPD."""
    rng = np.random.default_rng(seed)
    upper = scipy.sparse.triu(A, 1).tocsc()
    upper.data = rng.uniform(-1, 1, upper.data.size)
    S = upper + upper.T
    return (S + scipy.sparse.diags(np.asarray(abs(S).sum(axis=1)).ravel() + 1.0)).tocsc()


@pytest.mark.parametrize("ordering", [None, "natural"])
def test_refactor_with_new_values(bundled, ordering):
    A = bundled["494_bus"]
    f = zevra.cholesky(A, ordering=ordering)
    perm, nnz = f.perm, f.nnz
    b = np.random.default_rng(1).standard_normal(A.shape[0])
    for seed in range(3):
        B = same_pattern_new_values(A, seed)
        f.refactor(B)
        assert_solves(B, f(b), b, dense_solution(B, b))
        np.testing.assert_allclose(f.logdet(), np.linalg.slogdet(B.toarray())[1], rtol=1e-12)
        np.testing.assert_array_equal(f.perm, perm)
        assert f.nnz == nnz
        # The same factor as a fresh factorization with that ordering.
        np.testing.assert_array_equal(f(b), zevra.cholesky(B, ordering=perm)(b))


def test_refactor_takes_part_of_the_pattern_and_other_formats():
    A = random_spd(80, 0.08, seed=5)
    f = zevra.cholesky(A)
    b = np.ones(A.shape[0])
    diagonal = scipy.sparse.diags(A.diagonal())
    f.refactor(diagonal.tocoo())
    np.testing.assert_allclose(f(b), b / A.diagonal(), rtol=1e-15)
    f.refactor(scipy.sparse.triu(A).tocsr(), triangle="upper")
    np.testing.assert_array_equal(f(b), zevra.cholesky(A, ordering=f.perm)(b))


def test_refactor_refusals_keep_the_factor():
    A = random_spd(40, 0.1, seed=8)
    f = zevra.cholesky(A, ordering="natural")
    b = np.ones(A.shape[0])
    x = f(b)
    # A full matrix lies outside the structure of L of a sparse one.
    full = scipy.sparse.csc_matrix(np.ones((40, 40)) + 40 * np.eye(40))
    refusals = [
        (full, ValueError, "outside the structure of L"),
        (scipy.sparse.eye(41, format="csc"), ValueError, "order 41"),
        (A.toarray(), TypeError, "dense numpy array"),
    ]
    for B, exception, message in refusals:
        with pytest.raises(exception, match=message):
            f.refactor(B)
        np.testing.assert_array_equal(f(b), x)


def test_failed_refactor_then_a_good_one():
    A = random_spd(40, 0.1, seed=9)
    f = zevra.cholesky(A)
    b = np.ones(A.shape[0])
    with pytest.raises(zevra.NotPositiveDefiniteError):
        f.refactor(-A)
    with pytest.raises(ValueError, match="last refactor"):
        f(b)
    with pytest.raises(ValueError, match="last refactor"):
        f.logdet()
    f.refactor(A)
    assert_solves(A, f(b), b, dense_solution(A, b))


@pytest.mark.parametrize("ordering", [None, "nd"])
def test_beta_factors_the_shifted_matrix_bit_for_bit(bundled, ordering):
    A = bundled["dwt_992"]
    b = np.random.default_rng(11).standard_normal(A.shape[0])
    beta = 0.375
    shifted = (A + beta * scipy.sparse.eye(A.shape[0])).tocsc()
    reference = zevra.cholesky(shifted, ordering=ordering)(b)
    assert zevra.cholesky(A, ordering=ordering, beta=beta)(b).tobytes() == reference.tobytes()
    assert zevra.analyze(A, ordering=ordering).cholesky(A, beta=beta)(b).tobytes() == reference.tobytes()
    f = zevra.cholesky(A, ordering=ordering)
    f.refactor(A, beta=beta)
    assert f(b).tobytes() == reference.tobytes()
    assert_solves(shifted, f(b), b, dense_solution(shifted, b))


def test_beta_cures_a_matrix_that_is_not_positive_definite():
    A = random_spd(60, 0.1, seed=12)
    shift = 2.0 * abs(A).sum(axis=1).max()
    indefinite = (A - shift * scipy.sparse.eye(60)).tocsc()
    with pytest.raises(zevra.NotPositiveDefiniteError):
        zevra.cholesky(indefinite)
    b = np.ones(60)
    assert_solves(A, zevra.cholesky(indefinite, beta=shift)(b), b, dense_solution(A, b))


def test_one_analysis_gives_independent_factors(bundled):
    A = bundled["494_bus"]
    s = zevra.analyze(A)
    assert s.n == A.shape[0] and s.nnz == zevra.cholesky(A).nnz
    assert np.array_equal(s.perm, zevra.cholesky(A).perm)
    b = np.random.default_rng(13).standard_normal(A.shape[0])
    matrices = [same_pattern_new_values(A, seed) for seed in range(3)]
    factors = [s.cholesky(B) for B in matrices]
    for B, f in zip(matrices, factors):
        assert f(b).tobytes() == zevra.cholesky(B)(b).tobytes()
    # The analysis is left as it was: a part of the pattern factors on it too.
    part = scipy.sparse.diags(A.diagonal()).tocsc()
    assert_solves(part, s.cholesky(part)(b), b, b / A.diagonal())
    outside = random_spd(A.shape[0], 0.01, seed=14)
    with pytest.raises(ValueError, match="outside the structure"):
        s.cholesky(outside)
