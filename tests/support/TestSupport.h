#pragma once

// Shared fixtures of the test suite: matrices in the solver's input format,
// a plain dense Cholesky reference, residuals, and access to a solver
// object's internals.

#include "FactorStorage.h"
#include "InputViews.h"
#include "Inspector.h"
#include "ZevraMemoryManager.h"
#include "ZevraSparse.h"

#include <cstdint>
#include <vector>

// The upper triangle of a symmetric matrix in the solver's input format:
// 0-based colptr, 1-based rowind, diagonal entry last in every column.
struct UpperMatrix {
    int n = 0;
    std::vector<int> colptr;
    std::vector<int> rowind;
    std::vector<double> values;

    int Nonzeros() const { return static_cast<int>(rowind.size()); }
    // The matrix as the kernels read it.
    UpperTriangle View() const { return {n, colptr.data(), rowind.data(), values.data()}; }
};

// Dense symmetric matrix, row-major, n x n.
struct DenseMatrix {
    int n = 0;
    std::vector<double> a;

    explicit DenseMatrix(int order = 0) : n(order), a(static_cast<std::size_t>(order) * order, 0.0) {}
    double& operator()(int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; }
    double operator()(int i, int j) const { return a[static_cast<std::size_t>(i) * n + j]; }
};

// Builds the input format from a dense symmetric matrix (entries that are
// exactly zero off the diagonal are not stored).
UpperMatrix UpperFromDense(const DenseMatrix& dense);
DenseMatrix DenseFromUpper(const UpperMatrix& upper);
// P A P^T for the 1-based new-to-old permutation perm: entry (i, j) is
// a(perm(i), perm(j)).
DenseMatrix Permuted(const DenseMatrix& a, const std::vector<int>& perm);

// 5-point (or with diagonals 9-point) Laplacian on an nx x ny grid, and the
// 7-point Laplacian on an nx x ny x nz grid, each shifted to be SPD.
UpperMatrix GridLaplacian2D(int nx, int ny, bool ninePoint = false);
UpperMatrix GridLaplacian3D(int nx, int ny, int nz);
// A random SPD matrix: random symmetric pattern of the given density,
// random off-diagonal values, diagonally dominant.
UpperMatrix RandomSpd(int n, double density, std::uint32_t seed);
// A small kind of matrix for which the solver records an update schedule:
// random and sparse of order 2200, whose factor under minimum degree (and
// under the natural order) has 2^16 entries and more and columns long
// enough (FactorSchedule.h).
UpperMatrix ScheduledFixture();

// Dense Cholesky A = L L^T, lower triangle in L (row-major). Returns false
// at a pivot that is not positive.
bool DenseCholesky(const DenseMatrix& a, DenseMatrix& lower);
// Solves A x = b with the dense Cholesky factor.
std::vector<double> DenseSolve(const DenseMatrix& lower, const std::vector<double>& b);

// y = A x for the symmetric matrix given by its upper triangle.
std::vector<double> Multiply(const UpperMatrix& a, const std::vector<double>& x);
// ||A x - b|| / (||A|| ||x|| + ||b||), infinity norms.
double RelativeResidual(const UpperMatrix& a, const std::vector<double>& x, const std::vector<double>& b);
