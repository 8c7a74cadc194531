"""cholesky() and the Factor it returns."""

import numpy as np
import scipy.sparse

from . import _zevra
from ._convert import upper_triangle
from ._errors import check

_SAME = object()  # refactor(): keep the option cholesky() was given
_NOT_FACTORIZED = "the factor holds no factorization: the last refactor() failed"


def cholesky(A, ordering="auto", *, triangle=None, rtol=0.0):
    """Sparse Cholesky factorization of a symmetric positive-definite matrix.

    Computes P A P^T = L L^T and returns it as a Factor, which solves
    A x = b for one or many right-hand sides.

    Parameters
    ----------
    A : scipy.sparse matrix or array (CSC, CSR, COO, ...), n x n
        Symmetric positive definite. Given in full, it must be symmetric to
        within ``rtol``; with ``triangle`` only that triangle is read and the
        other must hold zeros. Integer and float values are taken as float64.
        A dense numpy array is refused: pass ``scipy.sparse.csc_array(A)``.
    ordering : "auto" (the default), None, "mmd", "nd", "natural" or an array of n integers
        The fill-reducing ordering P. None or "mmd": multiple minimum degree.
        "nd": nested dissection, which fills less on large 2D and 3D
        problems. "auto": minimum degree, unless its factor shows a large 3D
        problem (at least 20 times A's stored entries in L and 1000
        operations per entry of L), where nested dissection is analysed too
        and taken when its factorization takes fewer operations; on the
        benchmark matrices never more than 1.05 times the total time of the
        better of the two. "natural": the matrix's own order. An array p: the
        permutation itself, p[i] being the unknown of A that becomes unknown
        i (the convention of ``Factor.perm``).
    triangle : None, "upper" or "lower"
        None: A is given in full. "upper" or "lower": only that triangle of A
        is given (the diagonal included).
    rtol : float
        For a full A: the largest difference allowed between an entry and its
        mirror image, relative to the largest magnitude in A. 0 (the default)
        asks for exact symmetry. The upper triangle's values are the ones used.

    Returns
    -------
    Factor

    Raises
    ------
    NotPositiveDefiniteError
        A is not positive definite (a numpy.linalg.LinAlgError; its
        ``column`` is the column of A, 0-based, whose pivot was not positive).
    ValueError
        A is not square or not symmetric, holds NaN or inf, exceeds the
        library's 32-bit index limits, or ``ordering`` is no permutation.
    TypeError
        A is not a scipy.sparse matrix of integers or floats.
    MemoryError
        The factor does not fit in memory.
    RuntimeError
        L would hold more than 2^31 - 2 entries off the diagonal.

    Example
    -------
    >>> import numpy as np, scipy.sparse, zevra
    >>> A = scipy.sparse.csc_array([[4.0, 1.0], [1.0, 3.0]])
    >>> f = zevra.cholesky(A)
    >>> x = f(np.array([1.0, 2.0]))
    >>> bool(np.allclose(A @ x, [1.0, 2.0]))
    True
    """
    upper = upper_triangle(A, triangle, rtol)
    if ordering is None or _is_name(ordering, "mmd"):
        solver = _zevra.Solver()
        check(solver.factorize(upper.colptr, upper.rowind, upper.values), solver, "cholesky")
    else:
        solver = _analysed(upper, ordering)
        check(solver.refactorize(upper.colptr, upper.rowind, upper.values), solver, "cholesky")
    return Factor(solver, upper, triangle, rtol)


def _is_name(ordering, name):
    return isinstance(ordering, str) and ordering == name


# "auto" decides cheaply, as zevra-solve's --ordering auto does (its rule
# and the measurements behind it are in tools/SolveOrdering.h): minimum
# degree first, and nested dissection as well only where minimum degree's
# factor holds this many times the stored entries of A and this many
# operations per entry of L.
_AUTO_ND_FILL = 20.0
_AUTO_ND_OPERATIONS_PER_ENTRY = 1000.0


def _analysed(upper, ordering):
    """A Solver that has analysed upper with the ordering; for "auto", mmd,
    or nd where mmd's factor says nd may pay and nd takes fewer operations."""
    if _is_name(ordering, "auto"):
        mmd = _analysed(upper, "mmd")
        entries = mmd.factor_nonzeros + upper.n
        if (entries >= _AUTO_ND_FILL * len(upper.rowind)
                and mmd.factor_operations >= _AUTO_ND_OPERATIONS_PER_ENTRY * entries):
            nd = _analysed(upper, "nd")
            if nd.factor_operations < mmd.factor_operations:
                return nd
        return mmd
    new_to_old = None if _is_name(ordering, "mmd") else _ordering(ordering, upper)
    solver = _zevra.Solver()
    check(solver.analyze(upper.colptr, upper.rowind, new_to_old), solver, "cholesky")
    return solver


def _ordering(ordering, upper):
    """The library's ordering (int32, 1-based, new to old) for "natural",
    "nd" or a permutation array p of 0 .. n-1."""
    n = upper.n
    if isinstance(ordering, str):
        if ordering == "natural":
            return np.arange(1, n + 1, dtype=np.int32)
        if ordering == "nd":
            result, new_to_old = _zevra.nested_dissection(upper.colptr, upper.rowind)
            check(result, None, "nested dissection")
            return new_to_old
        raise ValueError(f"unknown ordering {ordering!r}: use None, 'mmd', 'nd', 'auto', 'natural' "
                         "or a permutation array")
    p = np.asarray(ordering)
    if p.dtype.kind not in "iu":
        raise TypeError(f"ordering must be None, a name or an integer array, not an array of {p.dtype}")
    if p.shape != (n,):
        raise ValueError(f"ordering has shape {p.shape}; a permutation of A's {n} unknowns has shape ({n},)")
    if p.min() < 0 or p.max() >= n or np.count_nonzero(np.bincount(p.astype(np.intp), minlength=n)) != n:
        raise ValueError(f"ordering is not a permutation of 0 .. {n - 1}")
    return (p + 1).astype(np.int32)


class Factor:
    """The Cholesky factorization P A P^T = L L^T of an n x n matrix A.

    Made by zevra.cholesky(). ``f(b)`` or ``f.solve(b)`` solves A x = b.

    Attributes
    ----------
    n : int
        The order of A.
    nnz : int
        Entries of L, the diagonal included.
    perm : numpy array of n integers
        The ordering P: perm[i] is the unknown of A that became unknown i.
    """

    __slots__ = ("_solver", "_upper", "_triangle", "_rtol")

    def __init__(self, solver, upper, triangle, rtol):
        self._solver = solver
        self._upper = upper  # the arrays of A the library was given
        self._triangle = triangle
        self._rtol = rtol

    @property
    def n(self):
        return self._solver.order

    @property
    def nnz(self):
        return self._solver.factor_nonzeros + self._solver.order

    @property
    def perm(self):
        result, ordering = self._solver.ordering()
        check(result, self._solver, "perm")
        return ordering.astype(np.intp) - 1

    def __len__(self):
        return self.n

    def __repr__(self):
        return f"<zevra.Factor n={self.n} nnz(L)={self.nnz}>"

    def __call__(self, b, out=None):
        """Same as solve(b, out)."""
        return self.solve(b, out)

    def solve(self, b, out=None):
        """Solves A x = b and returns x.

        b has shape (n,) or (n, k), in any memory order; a new float64 array
        of the same shape is returned, or x is written into ``out`` (a
        float64 array of b's shape, which may be b itself) and out returned.

        Example
        -------
        >>> import numpy as np, scipy.sparse, zevra
        >>> f = zevra.cholesky(scipy.sparse.diags([2.0, 4.0]))
        >>> f.solve(np.array([[2.0, 4.0], [4.0, 8.0]]))
        array([[1., 2.],
               [1., 2.]])
        """
        b = _right_hand_sides(b, self.n)
        if out is None:
            x = np.array(b, dtype=np.float64, order="F")
        else:
            _check_out(out, b.shape)
            x = out if out.flags.f_contiguous else np.empty(b.shape, dtype=np.float64, order="F")
            np.copyto(x, b)
        if x.size:
            check(self._solver.solve(x), self._solver, "solve", _NOT_FACTORIZED)
        if out is not None and x is not out:
            np.copyto(out, x)
            return out
        return x

    def refactor(self, A, *, triangle=_SAME, rtol=_SAME):
        """Factors A anew, with new values in the pattern of the matrix
        this factor was made from (or in part of it), keeping the ordering
        and the structure of L. ``triangle`` and ``rtol`` default to what
        cholesky() was given.

        Raises NotPositiveDefiniteError, after which the factor cannot
        solve until a refactor() succeeds; ValueError for another order or
        an entry outside the analysed structure of L.

        Example
        -------
        >>> import numpy as np, scipy.sparse, zevra
        >>> A = scipy.sparse.csc_array([[4.0, 1.0], [1.0, 3.0]])
        >>> f = zevra.cholesky(A)
        >>> f.refactor(2 * A)
        >>> f(np.array([2.0, 4.0]))
        array([0.09090909, 0.63636364])
        """
        triangle = self._triangle if triangle is _SAME else triangle
        rtol = self._rtol if rtol is _SAME else rtol
        upper = upper_triangle(A, triangle, rtol)
        if upper.n != self.n:
            raise ValueError(f"A has order {upper.n}; this factor is of order {self.n}")
        if upper.same_pattern(self._upper):
            upper.colptr, upper.rowind = self._upper.colptr, self._upper.rowind
        result = self._solver.refactorize(upper.colptr, upper.rowind, upper.values)
        check(result, self._solver, "refactor", "A has entries outside the structure of L that was analysed")
        self._upper = upper
        self._triangle, self._rtol = triangle, rtol

    def logdet(self):
        """log det A (the sum of 2 log L(j, j), in a fixed order).

        Example
        -------
        >>> import scipy.sparse, zevra
        >>> round(zevra.cholesky(scipy.sparse.diags([2.0, 4.0])).logdet(), 6)  # log 8
        2.079442
        """
        result, value = self._solver.log_determinant()
        check(result, self._solver, "logdet", _NOT_FACTORIZED)
        return value


def _right_hand_sides(b, n):
    """b as an array of shape (n,) or (n, k), integer or float."""
    if scipy.sparse.issparse(b):
        raise TypeError("b must be a dense array, not a scipy.sparse matrix: pass b.toarray()")
    b = np.asarray(b)
    if b.dtype.kind not in "iuf":
        raise TypeError(f"b holds {b.dtype} values; zevra takes integer or float right-hand sides")
    if b.ndim not in (1, 2):
        raise ValueError(f"b must have shape (n,) or (n, k), not {b.shape}")
    if b.shape[0] != n:
        raise ValueError(f"b has {b.shape[0]} rows; A has n = {n}")
    return b


def _check_out(out, shape):
    if not isinstance(out, np.ndarray) or out.dtype != np.float64:
        raise TypeError("out must be a float64 numpy array")
    if out.shape != shape:
        raise ValueError(f"out has shape {out.shape}; b has shape {shape}")
    if not out.flags.writeable:
        raise ValueError("out is read-only")
