"""The examples in the docstrings run and print what they say."""

import doctest

import zevra
import zevra._factor


def test_docstring_examples():
    for module in (zevra, zevra._factor):
        failures, tried = doctest.testmod(module, raise_on_error=False)
        assert tried > 0 and failures == 0, f"{module.__name__}: {failures} of {tried} examples failed"


def test_help_names_the_arguments_and_errors():
    text = zevra.cholesky.__doc__
    for word in ("ordering", "triangle", "rtol", "NotPositiveDefiniteError", "ValueError", "Example"):
        assert word in text
