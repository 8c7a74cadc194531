from typing import Literal, Optional, Union

import numpy as np
import numpy.typing as npt
import scipy.sparse

_Sparse = Union[scipy.sparse.spmatrix, scipy.sparse.sparray]
_Ordering = Union[None, Literal["mmd", "nd", "auto", "natural"], npt.ArrayLike]
_Triangle = Optional[Literal["upper", "lower"]]

__all__ = ["cholesky", "Factor", "NotPositiveDefiniteError"]
__version__: str

class NotPositiveDefiniteError(np.linalg.LinAlgError):
    column: Optional[int]
    def __init__(self, column: Optional[int] = ...) -> None: ...

class Factor:
    @property
    def n(self) -> int: ...
    @property
    def nnz(self) -> int: ...
    @property
    def perm(self) -> npt.NDArray[np.intp]: ...
    def __len__(self) -> int: ...
    def __call__(
        self, b: npt.ArrayLike, out: Optional[npt.NDArray[np.float64]] = ...
    ) -> npt.NDArray[np.float64]: ...
    def solve(
        self, b: npt.ArrayLike, out: Optional[npt.NDArray[np.float64]] = ...
    ) -> npt.NDArray[np.float64]: ...
    def refactor(self, A: _Sparse, *, triangle: _Triangle = ..., rtol: float = ...) -> None: ...
    def logdet(self) -> float: ...

def cholesky(
    A: _Sparse,
    ordering: _Ordering = ...,
    *,
    triangle: _Triangle = ...,
    rtol: float = ...,
) -> Factor: ...
