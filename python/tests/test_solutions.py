"""Solutions against scipy's spsolve and a dense Cholesky, on the bundled
matrices and random SPD matrices, for every shape and memory order of b."""

import numpy as np
import pytest
import scipy.sparse.linalg

import zevra
from conftest import BUNDLED, assert_solves, dense_solution


@pytest.mark.parametrize("name", BUNDLED)
def test_bundled_matrix_against_spsolve_and_dense_cholesky(bundled, name):
    A = bundled[name]
    rng = np.random.default_rng(7)
    b = rng.standard_normal(A.shape[0])
    f = zevra.cholesky(A)
    x = f(b)
    assert_solves(A, x, b, dense_solution(A, b))
    assert_solves(A, x, b, scipy.sparse.linalg.spsolve(A, b))


@pytest.mark.parametrize("name", BUNDLED)
def test_logdet_against_dense(bundled, name):
    A = bundled[name]
    sign, expected = np.linalg.slogdet(A.toarray())
    assert sign == 1.0
    np.testing.assert_allclose(zevra.cholesky(A).logdet(), expected, rtol=1e-12)


def test_random_matrix_against_dense_cholesky(random_matrix):
    A = random_matrix
    b = np.random.default_rng(11).standard_normal(A.shape[0])
    x = zevra.cholesky(A).solve(b)
    assert_solves(A, x, b, dense_solution(A, b))


@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize("k", [1, 2, 5])
def test_two_dimensional_right_hand_sides(bundled, order, k):
    A = bundled["494_bus"]
    b = np.asarray(np.random.default_rng(k).standard_normal((A.shape[0], k)), order=order)
    f = zevra.cholesky(A)
    x = f(b)
    assert x.shape == b.shape
    assert_solves(A, x, b, dense_solution(A, b))
    # Each column is solved as on its own: the same numbers, bit for bit.
    for j in range(k):
        np.testing.assert_array_equal(x[:, j], f(b[:, j]))


def test_strided_and_integer_right_hand_sides(bundled):
    A = bundled["bcsstk01"]
    f = zevra.cholesky(A)
    wide = np.random.default_rng(3).standard_normal((A.shape[0], 6))
    np.testing.assert_array_equal(f(wide[:, ::2]), f(np.ascontiguousarray(wide[:, ::2])))
    np.testing.assert_array_equal(f(wide[::1, 1]), f(wide[:, 1].copy()))
    ones = np.ones(A.shape[0], dtype=np.int64)
    np.testing.assert_array_equal(f(ones), f(ones.astype(float)))


def test_b_is_left_unchanged_and_out_receives_x(bundled):
    A = bundled["494_bus"]
    f = zevra.cholesky(A)
    b = np.random.default_rng(5).standard_normal((A.shape[0], 3))
    kept = b.copy()
    x = f(b)
    np.testing.assert_array_equal(b, kept)
    for out in (np.empty_like(b, order="F"), np.empty_like(b, order="C")):
        assert f.solve(b, out=out) is out
        np.testing.assert_array_equal(out, x)
    assert f(b, out=b) is b  # in place
    np.testing.assert_array_equal(b, x)


def test_no_columns(bundled):
    A = bundled["bcsstk01"]
    x = zevra.cholesky(A)(np.empty((A.shape[0], 0)))
    assert x.shape == (A.shape[0], 0)


def test_factor_sizes_and_repr(bundled):
    A = bundled["bcsstk01"]
    f = zevra.cholesky(A, ordering="natural")
    # In the natural order, the entries of L are those a dense Cholesky of
    # A leaves nonzero (bcsstk01 has no cancellation to an exact zero).
    assert f.nnz == np.count_nonzero(np.linalg.cholesky(A.toarray()))
    assert f.n == len(f) == A.shape[0]
    assert repr(f) == f"<zevra.Factor n=48 nnz(L)={f.nnz}>"


@pytest.mark.parametrize("kind", ["csc", "csr", "coo"])
def test_a_sparse_right_hand_side_is_made_dense(bundled, kind):
    A = bundled["494_bus"]
    f = zevra.cholesky(A)
    B = scipy.sparse.random(A.shape[0], 4, density=0.05, random_state=15, format=kind)
    x = f(B)
    dense = f(B.toarray())  # scipy makes CSC dense by columns, the others by rows
    assert x.shape == B.shape and x.flags.c_contiguous == dense.flags.c_contiguous
    assert x.tobytes(order="A") == dense.tobytes(order="A")
    column = scipy.sparse.random(A.shape[0], 1, density=0.1, random_state=16, format=kind)
    assert f(column).shape == (A.shape[0], 1)


def test_the_solution_keeps_the_memory_order_of_b(bundled):
    A = bundled["494_bus"]
    f = zevra.cholesky(A)
    b = np.random.default_rng(17).standard_normal((A.shape[0], 5))
    by_rows = np.ascontiguousarray(b)
    by_columns = np.asfortranarray(b)
    x_rows, x_columns = f(by_rows), f(by_columns)
    assert x_rows.flags.c_contiguous and not x_rows.flags.f_contiguous
    assert x_columns.flags.f_contiguous
    assert np.array_equal(x_rows, x_columns)
    assert f(b[:, ::2]).flags.f_contiguous  # neither order: Fortran
