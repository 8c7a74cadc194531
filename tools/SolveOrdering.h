#pragma once

// The orderings zevra-solve hands to Analyze, as new-to-old permutations,
// 1-based: entry i is the file's unknown that becomes unknown i.

#include "MatrixMarket.h"

#include <string>
#include <vector>

// --ordering auto decides cheaply: minimum degree first, and nested
// dissection as well only where minimum degree's factor says it will pay:
// whether, for that factor's entries (the diagonal included) and operations
// and A's storedEntries (the upper triangle), auto tries nested dissection.
// It does from 20 times A's entries in L and 1000 operations per entry of L,
// the marks of a 3D problem large enough that its separators beat minimum
// degree. Measured on the benchmark grids, whole Analyze + Refactorize with
// nd over with mmd: 2D grids (fill 6-15, 51-663 operations per entry)
// 2.7-6.3, 7-point 20^3 (29, 403) 1.60, 30^3 (51, 840) 1.11, 35^3 (71, 1299)
// 0.85, 40^3 0.89, 50^3 0.54; 27-point 24^3 (22, 641) 0.96, 30^3 (31, 1102)
// 0.77, 40^3 0.57. The Python module's "auto" keeps the same rule.
constexpr double AutoNdFill = 20.0;
constexpr double AutoNdOperationsPerEntry = 1000.0;
inline bool AutoTriesNestedDissection(double entriesOfL, double operations, long long storedEntries)
{
    return entriesOfL >= AutoNdFill * static_cast<double>(storedEntries) &&
           operations >= AutoNdOperationsPerEntry * entriesOfL;
}

// The identity 1..n: the file's own order.
std::vector<int> NaturalOrdering(int n);

// Reads a permutation of 1..n from `path`: a Matrix Market array of n rows
// and one column (field integer, or real with whole values), or a plain list
// of n integers separated by blanks or line ends ('%' starts a comment).
// Refuses, naming the first, an entry outside 1..n or one that repeats.
MatrixMarketStatus ReadOrderingFile(const std::string& path, int n, std::vector<int>& ordering,
                                    const MatrixMarketReadOptions& options = {});
MatrixMarketStatus ParseOrdering(std::string_view text, int n, std::vector<int>& ordering);

// The graph of the matrix for an ordering library: for every vertex its
// neighbours, both triangles, no diagonal; 0-based, in compressed rows.
struct AdjacencyGraph {
    std::vector<int> start;      // n + 1 offsets
    std::vector<int> neighbours;
};
AdjacencyGraph GraphOf(const MatrixMarketMatrix& a);

// Whether this build of zevra-solve can order with METIS, and the METIS
// nested dissection ordering of the matrix; false when METIS failed or is
// not there.
bool MetisAvailable();
bool MetisOrdering(const MatrixMarketMatrix& a, std::vector<int>& ordering);
