#pragma once

// References for the inverse of A: the dense inverse by the plain dense
// Cholesky factorization, and the recurrence of the selected inversion
// written plainly on dense arrays, in the order of arithmetic that the
// kernels promise, so that their bits can be compared with it.

#include "FactorStorage.h"
#include "TestSupport.h"

#include <vector>

// A^-1 by DenseCholesky and one DenseSolve per column of the identity; an
// empty matrix when A is not positive definite.
DenseMatrix DenseInverse(const DenseMatrix& a);

// Z = (L L^T)^-1 on the structure of the factor, columns j from n down to 1
// with R the rows of column j, on a dense symmetric Z: for each r in R,
// u = 0.0, then u += Z(r,k) * L(k,j) for k in R from the largest down;
// Z(r,j) = -(u / L(j,j)); t = 0.0, then t += L(r,j) * Z(r,j) for r in R from
// the largest down; Z(j,j) = (1 / L(j,j) - t) / L(j,j). Entries outside the
// structure stay 0.
DenseMatrix RecurrenceOnDense(const FactorStorage& factor);

// The entries of a dense Z on the structure of the factor, laid out as the
// kernels give them: the values off the diagonal at the positions of L's,
// then the n diagonal entries.
std::vector<double> OnStructure(const FactorStorage& factor, const DenseMatrix& z);
