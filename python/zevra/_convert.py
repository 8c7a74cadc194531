"""A scipy.sparse matrix in the library's input format.

The library takes the upper triangle of A by columns: 0-based column
pointers, 1-based row numbers with the diagonal entry last in every column,
int32 indices and float64 values. Every step here is a whole-array numpy
operation; no Python loop runs over rows or entries.
"""

import numpy as np
import scipy.sparse

# The library's 32-bit limits: arrays of n + 1 entries, nnz stored entries of
# which nnz - n off the diagonal (its matrix graph holds 2 (nnz - n) + 1).
MAX_ORDER = 2**31 - 2
MAX_ENTRIES = 2**31 - 1
MAX_OFF_DIAGONAL = 2**30 - 1

TRIANGLES = (None, "upper", "lower")


class UpperTriangle:
    """The arrays the library reads: colptr, rowind (1-based) and values."""

    __slots__ = ("colptr", "rowind", "values")

    def __init__(self, colptr, rowind, values):
        self.colptr = colptr
        self.rowind = rowind
        self.values = values

    @property
    def n(self):
        return self.colptr.size - 1

    def same_pattern(self, other):
        return np.array_equal(self.colptr, other.colptr) and np.array_equal(self.rowind, other.rowind)


def upper_triangle(A, triangle=None, rtol=0.0):
    """A (full and symmetric, or one triangle of it) as an UpperTriangle."""
    A = _checked_input(A, triangle, rtol)
    n = A.shape[0]
    if triangle is None:
        upper = _upper_of_symmetric(A, rtol)
    elif triangle == "upper":
        upper = _triangle_only(_canonical(A.tocsc()), "upper", "below")
    else:
        # The lower triangle by rows is the upper triangle of A^T by columns.
        upper = _triangle_only(_canonical(A.tocsr()), "lower", "above")
    return _with_diagonals_last(n, *upper)


def _checked_input(A, triangle, rtol):
    """A itself, after every check that needs no copy of it."""
    if not scipy.sparse.issparse(A):
        if isinstance(A, np.ndarray):
            raise TypeError("A is a dense numpy array: pass a scipy.sparse matrix, "
                            "for example zevra.cholesky(scipy.sparse.csc_array(A))")
        raise TypeError(f"A must be a scipy.sparse matrix or array, not {type(A).__name__}")
    if triangle not in TRIANGLES:
        raise ValueError(f"triangle must be None, 'upper' or 'lower', not {triangle!r}")
    if not (np.isscalar(rtol) and np.isreal(rtol) and rtol >= 0):
        raise ValueError(f"rtol must be a real number of at least 0, not {rtol!r}")
    if A.dtype.kind not in "iuf":
        raise TypeError(f"A holds {A.dtype} values; zevra takes integer or float matrices")
    rows, columns = A.shape
    if rows != columns:
        raise ValueError(f"A must be square, not {rows} x {columns}")
    if rows == 0:
        raise ValueError("A has no rows")
    _check_limits(rows, A.nnz, triangle)
    return A


def _check_limits(n, stored, triangle):
    """Refuses sizes past the library's 32-bit limits, from the sizes of A.

    The entries of the upper triangle are bounded by what A stores (half of
    it for a full matrix, whose off-diagonal entries come in pairs) plus n
    diagonal entries that may have to be added.
    """
    if n > MAX_ORDER:
        raise ValueError(f"A has order {n}; the library takes at most {MAX_ORDER:,} (32-bit indices)")
    off_diagonal = stored if triangle is not None else stored // 2
    if off_diagonal > MAX_OFF_DIAGONAL or off_diagonal + n > MAX_ENTRIES:
        raise ValueError(f"A stores {stored:,} entries; the library takes an upper triangle of at most "
                         f"{MAX_ENTRIES:,} entries, {MAX_OFF_DIAGONAL:,} of them off the diagonal "
                         "(32-bit indices)")


def _canonical(C):
    """C (CSC or CSR) with sorted indices and no duplicates, without changing
    the caller's matrix; refused if it holds NaN or inf. A matrix whose
    has_canonical_format flag is set is checked too: the flag goes stale when
    a caller changes the index arrays in place."""
    if not C.has_canonical_format or not _indices_ascend(C):
        C = C.copy()
        C.has_canonical_format = False
        C.sum_duplicates()
    if C.dtype.kind == "f" and not np.isfinite(C.data).all():
        raise ValueError("A holds NaN or infinite values")
    return C


def _indices_ascend(C):
    """Whether the indices of every column (row) of compressed C strictly
    ascend, as the canonical format has them."""
    if C.indices.size < 2:
        return True
    falls = np.diff(C.indices) <= 0
    # A fall from one column's last index to the next column's first is no fault.
    boundaries = C.indptr[1:-1]
    boundaries = boundaries[(boundaries > 0) & (boundaries < C.indices.size)]
    falls[boundaries - 1] = False
    return not falls.any()


def _split(C):
    """For compressed C (CSC or CSR): the mask of entries whose index is at
    most their column's (row's), and the compressed pointers of those."""
    n = C.shape[0]
    outer = np.repeat(np.arange(n, dtype=C.indices.dtype), np.diff(C.indptr))
    keep = C.indices <= outer
    count_type = np.int32 if C.nnz <= MAX_ENTRIES else np.int64
    kept_before = np.concatenate(([0], np.cumsum(keep, dtype=count_type)))
    return keep, kept_before[C.indptr]


def _triangle_only(C, name, other):
    """The kept triangle of compressed C, which must hold only zeros in the other."""
    keep, indptr = _split(C)
    if C.data[~keep].any():
        raise ValueError(f"A has nonzero entries {other} the diagonal, but triangle={name!r} was given")
    return indptr, C.indices[keep], C.data[keep]


def _upper_of_symmetric(A, rtol):
    """The upper triangle of A, after checking that A equals A^T to within
    rtol times the largest magnitude in A. Both canonical, A by rows is A^T
    by columns, so a symmetric A has the same arrays both ways."""
    by_columns = _canonical(A.tocsc())
    by_rows = _canonical(A.tocsr())
    if np.array_equal(by_columns.indptr, by_rows.indptr) and np.array_equal(by_columns.indices, by_rows.indices):
        same = np.array_equal(by_columns.data, by_rows.data)
        largest = 0.0 if same else np.abs(by_columns.data - by_rows.data).max()
    else:
        # The patterns differ (an explicit zero facing nothing, or a real
        # asymmetry): compare as sparse matrices, which drops zeros.
        transpose = scipy.sparse.csc_matrix((by_rows.data, by_rows.indices, by_rows.indptr), shape=A.shape)
        largest = np.abs((by_columns - transpose).data).max(initial=0.0)
    if largest > rtol * np.abs(by_columns.data).max(initial=0.0):
        raise ValueError(f"A is not symmetric: entries differ from their mirror images by up to "
                         f"{largest:.3g} (rtol={rtol:g}); pass triangle='upper' or 'lower' to use one "
                         "triangle")
    keep, indptr = _split(by_columns)
    return indptr, by_columns.indices[keep], by_columns.data[keep]


def _with_diagonals_last(n, indptr, indices, data):
    """The library's arrays for a canonical upper triangle by columns, whose
    rows ascend so that a stored diagonal entry is already last: an explicit
    zero diagonal is added where a column has none (so that the library
    reports the matrix not positive definite instead of refusing it)."""
    counts = np.diff(indptr)
    last = np.maximum(indptr[1:] - 1, 0)
    columns = np.arange(n)
    has_diagonal = (counts > 0) & (indices[last] == columns) if indices.size else np.zeros(n, dtype=bool)
    # indices and data were taken out of A by a mask: they are copies already.
    values = data.astype(np.float64, copy=False)
    if has_diagonal.all():
        colptr = indptr.astype(np.int32)
        rowind = indices.astype(np.int32, copy=False)
    else:
        missing = ~has_diagonal
        added_before = np.concatenate(([0], np.cumsum(missing)))
        colptr = (indptr + added_before).astype(np.int32)
        size = indices.size + int(added_before[-1])
        positions = np.arange(indices.size) + np.repeat(added_before[:-1], counts)
        rowind = np.empty(size, dtype=np.int32)
        new_values = np.zeros(size, dtype=np.float64)
        rowind[positions] = indices
        new_values[positions] = values
        rowind[colptr[1:][missing] - 1] = columns[missing]
        values = new_values
    rowind += 1
    return UpperTriangle(colptr, rowind, values)
