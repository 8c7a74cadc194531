"""Separate factors work in threads at once (the GIL is released during
factorization and solves) and give the serial results bit for bit."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import zevra
from conftest import random_spd

CASES = [(400 + 50 * k, 0.01, 100 + k) for k in range(8)]  # (n, density, seed)


def factor_and_solve(case):
    n, density, seed = case
    A = random_spd(n, density, seed)
    b = np.random.default_rng(seed).standard_normal((n, 3))
    f = zevra.cholesky(A)
    x_one, x_three = f(b[:, 0]), f(b)
    f.refactor(2 * A)
    return x_one, x_three, f(b), f.logdet()


def test_thread_pool_matches_serial_results_bit_for_bit():
    serial = [factor_and_solve(case) for case in CASES]
    with ThreadPoolExecutor(max_workers=4) as pool:
        threaded = list(pool.map(factor_and_solve, CASES * 2))
    for k, result in enumerate(threaded):
        expected = serial[k % len(CASES)]
        for got, want in zip(result, expected):
            np.testing.assert_array_equal(got, want, err_msg=f"case {CASES[k % len(CASES)]}")


def test_one_factor_shared_by_threads():
    # One object is used by one thread at a time (the module serialises
    # the calls on it), so threads solving with one factor agree too.
    A = random_spd(600, 0.01, 7)
    f = zevra.cholesky(A)
    rhs = [np.random.default_rng(seed).standard_normal(600) for seed in range(16)]
    expected = [f(b) for b in rhs]
    with ThreadPoolExecutor(max_workers=4) as pool:
        got = list(pool.map(f, rhs))
    for k in range(len(rhs)):
        np.testing.assert_array_equal(got[k], expected[k], err_msg=f"right-hand side {k}")
