"""The module's solutions are the C++ library's, bit for bit: zevra-solve
(the command-line tool, through Factorize, Solve and MultiSolve) solves a
bundled matrix for the same right-hand sides and writes its solutions."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

import zevra
from conftest import DATA, read_bundled

TOOL = os.environ.get("ZEVRA_SOLVE_TOOL")


def write_array(path, b):
    """A Matrix Market array whose numbers read back to the same doubles."""
    with open(path, "w") as out:
        out.write(f"%%MatrixMarket matrix array real general\n{b.shape[0]} {b.shape[1]}\n")
        out.writelines(f"{value!r}\n" for value in b.ravel(order="F"))


def read_array(path):
    lines = [line for line in pathlib.Path(path).read_text().splitlines() if not line.startswith("%")]
    rows, columns = map(int, lines[0].split())
    return np.array([float(value) for value in lines[1:]]).reshape((rows, columns), order="F")


@pytest.mark.skipif(not TOOL, reason="ZEVRA_SOLVE_TOOL names no zevra-solve (CTest sets it)")
@pytest.mark.parametrize("ordering", ["mmd", "natural", "nd", "auto"])
@pytest.mark.parametrize("columns", [1, 3])
def test_solution_equals_the_libraries_bit_for_bit(tmp_path, columns, ordering):
    A = read_bundled("bcsstk13")
    b = np.random.default_rng(13).standard_normal((A.shape[0], columns))
    write_array(tmp_path / "b.mtx", b)
    subprocess.run([TOOL, str(DATA / "bcsstk13.mtx"), "--rhs", str(tmp_path / "b.mtx"), "--out",
                    str(tmp_path / "x.mtx"), "--ordering", ordering], check=True, stdout=subprocess.DEVNULL)
    expected = read_array(tmp_path / "x.mtx")
    x = zevra.cholesky(A, ordering=ordering)(b[:, 0] if columns == 1 else b)
    np.testing.assert_array_equal(x.reshape(expected.shape), expected)
