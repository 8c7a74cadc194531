#pragma once

// Checks of a solution on the symmetric matrix held as its upper triangle
// (the solver's input format): products, norms and the relative residual.

#include "MatrixMarket.h"

#include <vector>

// The larger of the two; a NaN, once met, stays (so that it shows in a report).
double LargerOrNan(double largest, double candidate);

// y = A x, both triangles of A taken from the upper one.
void MultiplySymmetric(const MatrixMarketMatrix& a, const double* x, double* y);

// ||A|| in the infinity norm: the largest row sum of |a(i, j)|.
double InfinityNorm(const MatrixMarketMatrix& a);

// ||A x - b|| / (||A|| ||x|| + ||b||) in the infinity norm, given ||A||;
// 0 when x and b are both zero.
double RelativeResidual(const MatrixMarketMatrix& a, double normA, const double* x, const double* b);

// max |x(i) - 1|.
double MaxErrorAgainstOnes(const double* x, int n);
