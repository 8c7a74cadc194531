"""Every error is a Python exception of the documented kind, with a message
that says what is wrong; none crashes or returns a wrong answer."""

import os
import subprocess
import sys

import numpy as np
import pytest
import scipy.sparse

import zevra

SPD = np.array([[4.0, 1.0, 0.0], [1.0, 4.0, 1.0], [0.0, 1.0, 4.0]])


def csc(dense):
    return scipy.sparse.csc_matrix(np.asarray(dense))


def with_value(dense, row, column, value):
    changed = np.array(dense, dtype=float)
    changed[row, column] = value
    return changed


BAD_MATRICES = [
    # (case, A, keywords, exception, message)
    ("dense array", SPD, {}, TypeError, "pass a scipy.sparse matrix"),
    ("dense matrix", np.asmatrix(SPD), {}, TypeError, "pass a scipy.sparse matrix"),
    ("list", SPD.tolist(), {}, TypeError, "scipy.sparse matrix or array"),
    ("complex", csc(SPD.astype(complex)), {}, TypeError, "complex128"),
    ("bool", csc(SPD != 0), {}, TypeError, "bool"),
    ("not square", csc(SPD[:, :2]), {}, ValueError, "square"),
    ("empty", scipy.sparse.csc_matrix((0, 0)), {}, ValueError, "no rows"),
    ("not symmetric", csc(with_value(SPD, 0, 2, 0.5)), {}, ValueError, "not symmetric"),
    ("NaN", csc(with_value(SPD, 1, 1, np.nan)), {}, ValueError, "NaN"),
    ("inf", csc(with_value(SPD, 0, 1, np.inf)), {}, ValueError, "NaN or infinite"),
    ("lower entries given as upper", csc(SPD), {"triangle": "upper"}, ValueError, "below the diagonal"),
    ("upper entries given as lower", csc(SPD), {"triangle": "lower"}, ValueError, "above the diagonal"),
    ("unknown triangle", csc(SPD), {"triangle": "both"}, ValueError, "triangle must be"),
    ("negative rtol", csc(SPD), {"rtol": -1.0}, ValueError, "rtol"),
]


@pytest.mark.parametrize("case,A,keywords,exception,message", BAD_MATRICES, ids=[c[0] for c in BAD_MATRICES])
def test_bad_matrix(case, A, keywords, exception, message):
    with pytest.raises(exception, match=message):
        zevra.cholesky(A, **keywords)


NOT_POSITIVE_DEFINITE = [
    # (case, A, ordering, failing column in the caller's numbering)
    ("negative pivot", csc(with_value(SPD, 2, 2, -4.0)), None, 2),
    ("indefinite block, natural order", csc([[1.0, 2.0, 0.0], [2.0, 1.0, 0.0], [0.0, 0.0, 1.0]]), "natural", 1),
    ("indefinite block, reversed", csc([[1.0, 2.0, 0.0], [2.0, 1.0, 0.0], [0.0, 0.0, 1.0]]), [2, 1, 0], 0),
    ("zero diagonal entry", csc([[1.0, 0.0, 0.0], [0.0, 0.0, 0.0], [0.0, 0.0, 1.0]]), None, 1),
    # A = [[2, 1, 0], [1, ., 0], [0, 0, 3]]: column 1 stores no diagonal entry.
    ("missing diagonal entry",
     scipy.sparse.csc_matrix(([2.0, 1.0, 1.0, 3.0], [0, 1, 0, 2], [0, 2, 3, 4]), shape=(3, 3)), "natural", 1),
]


@pytest.mark.parametrize("case,A,ordering,column", NOT_POSITIVE_DEFINITE, ids=[c[0] for c in NOT_POSITIVE_DEFINITE])
def test_not_positive_definite_names_the_column(case, A, ordering, column):
    with pytest.raises(zevra.NotPositiveDefiniteError, match=f"column {column} ") as raised:
        zevra.cholesky(A, ordering=ordering)
    assert isinstance(raised.value, np.linalg.LinAlgError)
    assert raised.value.column == column


def test_not_positive_definite_column_against_dense_cholesky(bundled):
    # Shifting the spectrum of a bundled matrix makes it indefinite; in the
    # natural order the first column to fail is where a dense Cholesky of
    # the leading blocks first fails.
    A = bundled["494_bus"]
    shifted = (A - 0.5 * scipy.sparse.eye(A.shape[0]) * np.abs(A.diagonal()).mean()).tocsc()
    with pytest.raises(zevra.NotPositiveDefiniteError) as raised:
        zevra.cholesky(shifted, ordering="natural")
    column = raised.value.column
    dense = shifted.toarray()
    np.linalg.cholesky(dense[:column, :column])
    with pytest.raises(np.linalg.LinAlgError):
        np.linalg.cholesky(dense[: column + 1, : column + 1])


BAD_ORDERINGS = [
    ("unknown name", "amd", ValueError, "unknown ordering"),
    ("too short", [0, 1], ValueError, "shape"),
    ("two dimensions", [[0, 1, 2]], ValueError, "shape"),
    ("repeated entry", [0, 1, 1], ValueError, "not a permutation"),
    ("negative entry", [0, 1, -1], ValueError, "not a permutation"),
    ("entry past n", [0, 1, 3], ValueError, "not a permutation"),
    ("floats", [0.0, 1.0, 2.0], TypeError, "integer array"),
]


@pytest.mark.parametrize("case,ordering,exception,message", BAD_ORDERINGS, ids=[c[0] for c in BAD_ORDERINGS])
def test_bad_ordering(case, ordering, exception, message):
    with pytest.raises(exception, match=message):
        zevra.cholesky(csc(SPD), ordering=ordering)


BAD_RIGHT_HAND_SIDES = [
    ("wrong length", np.ones(4), ValueError, "4 rows; A has n = 3"),
    ("wrong rows", np.ones((2, 3)), ValueError, "2 rows"),
    ("three dimensions", np.ones((3, 1, 1)), ValueError, "shape"),
    ("scalar", np.float64(1.0), ValueError, "shape"),
    ("complex", np.ones(3, dtype=complex), TypeError, "complex"),
    ("strings", np.array(["a", "b", "c"]), TypeError, "<U1"),
]


@pytest.mark.parametrize("case,b,exception,message", BAD_RIGHT_HAND_SIDES, ids=[c[0] for c in BAD_RIGHT_HAND_SIDES])
def test_bad_right_hand_side(case, b, exception, message):
    f = zevra.cholesky(csc(SPD))
    with pytest.raises(exception, match=message):
        f(b)


BAD_OUT = [
    ("wrong shape", np.empty((3, 2)), ValueError, "shape"),
    ("wrong dtype", np.empty(3, dtype=np.float32), TypeError, "float64"),
    ("read-only", np.broadcast_to(np.empty(1), (3,)), ValueError, "read-only"),
    ("list", [0.0, 0.0, 0.0], TypeError, "float64"),
]


@pytest.mark.parametrize("case,out,exception,message", BAD_OUT, ids=[c[0] for c in BAD_OUT])
def test_bad_out(case, out, exception, message):
    f = zevra.cholesky(csc(SPD))
    with pytest.raises(exception, match=message):
        f(np.ones(3), out=out)


def test_index_limits_are_checked_before_any_copy():
    # An order past 2^31 - 2 is refused from the shape alone: a copy of
    # its column pointers would take 16 GiB.
    huge = scipy.sparse.coo_matrix(([1.0], ([0], [0])), shape=(2**31, 2**31))
    with pytest.raises(ValueError, match="2,147,483,646"):
        zevra.cholesky(huge)
    # As many stored entries as the library can take off the diagonal,
    # made without memory: zero-stride views of one entry.
    count = 2**31
    rows = np.broadcast_to(np.int32(0), (count,))
    data = np.broadcast_to(1.0, (count,))
    many = scipy.sparse.coo_matrix((data, (rows, rows)), shape=(10, 10), copy=False)
    assert many.nnz == count
    with pytest.raises(ValueError, match="1,073,741,823"):
        zevra.cholesky(many, triangle="upper")


def arrow(n):
    """SPD, with row and column 0 full: in the natural order L is full."""
    spoke = scipy.sparse.coo_matrix((np.full(n - 1, 1e-3), (np.zeros(n - 1, dtype=int), np.arange(1, n))),
                                    shape=(n, n))
    return (spoke + spoke.T + 4 * scipy.sparse.eye(n)).tocsc()


def test_factor_past_the_limits_of_L_is_a_runtime_error():
    # 70000 full columns: L would hold 2.4e9 entries, past 2^31 - 2.
    with pytest.raises(RuntimeError, match="2,147,483,646"):
        zevra.cholesky(arrow(70000), ordering="natural")


def test_factor_that_does_not_fit_in_memory_is_a_memory_error():
    # In a child process whose address space is capped at 1 GiB above what
    # it uses (or lower, where the caller's cap is), a full L of 33000
    # columns (4.4 GB of values) cannot be had.
    child = f"""
import resource, sys
sys.path[:0] = {sys.path!r}
import test_errors, zevra
with open("/proc/self/status") as status:
    used = next(int(line.split()[1]) for line in status if line.startswith("VmSize")) * 1024
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
cap = used + 2**30 if hard == resource.RLIM_INFINITY else min(used + 2**30, hard)
resource.setrlimit(resource.RLIMIT_AS, (cap, hard))
try:
    zevra.cholesky(test_errors.arrow(33000), ordering="natural")
except MemoryError as error:
    print("MemoryError", error)
"""
    result = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, env=os.environ)
    assert result.stdout.startswith("MemoryError"), result.stdout + result.stderr


def stale_canonical(dense, column, row):
    """A CSC matrix of dense whose column lists one more entry (row) than it
    holds, its has_canonical_format flag left set as a caller who changes
    the index arrays in place leaves it."""
    A = csc(dense)
    A.sort_indices()
    start, end = A.indptr[column], A.indptr[column + 1]
    indices = np.insert(A.indices, end, row)
    data = np.insert(A.data, end, 1.0)
    indptr = A.indptr.copy()
    indptr[column + 1:] += 1
    B = scipy.sparse.csc_matrix((data, indices, indptr), shape=A.shape)
    B.has_canonical_format = True
    return B


@pytest.mark.parametrize("column,row", [(1, 1), (2, 1)], ids=["repeated diagonal", "repeated off-diagonal"])
def test_a_stale_canonical_flag_is_not_trusted(column, row):
    B = stale_canonical(SPD, column, row)
    expected = B.toarray()  # scipy sums the repeated entry
    for triangle in ("upper", None):
        A = scipy.sparse.triu(B).tocsc() if triangle else B
        if triangle:
            A = stale_canonical(np.triu(SPD), column, row)
            expected = np.triu(A.toarray()) + np.triu(A.toarray(), 1).T
        elif row != column:
            continue  # a full matrix with one extra entry is not symmetric
        f = zevra.cholesky(A, triangle=triangle)
        b = np.array([1.0, 2.0, 3.0])
        np.testing.assert_allclose(f(b), np.linalg.solve(expected, b), rtol=1e-13)


@pytest.mark.parametrize("beta", [np.nan, np.inf, "1", None, True, [1.0]], ids=repr)
def test_beta_must_be_a_finite_real_number(beta):
    A = csc(SPD)
    with pytest.raises(ValueError, match="beta must be a finite real number"):
        zevra.cholesky(A, beta=beta)
    f = zevra.cholesky(A)
    with pytest.raises(ValueError, match="beta must be a finite real number"):
        f.refactor(A, beta=beta)
