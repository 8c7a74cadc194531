"""The factor's parts for statistics: L, D and P with their convention, the
solves with each part, sampling, whitening and the selected inverse, against
dense numpy and scipy."""

import numpy as np
import pytest
import scipy.linalg
import scipy.sparse

import zevra

from conftest import random_spd

SMALL = ["bcsstk01", "494_bus", "dwt_992", "jagmesh7"]


def grid_precision(side, kappa=0.1):
    """The precision of a first-order GMRF on a side x side grid: kappa^2 I
    plus the graph Laplacian of the 4-neighbour grid."""
    one = scipy.sparse.diags([-1.0, 2.0, -1.0], [-1, 0, 1], shape=(side, side))
    eye = scipy.sparse.identity(side)
    laplacian = scipy.sparse.kron(one, eye) + scipy.sparse.kron(eye, one)
    return (laplacian + kappa**2 * scipy.sparse.identity(side * side)).tocsc()


@pytest.mark.parametrize("ordering", [None, "nd", "natural"])
@pytest.mark.parametrize("name", SMALL)
def test_l_and_p_reproduce_the_permuted_matrix(bundled, name, ordering):
    A = bundled[name]
    f = zevra.cholesky(A, ordering)
    L, p = f.L(), f.P()
    assert isinstance(L, scipy.sparse.csc_array) and L.shape == A.shape
    assert scipy.sparse.triu(L, 1).nnz == 0 and (L.diagonal() > 0).all()
    assert L.nnz == f.nnz
    assert np.array_equal(p, f.perm)
    permuted = A.toarray()[p][:, p]
    assert np.abs((L @ L.T).toarray() - permuted).max() <= 1e-13 * np.abs(permuted).max()
    assert np.array_equal(f.D(), np.ones(f.n))
    assert np.allclose((L @ scipy.sparse.diags(f.D()) @ L.T).toarray(), permuted, rtol=0, atol=1e-12 * np.abs(permuted).max())


@pytest.mark.parametrize("name", SMALL)
def test_each_system_against_dense(bundled, name):
    A = bundled[name]
    f = zevra.cholesky(A, "nd")
    L, p = f.L().toarray(), f.P()
    rng = np.random.default_rng(4)
    b = rng.standard_normal((f.n, 3))
    assert np.array_equal(f.solve(b, system="P"), b[p])
    back = np.empty_like(b)
    back[p] = b
    assert np.array_equal(f.solve(b, system="Pt"), back)
    assert np.array_equal(f.solve(b, system="D"), b)
    assert np.array_equal(f.solve(b, system="LD"), f.solve(b, system="L"))
    assert np.array_equal(f.solve(b, system="DLt"), f.solve(b, system="Lt"))
    scale = np.abs(L).max() * 1e-12
    assert np.abs(L @ f.solve(b, system="L") - b).max() < scale * np.abs(b).max() * 100
    assert np.abs(L.T @ f.solve(b, system="Lt") - b).max() < scale * np.abs(b).max() * 100
    assert np.allclose(f.whiten(b), scipy.linalg.solve_triangular(L, b[p], lower=True), rtol=1e-10, atol=1e-12)
    assert np.allclose(f.solve(b[:, 0], system="A"), scipy.linalg.solve(A.toarray(), b[:, 0], assume_a="pos"),
                       rtol=1e-8, atol=1e-12)


@pytest.mark.parametrize("k", [1, 3, 9])
def test_chain_of_parts_gives_the_solve_bit_for_bit(bundled, k):
    A = bundled["bcsstk13"]
    f = zevra.cholesky(A)
    b = np.random.default_rng(k).standard_normal((f.n, k))
    x = b
    for system in ("P", "L", "Lt", "Pt"):
        x = f.solve(x, system=system)
    assert np.array_equal(x, f.solve(b))
    assert np.array_equal(f.solve(b[:, 0], system="Lt"), f.solve(b, system="Lt")[:, 0])


@pytest.mark.parametrize("name", SMALL)
def test_inverse_diagonal_and_selected_inverse_against_dense(bundled, name):
    A = bundled[name]
    f = zevra.cholesky(A)
    inverse = np.linalg.inv(A.toarray())
    tolerance = 1e-12 * np.abs(inverse).max()
    assert np.abs(f.inv_diag() - np.diag(inverse)).max() <= tolerance
    S = f.selinv()
    assert isinstance(S, scipy.sparse.csc_array)
    pattern = (abs(A) + scipy.sparse.identity(f.n)).tocsc()
    rows, columns = pattern.nonzero()
    assert S.nnz == pattern.nnz
    assert np.abs(S[rows, columns] - inverse[rows, columns]).max() <= tolerance
    assert np.array_equal(S.toarray(), S.toarray().T)


def test_selected_inverse_on_other_patterns(bundled):
    A = bundled["494_bus"]
    f = zevra.cholesky(A)
    inverse = np.linalg.inv(A.toarray())
    tolerance = 1e-12 * np.abs(inverse).max()
    lower = scipy.sparse.tril(A, -1).tocsr()  # one triangle, with its values, as COO from CSR
    diagonal_only = scipy.sparse.identity(f.n, format="coo")
    for pattern in (lower, diagonal_only, scipy.sparse.csc_matrix(A)):
        S = f.selinv(pattern)
        wanted = (abs(pattern) + abs(pattern).T + scipy.sparse.identity(f.n)).tocsc()
        rows, columns = wanted.nonzero()
        assert S.nnz == wanted.nnz
        assert np.abs(S[rows, columns] - inverse[rows, columns]).max() <= tolerance
    # The corners of a grid share no column of L: outside its structure.
    G = grid_precision(6)
    g = zevra.cholesky(G)
    corners = scipy.sparse.coo_array(([1.0], ([0], [35])), shape=(36, 36))
    with pytest.raises(ValueError, match="structure of L"):
        g.selinv(corners)
    with pytest.raises(ValueError, match="shape"):
        g.selinv(scipy.sparse.identity(5))
    with pytest.raises(TypeError):
        g.selinv(np.eye(36))


def test_after_refactor_and_with_a_lower_triangle():
    A = random_spd(120, 0.05, 8)
    f = zevra.cholesky(scipy.sparse.tril(A), triangle="lower")
    B = (A + 2.0 * scipy.sparse.identity(120)).tocsc()
    f.refactor(scipy.sparse.tril(B))
    inverse = np.linalg.inv(B.toarray())
    assert np.abs(f.inv_diag() - np.diag(inverse)).max() <= 1e-12 * np.abs(inverse).max()
    rows, columns = B.nonzero()
    assert np.abs(f.selinv()[rows, columns] - inverse[rows, columns]).max() <= 1e-12 * np.abs(inverse).max()


def test_sample_covariance_is_the_inverse():
    """10^5 draws with a fixed generator: every entry of the sample covariance
    within 5 standard errors of A^-1. Draws from L^-1 instead of L^-T, or
    without the permutation, miss by far more."""
    A = grid_precision(4, kappa=0.5)
    f = zevra.cholesky(A)
    assert not np.array_equal(f.P(), np.arange(f.n)), "the test needs a permutation"
    inverse = np.linalg.inv(A.toarray())
    draws = 100_000
    z = np.random.default_rng(20240611).standard_normal((draws, f.n)).T
    error = np.sqrt((np.outer(np.diag(inverse), np.diag(inverse)) + inverse**2) / draws)

    def deviation(x):  # the largest, in standard errors
        return (np.abs(x @ x.T / draws - inverse) / error).max()

    assert deviation(f.sample(z=z)) < 5.0
    assert deviation(f.solve(f.solve(z, system="L"), system="Pt")) > 50.0, "a wrong transpose"
    assert deviation(f.solve(z, system="Lt")) > 50.0, "no permutation"


def test_sample_draws_from_the_generator():
    f = zevra.cholesky(grid_precision(5))
    one = f.sample(rng=np.random.default_rng(3))
    assert one.shape == (25,)
    assert np.array_equal(one, f.sample(z=np.random.default_rng(3).standard_normal(25)))
    several = f.sample(4, rng=np.random.default_rng(3))
    assert several.shape == (25, 4)
    assert np.array_equal(several, f.sample(z=np.random.default_rng(3).standard_normal((4, 25)).T))
    assert np.array_equal(f.sample(4, rng=7), f.sample(4, rng=np.random.default_rng(7)))
    assert f.sample(0, rng=1).shape == (25, 0)
    z = np.ones(25)
    f.sample(z=z)
    assert np.array_equal(z, np.ones(25)), "z is left as it was"


@pytest.mark.parametrize("call, error", [
    (lambda f: f.solve(np.ones(3), system="X"), ValueError),
    (lambda f: f.solve(np.ones(3), system=1), ValueError),
    (lambda f: f.solve(np.ones(4), system="L"), ValueError),
    (lambda f: f.whiten(np.ones(4)), ValueError),
    (lambda f: f.sample(z=np.ones(4)), ValueError),
    (lambda f: f.sample(2, z=np.ones(3)), ValueError),
    (lambda f: f.sample(-1), ValueError),
    (lambda f: f.sample(1.5), TypeError),
    (lambda f: f.sample(True), TypeError),
])
def test_refusals(call, error):
    f = zevra.cholesky(scipy.sparse.diags([1.0, 2.0, 3.0]))
    with pytest.raises(error):
        call(f)


def test_a_factor_without_factorization_refuses():
    A = scipy.sparse.csc_array(np.array([[2.0, 1.0], [1.0, 2.0]]))
    f = zevra.cholesky(A)
    with pytest.raises(zevra.NotPositiveDefiniteError):
        f.refactor(scipy.sparse.csc_array(np.array([[1.0, 2.0], [2.0, 1.0]])))
    for call in (f.L, f.D, f.inv_diag, f.selinv, f.sample, lambda: f.whiten(np.ones(2)),
                 lambda: f.solve(np.ones(2), system="L")):
        with pytest.raises(ValueError, match="no factorization"):
            call()


def test_threads_give_the_serial_bits(bundled):
    """Factors of one matrix used from threads at once (the calls release
    the GIL): every result has the bits of the serial call."""
    from concurrent.futures import ThreadPoolExecutor

    A = bundled["bcsstk13"]
    factors = [zevra.cholesky(A) for _ in range(4)]
    z = np.random.default_rng(5).standard_normal((A.shape[0], 2))

    def work(f):
        return f.inv_diag(), f.selinv().data, f.sample(z=z), f.whiten(z)

    expected = work(factors[0])
    with ThreadPoolExecutor(max_workers=4) as pool:
        for results in pool.map(work, factors * 3):
            for got, want in zip(results, expected):
                assert np.array_equal(got, want)
