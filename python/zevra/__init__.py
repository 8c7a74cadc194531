"""zevra: sparse Cholesky factorization for numpy and scipy.

Factors a sparse symmetric positive-definite matrix once and solves with it
as often as needed, through the ZEVRASparseSolver library (multiple minimum
degree ordering, left-looking sparse Cholesky). The work runs without the
GIL, so separate factors can be used from several threads at once.

>>> import numpy as np, scipy.sparse, zevra
>>> A = scipy.sparse.diags([-1.0, 2.0, -1.0], [-1, 0, 1], shape=(4, 4))
>>> f = zevra.cholesky(A)
>>> f(np.eye(4))[:, 0]  # the first column of the inverse of A
array([0.8, 0.6, 0.4, 0.2])
"""

from ._errors import NotPositiveDefiniteError
from ._factor import Factor, Symbolic, analyze, cholesky, load
from ._zevra import LIBRARY_VERSION as __version__

__all__ = ["cholesky", "analyze", "load", "Factor", "Symbolic", "NotPositiveDefiniteError"]

# help() and repr() name the public place of each.
for _public in (cholesky, analyze, load, Factor, Symbolic, NotPositiveDefiniteError):
    _public.__module__ = __name__
del _public
