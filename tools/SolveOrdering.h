#pragma once

// The orderings zevra-solve hands to Analyze, as new-to-old permutations,
// 1-based: entry i is the file's unknown that becomes unknown i.

#include "MatrixMarket.h"

#include <string>
#include <vector>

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
