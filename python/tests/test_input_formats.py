"""Every scipy.sparse format, matrix and array classes, full or one triangle,
integer data, duplicates, explicit and missing entries: each gives the same
factor as the canonical CSC matrix it stands for."""

import numpy as np
import pytest
import scipy.sparse

import zevra
from conftest import dense_solution, random_spd

FORMATS = ["csc", "csr", "coo", "lil", "dok", "bsr", "dia"]
CLASSES = [scipy.sparse.csc_matrix, scipy.sparse.csc_array]


@pytest.fixture(scope="module")
def matrix():
    return random_spd(60, 0.1, seed=21)


@pytest.fixture(scope="module")
def rhs(matrix):
    return np.random.default_rng(22).standard_normal(matrix.shape[0])


@pytest.fixture(scope="module")
def expected(matrix, rhs):
    return zevra.cholesky(matrix)(rhs)


@pytest.mark.parametrize("kind", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("fmt", FORMATS)
@pytest.mark.parametrize("triangle", [None, "upper", "lower"])
def test_every_format_and_triangle_gives_the_same_solution(matrix, rhs, expected, kind, fmt, triangle):
    given = {None: matrix, "upper": scipy.sparse.triu(matrix), "lower": scipy.sparse.tril(matrix)}[triangle]
    A = kind(given).asformat(fmt)
    x = zevra.cholesky(A, triangle=triangle)(rhs)
    # Same upper triangle, same order within columns: the same numbers.
    np.testing.assert_array_equal(x, expected)


def test_same_solution_as_dense_reference(matrix, rhs, expected):
    np.testing.assert_allclose(expected, dense_solution(matrix, rhs), rtol=1e-10, atol=1e-12)


@pytest.mark.parametrize("dtype", [np.int8, np.int32, np.int64, np.uint16, np.float32])
def test_integer_and_single_data_become_float64(dtype):
    A = scipy.sparse.csr_matrix(np.array([[4, 1, 0], [1, 4, 1], [0, 1, 4]], dtype=dtype))
    b = np.array([1.0, 2.0, 3.0])
    np.testing.assert_allclose(zevra.cholesky(A)(b), dense_solution(A.astype(float), b), rtol=1e-14)


def test_duplicates_in_coo_are_summed():
    rows = [0, 0, 1, 1, 0, 1]
    cols = [0, 0, 1, 1, 1, 0]
    vals = [1.0, 3.0, 2.0, 1.0, 1.0, 1.0]  # A = [[4, 1], [1, 3]]
    A = scipy.sparse.coo_matrix((vals, (rows, cols)), shape=(2, 2))
    b = np.array([1.0, 2.0])
    np.testing.assert_allclose(zevra.cholesky(A)(b), np.linalg.solve([[4, 1], [1, 3]], b), rtol=1e-15)
    assert A.nnz == 6  # the caller's matrix keeps its duplicates


def test_explicit_zeros_facing_nothing_are_symmetric():
    # A = [[4, 1, 0], [1, 4, 0], [0, 0, 4]] with an explicit zero at (0, 2)
    # and nothing at (2, 0), and the other way round at (1, 2) and (2, 1).
    data = [4.0, 1.0, 1.0, 4.0, 0.0, 0.0, 4.0]
    rows = [0, 1, 0, 1, 2, 0, 2]
    A = scipy.sparse.csc_matrix((data, rows, [0, 2, 5, 7]), shape=(3, 3))
    b = np.array([1.0, 2.0, 3.0])
    np.testing.assert_allclose(zevra.cholesky(A)(b), dense_solution(A, b), rtol=1e-15)


def test_symmetry_within_a_tolerance(matrix, rhs):
    A = matrix.tolil()
    A[0, 1] = A[1, 0] * (1 + 1e-12)
    A = A.tocsc()
    with pytest.raises(ValueError, match="not symmetric"):
        zevra.cholesky(A)
    x = zevra.cholesky(A, rtol=1e-10)(rhs)
    # The upper triangle's values are the ones used.
    upper = scipy.sparse.triu(A)
    used = upper + scipy.sparse.triu(upper, 1).T
    np.testing.assert_allclose(x, dense_solution(used, rhs), rtol=1e-10)
