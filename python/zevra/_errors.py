"""The library's result codes as Python exceptions, in one place."""

import numpy as np

from . import _zevra

MAX_FACTOR_OFF_DIAGONAL = 2**31 - 2


class NotPositiveDefiniteError(np.linalg.LinAlgError):
    """The matrix is not positive definite.

    ``column`` is the column (0-based, in the caller's numbering) whose pivot
    was not positive, or None where the library could not say.
    """

    def __init__(self, column=None):
        self.column = column
        where = "" if column is None else f": the pivot of column {column} is not positive"
        super().__init__("the matrix is not positive definite" + where)


def check(result, solver, call, refused="the library refused its arguments"):
    """Raises the exception for a result code of solver's `call` other than
    0; `refused` says what a refusal of the arguments (result 3) means there."""
    if result == _zevra.SUCCESS:
        return
    if result == _zevra.NOT_POSITIVE_DEFINITE:
        column = solver.failed_column()
        raise NotPositiveDefiniteError(column - 1 if column > 0 else None)
    if result in (_zevra.OUT_OF_MEMORY, _zevra.NO_MANAGER):
        raise MemoryError(f"{call}: the library could not have the memory it needs")
    if result == _zevra.INVALID_ARGUMENTS:
        raise ValueError(f"{call}: {refused}")
    raise RuntimeError(f"{call}: the library failed (result {result}), as it does when L would hold more "
                       f"than {MAX_FACTOR_OFF_DIAGONAL:,} entries off the diagonal (32-bit indices)")
