"""cholesky(), analyze() and load(), and the Factor and Symbolic they return."""

import math
import os
import warnings

import numpy as np
import scipy.sparse

from . import _zevra
from ._convert import MAX_ENTRIES, upper_triangle
from ._errors import check

_SAME = object()  # refactor(): keep the option cholesky() was given
_NOT_FACTORIZED = "the factor holds no factorization: the last refactor() failed"
# What a refusal of the matrix's arrays by the library means: arrays the
# conversion did not make canonical.
_ARRAYS_REFUSED = ("the library refused A's index arrays: a column lists an entry twice or out of order "
                   "(A.sum_duplicates() mends that)")
_NOT_SAVED = ("the bytes hold no saved factorization the library can take: truncated, corrupted, "
              "of another version, or not one at all")
# The largest order the nested dissection ordering takes; past it, "nd"
# falls back to minimum degree with a warning.
ND_MAX_ORDER = 2**29 - 1


def cholesky(A, ordering="auto", *, triangle=None, rtol=0.0, beta=0.0):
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
    beta : float
        Factors A + beta I instead: beta is added to each diagonal value as
        it is loaded, so the factor is bit for bit that of the matrix whose
        diagonal holds the sums.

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
    shift = _shift(beta)
    if (ordering is None or _is_name(ordering, "mmd")) and shift == 0.0:
        solver = _zevra.Solver()
        check(solver.factorize(upper.colptr, upper.rowind, upper.values), solver, "cholesky", _ARRAYS_REFUSED)
    else:
        solver = _analysed(upper, "mmd" if ordering is None else ordering, "cholesky")
        _factor_values(solver, upper, shift, "cholesky", _ARRAYS_REFUSED)
    return Factor(solver, upper, triangle, rtol)


def analyze(A, ordering="auto", *, triangle=None, rtol=0.0):
    """The ordering and the structure of L for A's pattern, without its values.

    Takes A, ``ordering``, ``triangle`` and ``rtol`` as cholesky() does and
    returns a Symbolic, whose ``cholesky(B)`` factors any matrix B of that
    pattern (or of part of it) on this analysis, as often as needed; each
    Factor it makes is independent of the others.

    Example
    -------
    >>> import numpy as np, scipy.sparse, zevra
    >>> A = scipy.sparse.csc_array([[4.0, 1.0], [1.0, 3.0]])
    >>> s = zevra.analyze(A)
    >>> f = s.cholesky(2 * A, beta=1.0)   # factors 2 A + I
    >>> f(np.array([11.0, 9.0]))
    array([1., 1.])
    """
    upper = upper_triangle(A, triangle, rtol)
    solver = _analysed(upper, "mmd" if ordering is None else ordering, "analyze")
    return Symbolic(solver, upper, triangle, rtol)


def load(path):
    """The factorization that Factor.save() (or Symbolic.save()) wrote to
    ``path``: a Factor, or a Symbolic when the file holds an analysis
    without factor. The file is what ZevraSparse::Serialize writes, so C++
    hosts read it too. Options that cholesky() was given (triangle, rtol)
    are not part of the file: refactor() takes them anew, by default a full
    A checked symmetric.

    Raises ValueError for a file that holds no saved factorization of this
    version (truncated, corrupted or of another format).
    """
    with open(path, "rb") as file:
        saved = file.read()
    return _restored(saved, None, 0.0)


def _restored(saved, triangle, rtol, kind=None):
    """A Factor or Symbolic (kind, or by what the bytes hold) from the bytes
    of a saved factorization."""
    solver = _zevra.Solver()
    check(solver.deserialize(saved), solver, "load", _NOT_SAVED)
    if kind is None:
        kind = Factor if solver.is_factorized else Symbolic
    return kind(solver, None, triangle, rtol)


def _saved(solver):
    result, saved = solver.serialize()
    check(result, solver, "serialize", "the object holds no analysis to save")
    return saved


def _write(saved, path):
    """Writes the bytes to a new file in path's folder, then renames it over
    path, so that a failed write leaves no partial file behind."""
    path = os.fspath(path)
    temporary = f"{path}.{os.getpid()}.partial"
    try:
        with open(temporary, "wb") as file:
            file.write(saved)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def _shift(beta):
    """beta as a float, refused unless it is a finite real number."""
    if isinstance(beta, (bool, np.bool_)) or not (np.isscalar(beta) and np.isreal(beta)):
        raise ValueError(f"beta must be a finite real number, not {beta!r}")
    value = float(beta)
    if not math.isfinite(value):
        raise ValueError(f"beta must be a finite real number, not {beta!r}")
    return value


def _factor_values(solver, upper, shift, call, refused):
    """The numeric factorization of upper (+ shift I) on solver's analysis."""
    if shift == 0.0:
        result = solver.refactorize(upper.colptr, upper.rowind, upper.values)
    else:
        result = solver.refactorize_shifted(upper.colptr, upper.rowind, upper.values, shift)
    check(result, solver, call, refused)


def _is_name(ordering, name):
    return isinstance(ordering, str) and ordering == name


def _analysed(upper, ordering, call):
    """A Solver that has analysed upper with the ordering; for "auto", mmd,
    or nd where mmd's factor says nd may pay (the library's
    NestedDissectionMayPay) and nd takes fewer operations."""
    if _is_name(ordering, "auto"):
        mmd = _analysed(upper, "mmd", call)
        if (upper.n <= ND_MAX_ORDER and
                _zevra.nested_dissection_may_pay(len(upper.rowind), mmd.factor_nonzeros + upper.n,
                                                 mmd.factor_operations)):
            nd = _analysed(upper, "nd", call)
            if nd.factor_operations < mmd.factor_operations:
                return nd
        return mmd
    if _is_name(ordering, "nd") and upper.n > ND_MAX_ORDER:
        warnings.warn(f"nested dissection orders at most {ND_MAX_ORDER:,} unknowns; A has {upper.n:,}: "
                      "ordering by minimum degree instead", RuntimeWarning, stacklevel=3)
        ordering = "mmd"
    new_to_old = None if _is_name(ordering, "mmd") else _ordering(ordering, upper)
    solver = _zevra.Solver()
    check(solver.analyze(upper.colptr, upper.rowind, new_to_old), solver, call, _ARRAYS_REFUSED)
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


class Symbolic:
    """The analysis of a matrix pattern: the ordering P and the structure of
    L, made by zevra.analyze(). ``s.cholesky(A)`` factors a matrix of that
    pattern (or of part of it) on it; the analysis itself never changes.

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
        self._upper = upper  # the pattern analysed (None when loaded from bytes)
        self._triangle = triangle
        self._rtol = rtol

    n = property(lambda self: self._solver.order)
    nnz = property(lambda self: self._solver.factor_nonzeros + self._solver.order)
    perm = property(lambda self: _perm(self._solver))

    def __len__(self):
        return self.n

    def __repr__(self):
        return f"<zevra.Symbolic n={self.n} nnz(L)={self.nnz}>"

    def cholesky(self, A, *, triangle=_SAME, rtol=_SAME, beta=0.0):
        """Factors A (+ beta I) on this analysis and returns the Factor.
        ``triangle`` and ``rtol`` default to what analyze() was given.

        Raises NotPositiveDefiniteError; ValueError for another order or an
        entry outside the analysed structure of L.
        """
        triangle = self._triangle if triangle is _SAME else triangle
        rtol = self._rtol if rtol is _SAME else rtol
        upper = upper_triangle(A, triangle, rtol)
        shift = _shift(beta)
        if upper.n != self.n:
            raise ValueError(f"A has order {upper.n}; this analysis is of order {self.n}")
        if self._upper is not None and upper.same_pattern(self._upper):
            upper.colptr, upper.rowind = self._upper.colptr, self._upper.rowind
        solver = self._solver.copy()
        _factor_values(solver, upper, shift, "cholesky", "A has entries outside the structure of L that was analysed")
        return Factor(solver, upper, triangle, rtol)

    def save(self, path):
        """Writes the analysis to path, for zevra.load()."""
        _write(_saved(self._solver), path)

    def __copy__(self):
        return Symbolic(self._solver.copy(), self._upper, self._triangle, self._rtol)

    def __deepcopy__(self, memo):
        return self.__copy__()

    def __reduce__(self):
        return (_unpickled, (_saved(self._solver), self._triangle, self._rtol, "Symbolic"))


def _perm(solver):
    result, ordering = solver.ordering()
    check(result, solver, "perm")
    return ordering.astype(np.intp) - 1


def _unpickled(saved, triangle, rtol, kind):
    return _restored(saved, triangle, rtol, {"Factor": Factor, "Symbolic": Symbolic}[kind])


class Factor:
    """The Cholesky factorization P A P^T = L L^T of an n x n matrix A.

    Made by zevra.cholesky(). ``f(b)`` or ``f.solve(b)`` solves A x = b.
    ``copy.copy(f)`` and ``copy.deepcopy(f)`` give factors that share
    nothing observable (a refactor() of one never changes what the other
    solves); a Factor pickles, and ``f.save(path)`` / ``zevra.load(path)``
    keep it in a file.
    For statistics, with A a precision matrix: ``logdet()``, ``sample()``
    (x ~ N(0, A^-1)), ``whiten(b)`` (L^-1 P b), ``inv_diag()`` (the
    marginal variances) and ``selinv()`` (A^-1 on a sparse pattern); the
    parts themselves through ``L()``, ``D()``, ``P()`` and
    ``solve(b, system=...)``. The convention: P A P^T = L L^T with
    P b = b[f.P()], L lower triangular with a positive diagonal.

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
        self._upper = upper  # the arrays of A the library was given (None when loaded from bytes)
        self._triangle = triangle
        self._rtol = rtol

    def __copy__(self):
        return Factor(self._solver.copy(), self._upper, self._triangle, self._rtol)

    def __deepcopy__(self, memo):
        return self.__copy__()

    def __reduce__(self):
        return (_unpickled, (_saved(self._solver), self._triangle, self._rtol, "Factor"))

    def save(self, path):
        """Writes the factorization to path (a new file, renamed into place
        when whole), for zevra.load(); the bytes are those of
        ZevraSparse::Serialize.

        Example
        -------
        >>> import os, tempfile, numpy as np, scipy.sparse, zevra
        >>> f = zevra.cholesky(scipy.sparse.diags([2.0, 4.0]))
        >>> path = os.path.join(tempfile.mkdtemp(), "factor.zevra")
        >>> f.save(path)
        >>> zevra.load(path)(np.array([2.0, 4.0]))
        array([1., 1.])
        """
        _write(_saved(self._solver), path)

    @property
    def n(self):
        return self._solver.order

    @property
    def nnz(self):
        return self._solver.factor_nonzeros + self._solver.order

    @property
    def perm(self):
        return _perm(self._solver)

    def __len__(self):
        return self.n

    def __repr__(self):
        return f"<zevra.Factor n={self.n} nnz(L)={self.nnz}>"

    def __call__(self, b, out=None):
        """Same as solve(b, out)."""
        return self.solve(b, out)

    def solve(self, b, out=None, *, system="A"):
        """Solves A x = b, or a system with one part of P A P^T = L L^T,
        and returns x.

        b has shape (n,) or (n, k), in any memory order, or is a
        scipy.sparse matrix (made dense); a new float64 array of the same
        shape and memory order (C for C, Fortran otherwise) is returned, or x
        is written into ``out`` (a float64 array of b's shape, which may be b
        itself) and out returned.

        ``system`` names what is solved; b and x are in the factor's
        numbering (that of L, where unknown i is unknown ``perm[i]`` of A)
        except where A's numbering is said:

        ====== ============================================================
        "A"    A x = b, both in A's numbering (the default)
        "L"    L x = b
        "Lt"   L^T x = b
        "D"    D x = b; this Cholesky factor's D is the identity, x = b
        "LD"   L D x = b, here the same as "L"
        "DLt"  D L^T x = b, here the same as "Lt"
        "P"    x = P b, that is x = b[f.P()]: from A's numbering to L's
        "Pt"   x = P^T b: from L's numbering to A's
        ====== ============================================================

        "P", "L", "Lt" and "Pt" in turn give the bits of the "A" solve.

        Example
        -------
        >>> import numpy as np, scipy.sparse, zevra
        >>> f = zevra.cholesky(scipy.sparse.diags([2.0, 4.0]))
        >>> f.solve(np.array([[2.0, 4.0], [4.0, 8.0]]))
        array([[1., 2.],
               [1., 2.]])
        >>> f.solve(np.array([2.0, 4.0]), system="Lt")  # L = diag(sqrt 2, 2)
        array([1.41421356, 2.        ])
        """
        code = _system_code(system)
        b = _right_hand_sides(b, self.n)
        if out is None:
            x = np.array(b, dtype=np.float64, order="F")
        else:
            _check_out(out, b.shape)
            x = out if out.flags.f_contiguous else np.empty(b.shape, dtype=np.float64, order="F")
            np.copyto(x, b)
        if x.size:
            check(self._solver.solve_system(code, x), self._solver, "solve", _NOT_FACTORIZED)
        if out is not None:
            if x is not out:
                np.copyto(out, x)
            return out
        if b.ndim == 2 and b.flags.c_contiguous and not b.flags.f_contiguous:
            return np.ascontiguousarray(x)
        return x

    def L(self):
        """L of P A P^T = L L^T, as a scipy.sparse.csc_array.

        Lower triangular with a positive diagonal, in the factor's
        numbering: row and column i of L belong to unknown ``perm[i]`` of A,
        so that ``A[p][:, p]`` equals ``L @ L.T`` for ``p = f.P()``. The
        rows of each column are sorted, the diagonal first.

        Example
        -------
        >>> import numpy as np, scipy.sparse, zevra
        >>> A = scipy.sparse.csc_array([[4.0, 2.0], [2.0, 5.0]])
        >>> f = zevra.cholesky(A, ordering="natural")
        >>> f.L().toarray()
        array([[2., 0.],
               [1., 2.]])
        """
        result, colptr, rowind, values = self._solver.factor()
        check(result, self._solver, "L", _NOT_FACTORIZED)
        return scipy.sparse.csc_array((values, rowind - 1, colptr), shape=(self.n, self.n))

    def D(self):
        """The diagonal of D in P A P^T = L D L^T, as an array of n floats.

        This is a Cholesky factor, whose D is the identity: D() returns
        ones, so that ``L @ diags(D) @ L.T`` is ``A[p][:, p]`` whichever
        factorization made f, and solve(b, system="D") returns b.
        """
        if not self._solver.is_factorized:
            raise ValueError(f"D: {_NOT_FACTORIZED}")
        return np.ones(self.n)

    def P(self):
        """The permutation P as an index array p with P b = b[p].

        p[i] is the unknown of A that becomes unknown i of the factor (the
        same array as ``perm``): P A P^T is ``A[p][:, p]``, and P^T y puts
        y[i] back at position p[i].

        Example
        -------
        >>> import numpy as np, scipy.sparse, zevra
        >>> f = zevra.cholesky(scipy.sparse.diags([1.0, 2.0, 3.0]), ordering=[2, 0, 1])
        >>> f.P()
        array([2, 0, 1])
        >>> f.solve(np.array([10.0, 20.0, 30.0]), system="P")
        array([30., 10., 20.])
        """
        return self.perm

    def inv_diag(self):
        """diag(A^-1), in A's numbering: with A the precision matrix of a
        Gaussian, the marginal variances.

        Computed on the structure of L by the recurrence of Takahashi,
        Erisman and Tinney (about the work of a factorization), not from
        the dense inverse; the bits do not depend on the machine.

        Example
        -------
        >>> import scipy.sparse, zevra
        >>> A = scipy.sparse.csc_array([[4.0, 2.0], [2.0, 5.0]])
        >>> zevra.cholesky(A).inv_diag()  # diag of [[5, -2], [-2, 4]] / 16
        array([0.3125, 0.25  ])
        """
        result, diagonal = self._solver.inverse_diagonal()
        check(result, self._solver, "inv_diag", _NOT_FACTORIZED)
        return diagonal

    def selinv(self, pattern=None):
        """The entries of A^-1 on a pattern, as a symmetric
        scipy.sparse.csc_array in A's numbering.

        pattern: a scipy.sparse matrix of A's shape whose stored entries
        (in either triangle; their values do not matter) name the entries
        wanted; None (the default) takes the pattern of the A this factor
        was last given. The result holds those entries, their mirror images
        and the whole diagonal. Every entry must lie in the structure of L,
        as those of A do: a ValueError otherwise.

        Example
        -------
        >>> import scipy.sparse, zevra
        >>> A = scipy.sparse.csc_array([[4.0, 2.0], [2.0, 5.0]])
        >>> zevra.cholesky(A).selinv().toarray() * 16
        array([[ 5., -2.],
               [-2.,  4.]])
        """
        if pattern is None:
            colptr, rowind = self._upper.colptr, self._upper.rowind
        else:
            colptr, rowind = _upper_pattern(pattern, self.n)
        result, values = self._solver.selected_inverse(colptr, rowind)
        check(result, self._solver, "selinv",
              "the pattern has entries outside the structure of L (or the factor holds no factorization)")
        columns = np.repeat(np.arange(self.n, dtype=np.intp), np.diff(colptr))
        rows = rowind.astype(np.intp) - 1
        off = rows != columns
        full = scipy.sparse.coo_array(
            (np.concatenate((values, values[off])),
             (np.concatenate((rows, columns[off])), np.concatenate((columns, rows[off])))),
            shape=(self.n, self.n))
        return full.tocsc()

    def sample(self, size=None, rng=None, z=None):
        """Draws x ~ N(0, A^-1), A taken as the precision matrix.

        x = P^T L^-T z for standard normal z, whose covariance is
        P^T L^-T L^-1 P = (P^T L L^T P)^-1 = A^-1.

        size: None for one sample of shape (n,), or k for k samples as the
        columns of an (n, k) array. rng: a numpy.random.Generator, or what
        numpy.random.default_rng takes (None, a seed); its standard_normal
        gives z. Or z itself, of shape (n,) or (n, k), without size and rng;
        a new array is returned.

        Example
        -------
        >>> import numpy as np, scipy.sparse, zevra
        >>> f = zevra.cholesky(scipy.sparse.diags([4.0, 1.0]))
        >>> f.sample(z=np.array([1.0, 1.0]))  # standard deviations 1/2 and 1
        array([0.5, 1. ])
        >>> f.sample(1000, rng=np.random.default_rng(1)).shape
        (2, 1000)
        """
        if z is None:
            generator = np.random.default_rng(rng)
            # Drawn as (k, n) and transposed: the columns lie one after another.
            x = generator.standard_normal(self.n) if size is None else \
                generator.standard_normal((_sample_count(size), self.n)).T
        else:
            if size is not None or rng is not None:
                raise ValueError("sample: give z, or size and rng, not both")
            x = np.array(_right_hand_sides(z, self.n), dtype=np.float64, order="F")
        if x.size:
            for code in (_zevra.SYSTEMS["Lt"], _zevra.SYSTEMS["Pt"]):
                check(self._solver.solve_system(code, x), self._solver, "sample", _NOT_FACTORIZED)
        return x

    def whiten(self, b):
        """L^-1 P b, in the factor's numbering: b with covariance A comes
        out with covariance L^-1 P A P^T L^-T = I.

        b has shape (n,) or (n, k); a new float64 array is returned.

        Example
        -------
        >>> import numpy as np, scipy.sparse, zevra
        >>> f = zevra.cholesky(scipy.sparse.diags([4.0, 1.0]))
        >>> f.whiten(np.array([2.0, 3.0]))
        array([1., 3.])
        """
        x = np.array(_right_hand_sides(b, self.n), dtype=np.float64, order="F")
        if x.size:
            for code in (_zevra.SYSTEMS["P"], _zevra.SYSTEMS["L"]):
                check(self._solver.solve_system(code, x), self._solver, "whiten", _NOT_FACTORIZED)
        return x

    def refactor(self, A, *, triangle=_SAME, rtol=_SAME, beta=0.0):
        """Factors A (+ beta I) anew, with new values in the pattern of the
        matrix this factor was made from (or in part of it), keeping the
        ordering and the structure of L. ``triangle`` and ``rtol`` default to
        what cholesky() was given.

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
        shift = _shift(beta)
        if upper.n != self.n:
            raise ValueError(f"A has order {upper.n}; this factor is of order {self.n}")
        if self._upper is not None and upper.same_pattern(self._upper):
            upper.colptr, upper.rowind = self._upper.colptr, self._upper.rowind
        _factor_values(self._solver, upper, shift, "refactor",
                       "A has entries outside the structure of L that was analysed")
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


def _system_code(system):
    """The library's code for a system name of Factor.solve."""
    if not isinstance(system, str) or system not in _zevra.SYSTEMS:
        raise ValueError(f"unknown system {system!r}: use one of {', '.join(map(repr, _zevra.SYSTEMS))}")
    return _zevra.SYSTEMS[system]


def _sample_count(size):
    """The number of samples that size asks for, an integer of at least 0."""
    if isinstance(size, (bool, np.bool_)) or not isinstance(size, (int, np.integer)):
        raise TypeError(f"size must be None or an integer, not {type(size).__name__}")
    if size < 0:
        raise ValueError(f"size must be at least 0, not {size}")
    return int(size)


def _upper_pattern(pattern, n):
    """The stored entries of pattern, mirrored into the upper triangle and
    with the whole diagonal, in the library's format (colptr, rowind)."""
    if not scipy.sparse.issparse(pattern):
        raise TypeError(f"pattern must be a scipy.sparse matrix or array, not {type(pattern).__name__}")
    if pattern.shape != (n, n):
        raise ValueError(f"pattern has shape {pattern.shape}; this factor is of order {n}")
    entries = pattern.tocoo()
    rows = np.concatenate((np.minimum(entries.row, entries.col), np.arange(n)))
    columns = np.concatenate((np.maximum(entries.row, entries.col), np.arange(n)))
    upper = scipy.sparse.csc_array((np.ones(rows.size), (rows, columns)), shape=(n, n))
    upper.sum_duplicates()  # sorts each column's rows, so the diagonal comes last
    if upper.nnz > MAX_ENTRIES:
        raise ValueError(f"pattern has more than {MAX_ENTRIES:,} entries in a triangle, the library's 32-bit limit")
    return upper.indptr.astype(np.int32), (upper.indices + 1).astype(np.int32)


def _right_hand_sides(b, n):
    """b as an array of shape (n,) or (n, k), integer or float; a
    scipy.sparse b made dense."""
    if scipy.sparse.issparse(b):
        b = b.toarray()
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
