#pragma once

// What the solver should make of a fuzz case's arguments, worked out
// independently of it: whether Factorize must refuse them (3), must fail in
// the value loading (-1, a diagonal entry stored before the last position of
// its column), or must take them; and in the last case the symmetric matrix
// it solves, each stored pair read as A(i,j) = A(j,i), the later entry in
// storage order winning.

#include "FuzzCase.h"

#include <vector>

namespace fuzzcase {

enum class Verdict { Refused, Accepted };

struct Interpretation {
    Verdict verdict = Verdict::Refused;
    // Refused only for a diagonal listed before its last entry as well,
    // which the ordering alone takes as a self-loop.
    bool onlyRepeatedDiagonal = false;
    int n = 0;
    std::vector<double> dense;  // n x n, row-major, filled unless Refused

    double At(int i, int j) const { return dense[static_cast<std::size_t>(i) * n + j]; }
    double OffDiagonalAbsSum(int row) const;
    // Every entry 0 or of magnitude in [2^-100, 2^100]: no product or sum of
    // a factorization of order up to 500 can overflow or lose itself to
    // underflow, so the backward error stays near the rounding unit.
    bool ModerateValues() const;
    // Positive diagonal exceeding the row's absolute off-diagonal sum by a
    // margin that rounding cannot eat: positive definite for certain.
    bool SafelyDominant() const;
};

Interpretation Interpret(const Arguments& a);

// ||A x - b|| / (||A|| ||x|| + ||b||) in the infinity norm, A from the view.
double RelativeResidual(const Interpretation& view, const double* x, const double* b);

}  // namespace fuzzcase
