#pragma once

// Matrices for the benchmarks, in the solver's input format: the upper
// triangle by columns, 0-based colptr, 1-based rowind with the rows of a
// column increasing and the diagonal entry last. They are the command-line
// tool's matrices, so its products and residuals (tools/Residual.h) apply.

#include "MatrixMarket.h"

#include <string>

struct BenchMatrix : MatrixMarketMatrix {
    std::string name;

    // Entries of the whole symmetric matrix (both triangles).
    long long FullEntries() const { return 2LL * Nonzeros() - n; }
};

// Stencil matrices on a grid numbered lexicographically: off-diagonal entries
// -1 between neighbours, the diagonal the number of neighbours of an interior
// point, so every row at the boundary is strictly diagonally dominant and the
// matrix is SPD. Grid2D: 5-point, or 9-point with the diagonal neighbours.
// Grid3D: 7-point, or 27-point with every point of the 3x3x3 block.
BenchMatrix Grid2D(int side, bool ninePoint);
BenchMatrix Grid3D(int side, bool twentySevenPoint);
std::string GridName2D(int side, bool ninePoint);
std::string GridName3D(int side, bool twentySevenPoint);
