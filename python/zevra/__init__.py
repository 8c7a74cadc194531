"""zevra: sparse Cholesky factorization for numpy and scipy.

Factors a sparse symmetric positive-definite matrix once and solves with it
as often as needed, through the ZEVRASparseSolver library (multiple minimum
degree ordering, left-looking sparse Cholesky). The work runs without the
GIL, so separate factors can be used from several threads at once.

>>> import numpy as np, scipy.sparse, zevra
>>> A = scipy.sparse.csc_array([[4.0, 1.0], [1.0, 3.0]])
>>> f = zevra.cholesky(A)
>>> x = f(np.array([1.0, 2.0]))
>>> bool(np.allclose(A @ x, [1.0, 2.0]))
True
"""

from ._errors import NotPositiveDefiniteError
from ._factor import Factor, cholesky

__all__ = ["cholesky", "Factor", "NotPositiveDefiniteError"]
