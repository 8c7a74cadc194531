#pragma once

// The structure of the Cholesky factor by plain dense boolean elimination, an
// independent reference for the symbolic factorization.

#include "TestSupport.h"

#include <utility>
#include <vector>

// The off-diagonal pairs (row, column) stored in a matrix, in either triangle.
std::vector<std::pair<int, int>> OffDiagonalPairs(const UpperMatrix& a);

// Eliminates the graph of the pairs (old numbers) in the order perm (new to
// old): entry k-1 holds the rows greater than k of column k of L, increasing.
std::vector<std::vector<int>> EliminationStructure(int n, const std::vector<std::pair<int, int>>& pairs,
                                                   const std::vector<int>& perm);
