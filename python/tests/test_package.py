"""The examples in the docstrings run and print what they say; the
package's version is the library's, which is the CMake project's."""

import doctest
import importlib.metadata
import pathlib
import re

import zevra


def test_docstring_examples():
    # module=False: the public objects live in private modules, and the
    # methods of Factor are looked at too.
    tests = doctest.DocTestFinder().find(zevra, module=False)
    runner = doctest.DocTestRunner()
    for test in tests:
        runner.run(test)
    failed, tried = runner.summarize(verbose=False)
    assert tried >= 6 and failed == 0, f"{failed} of {tried} examples failed"


def test_help_names_the_arguments_and_errors():
    text = zevra.cholesky.__doc__
    for word in ("ordering", "triangle", "rtol", "NotPositiveDefiniteError", "ValueError", "Example"):
        assert word in text


def test_version_is_the_librarys_and_the_packages():
    """One version: the CMake project's is the library's, and, where the
    package is installed, the package's."""
    cmake = (pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    project = re.search(r"project\(\s*ZEVRASparseSolver\s+VERSION\s+([0-9.]+)", cmake).group(1)
    assert zevra.__version__ == project
    try:
        installed = importlib.metadata.version("zevra")
    except importlib.metadata.PackageNotFoundError:
        return  # run from the build tree, where no package is installed
    assert installed == project
